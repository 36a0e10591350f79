// The gate controller as the simulator and the test peers play it: its state
// (clock, EEPROM settings, property block, user profiles with templates, log
// memory, capacities, injected faults, journal, counters) and one
// conversation's handling of frames. No sockets here: the transport (TCP in
// gatesim, a pseudo-terminal in tests) feeds frames in and carries out the
// outcome.
#pragma once

#include "devices/proto/frame.h"
#include "devices/proto/gatelayouts.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zq::gate {

// Log types the gate writes (all defined in m_glog_define).
constexpr std::uint32_t kLogAuthenticated = 1;   // passage after authentication
// A refusal is logged under the credential shown, whatever the reason (not
// stored, door always locked, finger missing), so the log list names it right.
constexpr std::uint32_t kLogFingerFailed = 28;   // "指紋認証に失敗しました。"
constexpr std::uint32_t kLogCardFailed = 29;     // "カード認証に失敗しました。"
constexpr std::uint32_t kLogDoorAlarm = 49;      // door sensor alarm after a refusal

enum class GateMode { Online, Offline, Silent, Mute };
enum class ProfileKind { None, Card, Fingerprint, CardFingerprint };
enum class FaultAction { Code, Delay, DropBefore, DropAfter, Garbage, NoReply };

const char *gateModeName(GateMode mode);
bool gateModeFromName(const std::string &name, GateMode &mode);
const char *profileKindName(ProfileKind kind);
bool profileKindFromName(const std::string &name, ProfileKind &kind);

struct Profile {
    std::string id;
    bool administrator = false;
    ProfileKind kind = ProfileKind::Card;
    std::vector<std::vector<std::uint8_t>> templates;   // 800 bytes each
};

struct LogEntry {
    std::uint32_t sequence = 0;
    std::string id;
    std::uint32_t type = 0;
    std::int64_t when = 0;   // gate clock, seconds since 1970 read as UTC fields
    int sent = 0;            // times sent without a confirmation
};

struct Fault {
    bool greeting = false;     // at the greeting rather than a request
    Op op = Op::None;          // None: any request
    FaultAction action = FaultAction::Code;
    int value = 0;             // code, or delay in ms
    int remaining = 1;         // -1: always
};

struct Capacity {
    std::uint32_t userCard = 1000, userFingerprint = 2000, adminCard = 20, adminFingerprint = 40;
};

struct Counters {
    std::uint64_t conversations = 0;
    std::uint64_t overlaps = 0;        // callers turned away while a conversation was open
    std::uint64_t requests = 0;
    std::uint64_t uploaded = 0;        // log records confirmed by the caller
    std::uint64_t redelivered = 0;     // log records sent again after a missing confirmation
};

// Deterministic template bytes for profiles the control channel adds.
std::vector<std::uint8_t> syntheticTemplate(const std::string &id, int number);
// yyyymmddhhmmss <-> gate clock seconds.
bool parseStamp(const std::string &text, std::int64_t &when);
std::string formatStamp(std::int64_t when);
std::string hexBytes(const std::uint8_t *data, std::size_t size);
bool parseHex(const std::string &text, std::vector<std::uint8_t> &bytes);

class Gate {
public:
    Gate(int number, std::uint8_t unit);

    // Everything below is guarded by this mutex; the helpers expect it held.
    std::mutex mutex;

    int number;
    std::uint8_t unit;
    GateMode mode = GateMode::Online;
    std::int64_t clockOffset = 0;
    std::map<std::int32_t, std::int32_t> eeprom;
    DeviceProperties properties{};
    std::vector<Profile> profiles;                  // in the order they were stored
    std::deque<LogEntry> logs;                      // waiting for upload, oldest first
    std::uint32_t nextLogSequence = 1;
    std::size_t logCapacity = 100000;
    Capacity capacity;
    std::vector<Fault> faults;
    std::deque<std::string> journal;
    Counters counters;
    bool conversationOpen = false;

    std::int64_t clockNow() const;
    void setClock(std::int64_t when);
    Profile *findProfile(const std::string &id);
    std::size_t countProfiles(bool administrator) const;
    std::uint32_t countUsage(bool administrator, bool fingerprint) const;   // card profiles / templates
    const LogEntry &addLog(const std::string &id, std::uint32_t type, std::int64_t when);
    void note(const std::string &entry);            // journal line
    // Takes the first fault that applies, counting it down.
    std::optional<Fault> takeFault(bool greeting, Op op);

    // A credential presented at the gate: passes or is refused by the stored
    // profiles, the door mode and the alarm, and is logged.
    struct Presentation { bool passed = false; std::uint32_t type = 0; std::uint32_t sequence = 0; std::uint32_t alarmSequence = 0; };
    enum class Credential { Card, Finger, CardFinger };
    Presentation present(Credential credential, const std::string &id, int finger);

    // Stores a profile as a download would; 0 or a gate code.
    std::uint16_t storeCard(const std::string &id, bool administrator);
    std::uint16_t storeTemplate(const std::string &id, bool administrator, ProfileKind kind,
                                const std::vector<std::uint8_t> &bytes);
};

// What the transport does with a frame's outcome.
struct Outcome {
    enum class Action { Send, SendThenClose, Close, Garbage, Silence };
    Action action = Action::Send;
    Frame frame;
    int delayMs = 0;
};

// Bytes that are no frame (no 'Z' in them), sent by the garbage fault.
std::vector<std::uint8_t> garbageBytes();

// One conversation. Not thread-safe on its own; it locks the gate per frame.
class GateSession {
public:
    explicit GateSession(Gate &gate) : gate_(gate) {}

    // What the gate says first (TCP: on accept; serial: on Open).
    Outcome greeting();
    // A frame from the caller: Request, Goodbye or Open. An Open while a
    // conversation is going on ends that one as lost (a serial caller that
    // went away without goodbye and came back).
    Outcome handle(const Frame &frame);
    // The connection ended (goodbye or not); an unconfirmed record stays.
    void ended(bool goodbye);

    // The busy answer to a second caller (counted as an overlap).
    static Outcome busy(Gate &gate);

private:
    void confirm(std::uint32_t ack);
    void endedLocked(bool goodbye);
    std::uint16_t process(Op op, const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                          std::uint32_t seq, std::string &journal);

    Gate &gate_;
    std::uint32_t pendingRecord_ = 0;     // sequence of the record in flight, 0 none
    std::uint32_t pendingReplySeq_ = 0;   // the reply that carried it
    bool filtered_ = false;
    std::int64_t filterFrom_ = 0;
    bool greeted_ = false;                // a conversation is going on
};

} // namespace zq::gate
