/*
 * Holds one conversation with a gate over a Link that the caller hands in. open takes the link and
 * waits for a greeting; the device calls then pack their arguments into a payload and go through
 * call, which numbers the request, sends it and reads frames until the reply with that number
 * arrives. The number of the last accepted reply travels in the next request or goodbye as its
 * confirmation. One mutex guards link, reader and counters and stays locked for a whole exchange,
 * so calls from several threads run one after another.
 */
#include "devices/proto/client.h"

#include "devices/proto/gatecodes.h"
#include "devices/proto/gatelayouts.h"

#include <cstdlib>
#include <cstring>

namespace zq::gate {

using Clock = std::chrono::steady_clock;

// Text that is not a whole positive number falls back to defaultMs, which is returned as it is,
// without the limits. "20" gives 50, "700000" gives 600000, and "3000x" or "-5" gives the default.
int timeoutFromEnvironment(const char *name, int defaultMs)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return defaultMs;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // *end is non-zero after trailing characters and also when strtol found no digits, since end
    // then stays at text.
    if (*end != 0 || v <= 0)
        return defaultMs;
    return int(v < 50 ? 50 : v > 600000 ? 600000 : v);
}

namespace {
// Packs the values one after another, four bytes each: { 1, 258 } becomes 01 00 00 00 02 01 00 00.
std::vector<std::uint8_t> u32s(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> v(values.size() * 4);
    std::size_t i = 0;
    for (std::uint32_t x : values) {
        putU32(v.data() + i, x);
        i += 4;
    }
    return v;
}

// What a caller gets for the status a gate sent: the library promises codes of
// its registry, so anything else a peer sends becomes "unexpected reply".
std::uint16_t gateStatus(std::uint16_t status)
{
    return zq_gate_code_is_gate_answer(status) ? status : std::uint16_t(ZQ_GATE_E_UNEXPECTED_REPLY);
}
} // namespace

// A link stays held until an exchange fails on it or it is closed, so true does not prove that the
// peer is still there.
bool Client::isOpen()
{
    std::lock_guard lock(mutex_);
    return link_ != nullptr;
}

// The reader is emptied with the link, otherwise half a frame from this connection would be joined
// to the first bytes of the next one. mutex_ must be held.
void Client::dropLink()
{
    link_.reset();
    reader_.clear();
}

// Expects mutex_ to be held: open calls it under its own lock, and a std::mutex must not be locked
// twice by one thread.
void Client::closeLocked()
{
    if (!link_)
        return;
    Frame bye;
    bye.kind = Kind::Goodbye;
    bye.seq = ++seq_;
    bye.ack = lastTakenSeq_;
    bye.unit = unit_;
    const auto bytes = encodeFrame(bye);
    // The result is ignored because the link goes away either way. The separate half-second limit
    // keeps a peer that reads nothing from holding up the close.
    link_->sendAll(bytes.data(), bytes.size(), Clock::now() + std::chrono::milliseconds(500));
    dropLink();
}

void Client::close()
{
    std::lock_guard lock(mutex_);
    closeLocked();
}

// Takes the same mutex as call, so it waits for a running exchange to end instead of cutting it
// short.
void Client::abort()
{
    std::lock_guard lock(mutex_);
    dropLink();
}

