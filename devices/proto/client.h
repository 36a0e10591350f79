// The caller's side of the gate protocol, shared by tcpcom (TCP) and hostcom
// (serial line). Each library owns one Client (one connection per process)
// and exports the device calls below under its own prefix.
#pragma once

#include "devices/proto/frame.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zq::gate {

// A byte pipe to one gate.
class Link {
public:
    virtual ~Link() = default;
    // False when the bytes could not all be written before the deadline.
    virtual bool sendAll(const std::uint8_t *data, std::size_t size, std::chrono::steady_clock::time_point deadline) = 0;
    // > 0 bytes read, 0 the peer closed, kTimedOut nothing before the deadline, kFailed error.
    virtual long receive(std::uint8_t *buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline) = 0;
    static constexpr long kTimedOut = -1;
    static constexpr long kFailed = -2;
};

// Milliseconds from an environment variable, else the default; values are
// kept within 50 ms .. 10 min.
int timeoutFromEnvironment(const char *name, int defaultMs);

class Client {
public:
    struct Options {
        bool callerOpens = false;       // serial: ask for the greeting
        bool resyncOnGarbage = false;   // serial: skip line noise instead of giving up
        int connectTimeoutMs = 3000;
        int replyTimeoutMs = 3000;
    };

    // Closes a connection still open, then waits for the gate's greeting.
    std::uint16_t open(std::unique_ptr<Link> link, const Options &options);
    // Goodbye (confirming the last reply) and close; nothing when closed.
    void close();
    // Close without a word: the last reply stays unconfirmed, so a log record
    // it carried stays with the gate. Nothing when closed.
    void abort();
    bool isOpen();

    std::uint16_t PollDevice(std::uint8_t *unit);
    std::uint16_t SetIdStringFormat(std::uint8_t *unit, std::int32_t format);
    std::uint16_t ConfigureEEPROMSetting(std::uint8_t *unit, std::int32_t setting, std::int32_t value);
    std::uint16_t SetDeviceTime(std::uint8_t *unit, const std::uint8_t *deviceTime);
    std::uint16_t ReadDeviceProperties(std::uint8_t *unit, std::uint8_t *properties);
    std::uint16_t SetDeviceProperties(std::uint8_t *unit, const std::uint8_t *properties);
    std::uint16_t SetUploadLogRecordStartDate(std::uint8_t *unit, std::uint16_t day, std::uint16_t month, std::uint16_t year2000);
    std::uint16_t UploadUserProfileLogRecord(std::uint8_t *unit, std::uint8_t *logRecord);
    std::uint16_t QueryRecordsSummary(std::uint8_t *unit, std::uint8_t *summary);
    std::uint16_t GetMasterProfileIdByIndex(std::uint8_t *unit, std::int32_t index, char *id);
    std::uint16_t GetUserProfileIdByIndex(std::uint8_t *unit, std::int32_t index, char *id);
    std::uint16_t QueryUserProfileExistence(std::uint8_t *unit, const char *id);
    std::uint16_t DeleteWholeUserProfileRecord(std::uint8_t *unit, const char *id);
    std::uint16_t DeleteAllUnassignUserId(std::uint8_t *unit);
    std::uint16_t DownloadUserProfileCardOnly(std::uint8_t *unit, const std::uint8_t *profile);
    std::uint16_t DownloadUserProfileFingerprintTemplate(std::uint8_t *unit, const std::uint8_t *profile,
                                                         const std::uint8_t *templateFirst, const std::uint8_t *templateLast);

private:
    // One request and its reply. `reply` receives the payload of a successful
    // reply, which must be `replySize` bytes long.
    std::uint16_t call(std::uint8_t *unit, Op op, const std::vector<std::uint8_t> &request,
                       std::vector<std::uint8_t> *reply = nullptr, std::size_t replySize = 0);
    // A reply of exactly `size` bytes copied to `dest` (text: last byte zeroed).
    std::uint16_t callInto(std::uint8_t *unit, Op op, const std::vector<std::uint8_t> &request, void *dest,
                           std::size_t size, bool terminateText = false);
    // The 48-byte id field of a request; rc is set when the id is missing or too long.
    static std::vector<std::uint8_t> idRequest(const char *id, std::uint16_t &rc);
    // Reads frames until `accept` takes one; kinds it refuses are discarded.
    enum class Wait { Taken, TimedOut, Lost, Garbage };
    Wait waitFor(Frame &frame, std::chrono::steady_clock::time_point deadline, bool greeting, std::uint32_t seq);
    std::uint16_t failure(Wait wait, bool greeting);
    void dropLink();
    void closeLocked();

    std::mutex mutex_;
    std::unique_ptr<Link> link_;
    FrameReader reader_;
    Options options_;
    std::uint32_t seq_ = 0;
    std::uint32_t lastTakenSeq_ = 0;   // the last reply taken, confirmed to the gate with the next frame
    std::uint8_t unit_ = 0;
};

} // namespace zq::gate

// The device calls both libraries export (besides connect and disconnect), as
// (name, parameters, arguments).
#define ZQ_GATE_DEVICE_CALLS(X) \
    X(PollDevice, (uint8_t *unit), (unit)) \
    X(SetIdStringFormat, (uint8_t *unit, int32_t format), (unit, format)) \
    X(ConfigureEEPROMSetting, (uint8_t *unit, int32_t setting, int32_t value), (unit, setting, value)) \
    X(SetDeviceTime, (uint8_t *unit, const uint8_t *deviceTime), (unit, deviceTime)) \
    X(ReadDeviceProperties, (uint8_t *unit, uint8_t *properties), (unit, properties)) \
    X(SetDeviceProperties, (uint8_t *unit, const uint8_t *properties), (unit, properties)) \
    X(SetUploadLogRecordStartDate, (uint8_t *unit, uint16_t day, uint16_t month, uint16_t year2000), (unit, day, month, year2000)) \
    X(UploadUserProfileLogRecord, (uint8_t *unit, uint8_t *logRecord), (unit, logRecord)) \
    X(QueryRecordsSummary, (uint8_t *unit, uint8_t *summary), (unit, summary)) \
    X(GetMasterProfileIdByIndex, (uint8_t *unit, int32_t index, char *id), (unit, index, id)) \
    X(GetUserProfileIdByIndex, (uint8_t *unit, int32_t index, char *id), (unit, index, id)) \
    X(QueryUserProfileExistence, (uint8_t *unit, const char *id), (unit, id)) \
    X(DeleteWholeUserProfileRecord, (uint8_t *unit, const char *id), (unit, id)) \
    X(DeleteAllUnassignUserId, (uint8_t *unit), (unit)) \
    X(DownloadUserProfileCardOnly, (uint8_t *unit, const uint8_t *profile), (unit, profile)) \
    X(DownloadUserProfileFingerprintTemplate, (uint8_t *unit, const uint8_t *profile, const uint8_t *templateFirst, const uint8_t *templateLast), (unit, profile, templateFirst, templateLast))