// Empties the reader before touching the link, because one receive may have brought several
// frames. With greeting set, Hello or Busy ends the wait and seq is ignored; otherwise only a
// Reply numbered seq does. While 7 is awaited, a Reply numbered 6 is dropped and the loop goes on
// against the same deadline.
Client::Wait Client::waitFor(Frame &frame, Clock::time_point deadline, bool greeting, std::uint32_t seq)
{
    for (;;) {
        switch (reader_.next(frame)) {
        case FrameReader::Result::Frame:
            if (greeting ? (frame.kind == Kind::Hello || frame.kind == Kind::Busy)
                         : (frame.kind == Kind::Reply && frame.seq == seq))
                return Wait::Taken;
            continue;   // a late reply to an earlier request, or a stray greeting
        case FrameReader::Result::Garbage:
            if (!options_.resyncOnGarbage)
                return Wait::Garbage;
            // The reader has already skipped the noise, so asking again yields the frame behind it
            // or NeedMore.
            continue;
        case FrameReader::Result::NeedMore:
            break;
        }
        // A peer that never stops talking (line noise, stale frames) keeps the
        // descriptor readable: the deadline must end the wait all the same.
        if (Clock::now() >= deadline)
            return Wait::TimedOut;
        std::uint8_t buffer[2048];
        const long n = link_->receive(buffer, sizeof buffer, deadline);
        if (n == Link::kTimedOut)
            return Wait::TimedOut;
        // Zero means the peer closed and a negative value here is a link error; both end as a lost
        // connection.
        if (n <= 0)
            return Wait::Lost;
        reader_.feed(buffer, std::size_t(n));
    }
}

std::uint16_t Client::failure(Wait wait, bool greeting)
{
    // After a reply time-out the connection stays: a late reply is recognised
    // by its number and dropped. Every other failure ends the connection.
    if (wait == Wait::TimedOut && !greeting)
        return ZQ_GATE_E_REPLY_TIMEOUT;
    // A time-out while waiting for the greeting lands here too: without a Hello there is no
    // conversation to keep.
    dropLink();
    return wait == Wait::TimedOut ? ZQ_GATE_E_CONNECT_TIMEOUT
        : wait == Wait::Lost      ? ZQ_GATE_E_CONNECTION_LOST
                                  : ZQ_GATE_E_PROTOCOL;
}

std::uint16_t Client::open(std::unique_ptr<Link> link, const Options &options)
{
    std::lock_guard lock(mutex_);
    // The old connection goes first, even when the new link turns out to be null, so a failed open
    // leaves the client closed.
    closeLocked();
    if (!link)
        return ZQ_GATE_E_SYSTEM;
    link_ = std::move(link);
    options_ = options;
    // seq_ runs on from the last connection: a late reply from an earlier
    // conversation on the same line can never carry the number of a new request.
    lastTakenSeq_ = 0;
    unit_ = 0;
    // One deadline covers both sending Open and waiting for the greeting.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.connectTimeoutMs);
    if (options_.callerOpens) {
        Frame hello;
        hello.kind = Kind::Open;
        const auto bytes = encodeFrame(hello);
        if (!link_->sendAll(bytes.data(), bytes.size(), deadline)) {
            dropLink();
            return ZQ_GATE_E_SEND_FAILED;
        }
    }
    Frame frame;
    if (const Wait w = waitFor(frame, deadline, true, 0); w != Wait::Taken)
        return failure(w, true);
    if (frame.kind == Kind::Busy) {
        dropLink();
        return ZQ_GATE_E_GATE_BUSY;
    }
    // A Hello with a non-zero status is a refusal, so the link is not kept.
    if (frame.status != 0) {
        dropLink();
        return gateStatus(frame.status);
    }
    unit_ = frame.unit;
    return ZQ_GATE_OK;
}

// The device calls all send through here. unit is read for the request and rewritten from an
// accepted reply, also when that reply carries an error status; after a time-out or a lost link it
// is left alone. Only one request is outstanding at a time, so no other thread can consume its
// reply.
std::uint16_t Client::call(std::uint8_t *unit, Op op, const std::vector<std::uint8_t> &request,
                           std::vector<std::uint8_t> *reply, std::size_t replySize)
{
    if (!unit)
        return ZQ_GATE_E_BAD_ARGUMENT;
    std::lock_guard lock(mutex_);
    if (!link_)
        return ZQ_GATE_E_NOT_CONNECTED;
    Frame f;
    f.kind = Kind::Request;
    f.seq = ++seq_;
    // Tells the gate which reply arrived last. After a time-out this still names the older one, so
    // a log record in the missed reply is not confirmed.
    f.ack = lastTakenSeq_;
    f.op = std::uint16_t(op);
    f.unit = *unit;
    f.payload = request;
    // Sending and waiting share this limit: with 3000 ms, a send that takes 1000 leaves 2000 for
    // the reply.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.replyTimeoutMs);
    const auto bytes = encodeFrame(f);
    if (!link_->sendAll(bytes.data(), bytes.size(), deadline)) {
        dropLink();
        return ZQ_GATE_E_SEND_FAILED;
    }
    Frame answer;
    if (const Wait w = waitFor(answer, deadline, false, f.seq); w != Wait::Taken)
        return failure(w, false);
    // A reply of the wrong size is not taken, so it is not confirmed either: a
    // log record it may have carried stays with the gate and comes again.
    if (answer.status == 0 && reply && answer.payload.size() != replySize)
        return ZQ_GATE_E_PROTOCOL;
    // Error replies are taken as well: they did answer this request, and the size check above does
    // not apply to them.
    lastTakenSeq_ = answer.seq;
    unit_ = answer.unit;
    *unit = answer.unit;
    if (answer.status != 0)
        return gateStatus(answer.status);
    if (reply)
        *reply = std::move(answer.payload);
    return ZQ_GATE_OK;
}

// dest is written only after call has succeeded, which guarantees that r holds exactly size bytes,
// so a failed call leaves the caller's buffer unchanged. With terminateText the last byte becomes
// zero whatever the gate sent, which needs a size of at least 1.
std::uint16_t Client::callInto(std::uint8_t *unit, Op op, const std::vector<std::uint8_t> &request, void *dest,
                               std::size_t size, bool terminateText)
{
    if (!dest)
        return ZQ_GATE_E_BAD_ARGUMENT;
    std::vector<std::uint8_t> r;
    const auto rc = call(unit, op, request, &r, size);
    if (rc == 0) {
        std::memcpy(dest, r.data(), size);
        if (terminateText)
            static_cast<char *>(dest)[size - 1] = 0;
    }
    return rc;
}

// rc is set on every path, and the returned vector is empty whenever rc is an error.
std::vector<std::uint8_t> Client::idRequest(const char *id, std::uint16_t &rc)
{
    rc = ZQ_GATE_OK;
    if (!id) {
        rc = ZQ_GATE_E_BAD_ARGUMENT;
        return {};
    }
    // Looks at no more than kProfileIdSize bytes, so an id without a terminator is not followed
    // past the size of the field.
    const std::size_t length = strnlen(id, kProfileIdSize);
    if (length == 0 || length > kMaxIdLength) {
        rc = ZQ_GATE_E_BAD_ID;
        return {};
    }
    std::vector<std::uint8_t> request(kProfileIdSize);
    putText(request.data(), kProfileIdSize, std::string_view(id, length));
    return request;
}

std::uint16_t Client::PollDevice(std::uint8_t *unit) { return call(unit, Op::Poll, {}); }

// The cast keeps the bit pattern: a format of -1 travels as FF FF FF FF.
std::uint16_t Client::SetIdStringFormat(std::uint8_t *unit, std::int32_t format)
{
    return call(unit, Op::SetIdStringFormat, u32s({ std::uint32_t(format) }));
}

std::uint16_t Client::ConfigureEEPROMSetting(std::uint8_t *unit, std::int32_t setting, std::int32_t value)
{
    return call(unit, Op::ConfigureEeprom, u32s({ std::uint32_t(setting), std::uint32_t(value) }));
}

// deviceTime must point to kDeviceTimeSize readable bytes. They go out as they are; judging the
// date is left to the gate.
std::uint16_t Client::SetDeviceTime(std::uint8_t *unit, const std::uint8_t *deviceTime)
{
    if (!deviceTime)
        return ZQ_GATE_E_BAD_ARGUMENT;
    return call(unit, Op::SetTime, std::vector<std::uint8_t>(deviceTime, deviceTime + kDeviceTimeSize));
}

std::uint16_t Client::ReadDeviceProperties(std::uint8_t *unit, std::uint8_t *properties)
{
    return callInto(unit, Op::ReadProperties, {}, properties, kDevicePropertiesSize);
}

std::uint16_t Client::SetDeviceProperties(std::uint8_t *unit, const std::uint8_t *properties)
{
    if (!properties)
        return ZQ_GATE_E_BAD_ARGUMENT;
    return call(unit, Op::SetProperties,
                std::vector<std::uint8_t>(properties, properties + kDevicePropertiesSize));
}

// Sends three 16-bit numbers in the order day, month, year, with the year counted from 2000: 5
// March 2024 goes out as 5, 3, 24.
std::uint16_t Client::SetUploadLogRecordStartDate(std::uint8_t *unit, std::uint16_t day, std::uint16_t month,
                                                  std::uint16_t year2000)
{
    std::vector<std::uint8_t> request(6);
    putU16(request.data(), day);
    putU16(request.data() + 2, month);
    putU16(request.data() + 4, year2000);
    return call(unit, Op::SetLogStartDate, request);
}

// The record is confirmed only by the next request or goodbye, so the caller should have stored it
// before making another call.
std::uint16_t Client::UploadUserProfileLogRecord(std::uint8_t *unit, std::uint8_t *logRecord)
{
    return callInto(unit, Op::UploadLogRecord, {}, logRecord, kDeviceLogRecordSize);
}

std::uint16_t Client::QueryRecordsSummary(std::uint8_t *unit, std::uint8_t *summary)
{
    return callInto(unit, Op::QuerySummary, {}, summary, kRecordsSummarySize);
}

std::uint16_t Client::GetMasterProfileIdByIndex(std::uint8_t *unit, std::int32_t index, char *id)
{
    return callInto(unit, Op::GetMasterId, u32s({ std::uint32_t(index) }), id, kProfileIdSize, true);
}

std::uint16_t Client::GetUserProfileIdByIndex(std::uint8_t *unit, std::int32_t index, char *id)
{
    return callInto(unit, Op::GetUserId, u32s({ std::uint32_t(index) }), id, kProfileIdSize, true);
}

std::uint16_t Client::QueryUserProfileExistence(std::uint8_t *unit, const char *id)
{
    std::uint16_t rc;
    // idRequest assigns rc before anything else, and a bad id returns without sending a request.
    const auto request = idRequest(id, rc);
    return rc ? rc : call(unit, Op::QueryExistence, request);
}

std::uint16_t Client::DeleteWholeUserProfileRecord(std::uint8_t *unit, const char *id)
{
    std::uint16_t rc;
    const auto request = idRequest(id, rc);
    return rc ? rc : call(unit, Op::DeleteProfile, request);
}

std::uint16_t Client::DeleteAllUnassignUserId(std::uint8_t *unit) { return call(unit, Op::DeleteUnassigned, {}); }

std::uint16_t Client::DownloadUserProfileCardOnly(std::uint8_t *unit, const std::uint8_t *profile)
{
    if (!profile)
        return ZQ_GATE_E_BAD_ARGUMENT;
    return call(unit, Op::DownloadCard, std::vector<std::uint8_t>(profile, profile + kCardProfileSize));
}

// The payload is the profile followed by the first and the last template half. The gate splits it
// by position alone, so the order must not change.
std::uint16_t Client::DownloadUserProfileFingerprintTemplate(std::uint8_t *unit, const std::uint8_t *profile,
                                                             const std::uint8_t *templateFirst,
                                                             const std::uint8_t *templateLast)
{
    if (!profile || !templateFirst || !templateLast)
        return ZQ_GATE_E_BAD_ARGUMENT;
    std::vector<std::uint8_t> request(profile, profile + kFingerprintProfileSize);
    request.insert(request.end(), templateFirst, templateFirst + kTemplateHalfSize);
    request.insert(request.end(), templateLast, templateLast + kTemplateHalfSize);
    return call(unit, Op::DownloadFingerprint, request);
}

} // namespace zq::gate
