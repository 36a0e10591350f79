/*
 * Simulates a gate: its clock, property block, stored profiles and log memory, and the protocol
 * conversation that works on them. Gate holds the lasting state and a mutex, while GateSession
 * holds what belongs to one conversation, such as the start date filter and the log record not yet
 * confirmed. A frame enters through handle, which settles the earlier confirmation, applies
 * injected faults, lets process carry out the operation and returns an Outcome saying what to send
 * and whether to close. Gate's own methods do not lock, so the mutex has to be held around them.
 */
#include "devices/proto/gate.h"

#include "devices/proto/gatecodes.h"
#include "devices/proto/sha256.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace zq::gate {

namespace {
// Bounds the journal in a long run; note drops the oldest entries beyond it.
constexpr std::size_t kJournalLimit = 20000;
constexpr int kEepromSettings = 64;
constexpr const char *kFirmware = "ZQ-VELM gatesim 1.0";

std::string u32Text(std::uint32_t v) { return std::to_string(v); }

// Journal text of a caller-supplied id: nothing that breaks a journal line.
std::string safeText(const std::string &s)
{
    // Spaces, control characters and non-ASCII bytes are replaced along with the three marks: "a:b
    // c" becomes "a?b?c".
    std::string out;
    for (char c : s)
        out += (c > ' ' && c < 127 && c != ':' && c != ';' && c != '=') ? c : '?';
    return out;
}

// Treats the fields as UTC although they mean wall-clock time, so no time zone or daylight rule
// shifts them. timegm normalises tm in place, and valid compares the date afterwards: 30 February
// 2024 turns into 1 March and is reported as invalid. Only the date is compared, so a minute of 60
// would merely carry into the hour.
std::int64_t naiveSeconds(int year, int month, int day, int hour, int minute, int second, bool *valid = nullptr)
{
    std::tm tm{};
    tm.tm_year = year - 1900; tm.tm_mon = month - 1; tm.tm_mday = day;
    tm.tm_hour = hour; tm.tm_min = minute; tm.tm_sec = second;
    const std::int64_t t = timegm(&tm);
    if (valid)
        *valid = tm.tm_year == year - 1900 && tm.tm_mon == month - 1 && tm.tm_mday == day;
    return t;
}

// The inverse of naiveSeconds: gmtime_r adds no zone offset, so a time stored as 14:30 reads back
// as 14:30.
std::tm fields(std::int64_t when)
{
    const std::time_t t = std::time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

DeviceTime deviceTimeOf(std::int64_t when)
{
    const std::tm tm = fields(when);
    return makeDeviceTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The field is read at its full width, so the payload size must have been checked before.
std::string idFromField(const std::vector<std::uint8_t> &in) { return getText(in.data(), kProfileIdSize); }
} // namespace

const char *gateModeName(GateMode mode)
{
    switch (mode) {
    case GateMode::Online: return "online";
    case GateMode::Offline: return "offline";
    case GateMode::Silent: return "silent";
    case GateMode::Mute: return "mute";
    }
    return "";
}

// Searches by way of gateModeName, so both directions share one set of names; a new mode has to
// join this list too. mode is left untouched when the name is unknown.
bool gateModeFromName(const std::string &name, GateMode &mode)
{
    for (GateMode m : { GateMode::Online, GateMode::Offline, GateMode::Silent, GateMode::Mute })
        if (name == gateModeName(m)) {
            mode = m;
            return true;
        }
    return false;
}

const char *profileKindName(ProfileKind kind)
{
    switch (kind) {
    case ProfileKind::None: return "none";
    case ProfileKind::Card: return "card";
    case ProfileKind::Fingerprint: return "finger";
    case ProfileKind::CardFingerprint: return "cardfinger";
    }
    return "";
}

// The match is exact, including case, and kind keeps its value when nothing matches.
bool profileKindFromName(const std::string &name, ProfileKind &kind)
{
    for (ProfileKind k : { ProfileKind::None, ProfileKind::Card, ProfileKind::Fingerprint, ProfileKind::CardFingerprint })
        if (name == profileKindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

// Builds a repeatable template from id and number alone. SHA-256 of the two joined by '#' gives
// the first 32 bytes, and each further block is the hash of the one before, until kTemplateSize is
// reached and the surplus is cut off. Id "A7" with number 2 starts from the hash of "A7#2".
std::vector<std::uint8_t> syntheticTemplate(const std::string &id, int number)
{
    std::vector<std::uint8_t> bytes;
    const std::string seed = id + "#" + std::to_string(number);
    auto block = sha256(reinterpret_cast<const std::uint8_t *>(seed.data()), seed.size());
    while (bytes.size() < kTemplateSize) {
        bytes.insert(bytes.end(), block.begin(), block.end());
        block = sha256(block.data(), block.size());
    }
    bytes.resize(kTemplateSize);
    return bytes;
}

// Accepts exactly 14 digits, year first: 20240229120000 passes, while 20230229120000 fails because
// 2023 has no 29 February. when may already have been overwritten when the result is false.
bool parseStamp(const std::string &text, std::int64_t &when)
{
    // With digits only, and at most four taken at a time, stoi below can neither throw nor
    // overflow.
    if (text.size() != 14 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto num = [&](std::size_t pos, std::size_t len) { return std::stoi(text.substr(pos, len)); };
    const int year = num(0, 4), month = num(4, 2), day = num(6, 2), hour = num(8, 2), minute = num(10, 2), second = num(12, 2);
    if (year < 2000 || year > 2099 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return false;
    // The day has no range check above because valid covers it: day 0 rolls back into the month
    // before and day 32 into the next.
    bool valid = false;
    when = naiveSeconds(year, month, day, hour, minute, second, &valid);
    return valid;
}

// Writes the 14-digit form that parseStamp reads.
std::string formatStamp(std::int64_t when)
{
    const std::tm tm = fields(when);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The high half of a byte comes first: 0xA7 becomes "a7".
std::string hexBytes(const std::uint8_t *data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// Takes both letter cases, and an empty text gives no bytes. An odd length is refused before bytes
// is touched, while a bad digit leaves the pairs decoded so far in it.
bool parseHex(const std::string &text, std::vector<std::uint8_t> &bytes)
{
    if (text.size() % 2)
        return false;
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(std::uint8_t(hi * 16 + lo));
    }
    return true;
}

// Holds no 'Z', so FrameReader finds no possible start in it and skips it whole. The size leaves
// out the zero that ends the literal.
std::vector<std::uint8_t> garbageBytes()
{
    const char text[] = "\x01\xff garbage on the line \xfe\r\n";
    return std::vector<std::uint8_t>(text, text + sizeof text - 1);
}

// --- Gate ---------------------------------------------------------------------

Gate::Gate(int number_, std::uint8_t unit_) : number(number_), unit(unit_)
{
    // The gate clock starts at the PC's local time.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC: at UTC+2 the offset is 7200, so clockNow runs two
    // hours ahead of std::time and shows local time when split as UTC.
    clockOffset = local.tm_gmtoff;
    // Factory property block: a recognisable pattern, door mode and alarm off.
    for (std::size_t i = 0; i < properties.size(); ++i)
        properties[i] = std::uint8_t(0x40 + i);
    // These three bytes overwrite the pattern, so they must be set after the loop.
    properties[0] = unit;
    properties[kDoorModeByte] = 0;
    properties[kAlarmByte] = 0;
}

std::int64_t Gate::clockNow() const { return std::int64_t(std::time(nullptr)) + clockOffset; }

// Only the distance to the PC clock is kept, so the gate's time runs on without a timer: a time
// one hour ahead of std::time is stored as 3600.
void Gate::setClock(std::int64_t when) { clockOffset = when - std::int64_t(std::time(nullptr)); }

// Returns null for an unknown id. storeCard and storeTemplate rely on this lookup to keep ids
// unique.
Profile *Gate::findProfile(const std::string &id)
{
    for (auto &p : profiles)
        if (p.id == id)
            return &p;
    return nullptr;
}

std::size_t Gate::countProfiles(bool administrator) const
{
    return std::size_t(std::count_if(profiles.begin(), profiles.end(),
                                     [&](const Profile &p) { return p.administrator == administrator; }));
}

// Counts what takes up capacity, separately for administrators and users. With fingerprint set the
// unit is the template, so a profile with 3 templates counts as 3. Otherwise profiles of kind Card
// are counted, which means that a card-and-fingerprint profile uses fingerprint capacity alone.
std::uint32_t Gate::countUsage(bool administrator, bool fingerprint) const
{
    std::uint32_t n = 0;
    for (const auto &p : profiles) {
        if (p.administrator != administrator)
            continue;
        if (fingerprint)
            n += std::uint32_t(p.templates.size());
        else if (p.kind == ProfileKind::Card)
            ++n;
    }
    return n;
}

// Numbers keep rising when old records are dropped, so confirm can tell records apart by them.
// With a capacity of 0 the loop stops at the empty log and the new record is still stored. The
// reference is meant for immediate use, before the log changes again.
const LogEntry &Gate::addLog(const std::string &id, std::uint32_t type, std::int64_t when)
{
    while (logs.size() >= logCapacity && !logs.empty())
        logs.pop_front();   // a full log memory overwrites its oldest record
    LogEntry e;
    e.sequence = nextLogSequence++;
    e.id = id.substr(0, kMaxIdLength);
    e.type = type;
    e.when = when;
    logs.push_back(e);
    return logs.back();
}

void Gate::note(const std::string &entry)
{
    journal.push_back(entry);
    while (journal.size() > kJournalLimit)
        journal.pop_front();
}

// Returns the first matching entry, so the order of the list matters. An entry with op None fits
// any request. A remaining count of 2 fires twice and is then erased, while an entry that starts
// at 0 stays for good.
std::optional<Fault> Gate::takeFault(bool greeting, Op op)
{
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->greeting != greeting || (!greeting && it->op != Op::None && it->op != op))
            continue;
        // Copied first, because the erase below destroys the entry.
        Fault f = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// Plays a person presenting a credential and logs the result. The door mode byte can override the
// verdict: in mode 2 an unknown card passes, yet it is still logged as a failed card. Finger
// numbers run from 1 to the number of stored templates.
Gate::Presentation Gate::present(Credential credential, const std::string &id, int finger)
{
    Presentation r;
    const Profile *p = findProfile(id);
    bool known = false;
    bool complete = false;
    if (p) {
        switch (credential) {
        case Credential::Card:
            known = p->kind == ProfileKind::Card || p->kind == ProfileKind::CardFingerprint;
            complete = p->kind == ProfileKind::Card;    // card and fingerprint needs the finger too
            break;
        case Credential::Finger:
            known = p->kind == ProfileKind::Fingerprint && finger >= 1 && finger <= int(p->templates.size());
            complete = known;
            break;
        case Credential::CardFinger:
            known = (p->kind == ProfileKind::CardFingerprint || p->kind == ProfileKind::Fingerprint)
                && finger >= 1 && finger <= int(p->templates.size());
            // An id stored for fingerprint alone is known here but not complete, so card and
            // finger together do not open the door for it in the normal mode.
            complete = known && p->kind == ProfileKind::CardFingerprint;
            break;
        }
    }
    const int doorMode = properties[kDoorModeByte];
    if (doorMode == 2)
        r.passed = true;                     // always unlocked
    else if (doorMode == 1)
        r.passed = false;                    // always locked
    else
        r.passed = known && complete;
    if (r.passed && known && complete)
        r.type = kLogAuthenticated;
    else
        r.type = credential == Credential::Card ? kLogCardFailed : kLogFingerFailed;
    // Taken once, so that a failure and its alarm carry the same time.
    const std::int64_t now = clockNow();
    r.sequence = addLog(id, r.type, now).sequence;
    // The alarm is a second record after the failure. In the always-locked mode even a valid
    // credential is logged as failed and, with the alarm byte at 1, sets it off.
    if (!r.passed && properties[kAlarmByte] == 1)
        r.alarmSequence = addLog(id, kLogDoorAlarm, now).sequence;
    return r;
}

// An id can be stored once whatever its kind, so a card cannot be added to an id that has
// fingerprints, and storing the same card again returns the already-stored code.
std::uint16_t Gate::storeCard(const std::string &id, bool administrator)
{
    if (findProfile(id))
        return ZQ_GATE_E_ID_STORED;
    // The new card needs a place of its own: with a capacity of 10 it is stored while 9 are in use
    // and refused at 10.
    if (countUsage(administrator, false) >= (administrator ? capacity.adminCard : capacity.userCard))
        return administrator ? ZQ_GATE_E_ADMIN_CAPACITY : ZQ_GATE_E_USER_CAPACITY;
    Profile p;
    p.id = id;
    p.administrator = administrator;
    p.kind = ProfileKind::Card;
    profiles.push_back(std::move(p));
    return ZQ_GATE_OK;
}

// The first template of an id creates its profile; later ones are appended if kind and
// administrator flag match and a slot is free. All checks come before the first change, so a
// refused template leaves nothing half stored.
std::uint16_t Gate::storeTemplate(const std::string &id, bool administrator, ProfileKind kind,
                                  const std::vector<std::uint8_t> &bytes)
{
    Profile *p = findProfile(id);
    if (p && (p->kind != kind || p->administrator != administrator))
        return ZQ_GATE_E_ID_STORED;
    if (p && int(p->templates.size()) >= kMaxTemplatesPerId)
        return ZQ_GATE_E_TEMPLATE_SLOTS;
    if (countUsage(administrator, true) >= (administrator ? capacity.adminFingerprint : capacity.userFingerprint))
        return administrator ? ZQ_GATE_E_ADMIN_CAPACITY : ZQ_GATE_E_USER_CAPACITY;
    if (!p) {
        Profile np;
        np.id = id;
        np.administrator = administrator;
        np.kind = kind;
        profiles.push_back(std::move(np));
        // np has been moved from, so the append below must go through the stored profile.
        p = &profiles.back();
    }
    p->templates.push_back(bytes);
    return ZQ_GATE_OK;
}

// --- GateSession ----------------------------------------------------------------

Outcome GateSession::busy(Gate &gate)
{
    std::lock_guard lock(gate.mutex);
    ++gate.counters.overlaps;
    gate.note("busy");
    Outcome o;
    o.action = Outcome::Action::SendThenClose;
    o.frame.kind = Kind::Busy;
    o.frame.unit = gate.unit;
    o.frame.status = ZQ_GATE_E_GATE_BUSY;
    return o;
}

Outcome GateSession::greeting()
{
    std::lock_guard lock(gate_.mutex);
    ++gate_.counters.conversations;
    Outcome o;
    o.frame.kind = Kind::Hello;
    o.frame.unit = gate_.unit;
    o.frame.payload.assign(kFirmware, kFirmware + std::strlen(kFirmware));
    // Tested before the faults, so a silent gate uses none of them up.
    if (gate_.mode == GateMode::Silent) {
        gate_.note("connect=silent");
        o.action = Outcome::Action::Silence;
        return o;
    }
    if (auto f = gate_.takeFault(true, Op::None)) {
        switch (f->action) {
        case FaultAction::Code: o.frame.status = std::uint16_t(f->value); o.action = Outcome::Action::SendThenClose; break;
        case FaultAction::Delay: o.delayMs = f->value; break;
        case FaultAction::DropBefore: o.action = Outcome::Action::Close; break;
        case FaultAction::DropAfter: o.action = Outcome::Action::SendThenClose; break;
        case FaultAction::Garbage: o.action = Outcome::Action::Garbage; break;
        case FaultAction::NoReply: o.action = Outcome::Action::Silence; break;
        }
        gate_.note("connect=fault");
        return o;
    }
    gate_.note("connect");
    // Lets handle see, when another Open arrives, that a conversation was under way and has to be
    // ended first.
    greeted_ = true;
    return o;
}

// Erases an uploaded record only once the caller names the reply that carried it. If record 12
// went out in reply 5, ack 5 erases it; with ack 4 it stays in the log and a later upload can send
// it again. Either way nothing is pending afterwards. gate_.mutex must be held.
void GateSession::confirm(std::uint32_t ack)
{
    if (!pendingRecord_)
        return;
    if (ack == pendingReplySeq_) {
        auto it = std::find_if(gate_.logs.begin(), gate_.logs.end(),
                               [&](const LogEntry &e) { return e.sequence == pendingRecord_; });
        // The record may be gone already, pushed out by addLog because the log memory was full.
        if (it != gate_.logs.end()) {
            gate_.logs.erase(it);
            ++gate_.counters.uploaded;
        }
    }
    pendingRecord_ = 0;
    pendingReplySeq_ = 0;
}

// Needs gate_.mutex held. goodbye decides only whether the journal gets "lost"; the session state
// is reset in both cases.
void GateSession::endedLocked(bool goodbye)
{
    pendingRecord_ = 0;    // unconfirmed: the record stays for the next upload
    pendingReplySeq_ = 0;
    filtered_ = false;     // the start date holds for one conversation
    if (!goodbye)
        gate_.note("lost");
    greeted_ = false;
}

void GateSession::ended(bool goodbye)
{
    std::lock_guard lock(gate_.mutex);
    endedLocked(goodbye);
}

// Sorts frames by kind: Open starts the conversation over, Goodbye confirms and closes, a Request
// is carried out, and other kinds meet with silence. A reply repeats the number of its request,
// because the caller finds it by that number.
Outcome GateSession::handle(const Frame &frame)
{
    if (frame.kind == Kind::Open) {
        {
            // The lock ends with this block because greeting takes the same mutex itself.
            std::lock_guard lock(gate_.mutex);
            if (greeted_)
                endedLocked(false);
        }
        return greeting();
    }
    std::lock_guard lock(gate_.mutex);
    Outcome o;
    if (frame.kind == Kind::Goodbye) {
        confirm(frame.ack);
        gate_.note("goodbye");
        greeted_ = false;
        o.action = Outcome::Action::Close;
        return o;
    }
    if (frame.kind != Kind::Request) {
        o.action = Outcome::Action::Silence;
        return o;
    }
    // Comes before the mode and fault checks, since the caller has the earlier reply whatever
    // happens to this request. It must also come before process, or an upload would find the
    // record just confirmed and send it again.
    confirm(frame.ack);
    ++gate_.counters.requests;
    Op op = Op::None;
    opFromNumber(frame.op, op);
    // A number without an operation still gets a journal name: 23 becomes "op23".
    const std::string name = op == Op::None ? "op" + std::to_string(frame.op) : opName(op);
    o.frame.kind = Kind::Reply;
    o.frame.seq = frame.seq;
    o.frame.op = frame.op;
    o.frame.unit = gate_.unit;
    // A mute gate still sends its greeting, unlike a silent one; from here on both ignore
    // requests.
    if (gate_.mode == GateMode::Silent || gate_.mode == GateMode::Mute) {
        gate_.note(name + "=mute");
        o.action = Outcome::Action::Silence;
        return o;
    }
    if (auto f = gate_.takeFault(false, op)) {
        // Cases that return here skip process, so the operation has no effect. Delay and DropAfter
        // break out instead: the operation is carried out, and only the sending of its reply or
        // the connection is affected.
        switch (f->action) {
        case FaultAction::Code:
            o.frame.status = std::uint16_t(f->value);
            // The '!' sets an injected code apart from one that process worked out.
            gate_.note(name + "=" + std::to_string(f->value) + "!");
            return o;
        case FaultAction::DropBefore:
            gate_.note(name + "=drop");
            o.action = Outcome::Action::Close;
            return o;
        case FaultAction::Garbage:
            gate_.note(name + "=garbage");
            o.action = Outcome::Action::Garbage;
            return o;
        case FaultAction::NoReply:
            gate_.note(name + "=noreply");
            o.action = Outcome::Action::Silence;
            return o;
        case FaultAction::Delay:
            o.delayMs = f->value;
            break;
        case FaultAction::DropAfter:
            o.action = Outcome::Action::SendThenClose;
            break;
        }
    }
    std::string entry = name;
    o.frame.status = process(op, frame.payload, o.frame.payload, frame.seq, entry);
    if (o.frame.status != 0)
        o.frame.payload.clear();
    // entry now holds the name and the arguments process added: setting 3 to 7 gives
    // "eeprom:3:7=0".
    gate_.note(entry + "=" + std::to_string(o.frame.status));
    return o;
}

// Carries out one operation under the lock taken by handle. The payload size is checked before
// anything is read from it. Numeric arguments enter j before their range is checked, so the
// journal shows refused values too, whereas a bad id field returns before that. out is filled only
// on paths that succeed.
std::uint16_t GateSession::process(Op op, const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out,
                                   std::uint32_t seq, std::string &j)
{
    Gate &g = gate_;
    auto need = [&](std::size_t size) { return in.size() == size; };
    // Has no bounds check of its own, so it must follow a need() that covers the offset.
    auto u32At = [&](std::size_t off) { return getU32(in.data() + off); };
    // The start moment itself is included: with 5 March as the start date, a record from 00:00:00
    // that day is still waiting.
    auto waiting = [&](const LogEntry &e) { return !filtered_ || e.when >= filterFrom_; };

    switch (op) {
    case Op::Poll:
        return need(0) ? ZQ_GATE_OK : ZQ_GATE_E_BAD_PARAMETER;
    case Op::SetIdStringFormat:
        if (!need(4))
            return ZQ_GATE_E_BAD_PARAMETER;
        j += ":" + u32Text(u32At(0));
        // Format 0 is the only one accepted, and nothing is stored for it.
        return u32At(0) == 0 ? ZQ_GATE_OK : ZQ_GATE_E_BAD_PARAMETER;
    case Op::ConfigureEeprom: {
        if (!need(8))
            return ZQ_GATE_E_BAD_PARAMETER;
        // Turned back into the signed numbers the caller passed: FF FF FF FF is -1 and fails the
        // range check below.
        const auto setting = std::int32_t(u32At(0)), value = std::int32_t(u32At(4));
        j += ":" + std::to_string(setting) + ":" + std::to_string(value);
        if (setting < 1 || setting > kEepromSettings)
            return ZQ_GATE_E_BAD_PARAMETER;
        g.eeprom[setting] = value;
        return ZQ_GATE_OK;
    }
    case Op::SetTime: {
        if (!need(kDeviceTimeSize))
            return ZQ_GATE_E_BAD_PARAMETER;
        const DeviceTime t = DeviceTime::decode(in.data());
        char buf[40];
        // The remainders keep each part to two digits, so the text fits buf even when the fields
        // hold nonsense.
        std::snprintf(buf, sizeof buf, ":20%02u%02u%02u%02u%02u%02u:%u", t.year2000 % 100u, t.month % 100u,
                      t.day % 100u, t.hour % 100u, t.minute % 100u, t.second % 100u, unsigned(t.weekday));
        j += buf;
        bool valid = false;
        const std::int64_t when = naiveSeconds(2000 + t.year2000, t.month, t.day, t.hour, t.minute, t.second, &valid);
        // valid catches dates the calendar lacks, such as 31 April. The clock is set only after
        // both checks, so a refused time leaves it as it was.
        if (!t.isValid() || !valid)
            return ZQ_GATE_E_BAD_PARAMETER;
        g.setClock(when);
        return ZQ_GATE_OK;
    }
    case Op::ReadProperties:
        if (!need(0))
            return ZQ_GATE_E_BAD_PARAMETER;
        out.assign(g.properties.begin(), g.properties.end());
        return ZQ_GATE_OK;
    case Op::SetProperties:
        if (!need(kDevicePropertiesSize))
            return ZQ_GATE_E_BAD_PARAMETER;
        j += ":" + hexBytes(in.data(), in.size());
        // Only the two bytes that present acts on are judged. This happens before the copy, so a
        // refused block changes nothing.
        if (in[kDoorModeByte] > 2 || in[kAlarmByte] > 1)
            return ZQ_GATE_E_BAD_PARAMETER;
        std::copy(in.begin(), in.end(), g.properties.begin());
        return ZQ_GATE_OK;
    case Op::SetLogStartDate: {
        if (!need(6))
            return ZQ_GATE_E_BAD_PARAMETER;
        const int day = getU16(in.data()), month = getU16(in.data() + 2), year = getU16(in.data() + 4);
        char buf[24];
        std::snprintf(buf, sizeof buf, ":20%02d%02d%02d", year % 100, month % 100, day % 100);
        j += buf;
        bool valid = false;
        // May be worked out from a nonsense month or day; the result is used only after the checks
        // below.
        const std::int64_t from = naiveSeconds(2000 + year, month, day, 0, 0, 0, &valid);
        if (year > 99 || month < 1 || month > 12 || day < 1 || day > 31 || !valid)
            return ZQ_GATE_E_BAD_PARAMETER;
        // Only a filter for this conversation: nothing already uploaded comes back.
        filtered_ = true;
        filterFrom_ = from;
        // The next two codes describe the log as it is now and are no refusals: the filter set
        // above stays in force for records added later.
        if (g.logs.empty())
            return ZQ_GATE_E_LOG_EMPTY;
        if (std::none_of(g.logs.begin(), g.logs.end(), waiting))
            return ZQ_GATE_E_NONE_SINCE_DATE;
        return ZQ_GATE_OK;
    }
    case Op::UploadLogRecord: {
        if (!need(0))
            return ZQ_GATE_E_BAD_PARAMETER;
        // Finds the oldest waiting record, since addLog appends at the back. It is not removed
        // here; that is left to confirm.
        auto it = std::find_if(g.logs.begin(), g.logs.end(), waiting);
        if (it == g.logs.end())
            return ZQ_GATE_E_NO_MORE_RECORDS;
        // sent is 0 before the first delivery, so redelivered rises from the second one on.
        if (it->sent++ > 0)
            ++g.counters.redelivered;
        const DeviceTime t = deviceTimeOf(it->when);
        DeviceLogRecord r;
        r.guserId = it->id;
        r.sequence = it->sequence;
        r.logType = it->type;
        r.second = t.second; r.minute = t.minute; r.hour = t.hour; r.weekday = t.weekday;
        r.day = t.day; r.month = t.month; r.year2000 = t.year2000;
        const auto a = r.encode();
        out.assign(a.begin(), a.end());
        // Ties the record to the number of this reply, the only ack for which confirm will erase
        // it.
        pendingRecord_ = it->sequence;
        pendingReplySeq_ = seq;
        j += ":" + u32Text(it->sequence);
        return ZQ_GATE_OK;
    }
    case Op::QuerySummary: {
        if (!need(0))
            return ZQ_GATE_E_BAD_PARAMETER;
        // Users come first and administrators second: 12 users and 2 administrators give { 12, 2
        // }.
        const auto a = RecordsSummary{ std::uint32_t(g.countProfiles(false)), std::uint32_t(g.countProfiles(true)) }.encode();
        out.assign(a.begin(), a.end());
        return ZQ_GATE_OK;
    }
    case Op::GetMasterId:
    case Op::GetUserId: {
        if (!need(4))
            return ZQ_GATE_E_BAD_PARAMETER;
        const std::uint32_t index = u32At(0);
        j += ":" + u32Text(index);
        const bool admin = op == Op::GetMasterId;
        // Counts from 1 and only within the wanted role: with user, administrator, user stored,
        // user index 2 finds the third profile. Index 0 finds nothing, because n is raised before
        // it is compared.
        std::uint32_t n = 0;
        for (const auto &p : g.profiles)
            if (p.administrator == admin && ++n == index) {
                out.assign(kProfileIdSize, 0);
                putText(out.data(), kProfileIdSize, p.id);
                return ZQ_GATE_OK;
            }
        return ZQ_GATE_E_INDEX_RANGE;
    }
    case Op::QueryExistence:
    case Op::DeleteProfile: {
        if (!need(kProfileIdSize))
            return ZQ_GATE_E_BAD_PARAMETER;
        if (!isValidIdField(in.data()))
            return ZQ_GATE_E_BAD_ID;
        const std::string id = idFromField(in);
        j += ":" + safeText(id);
        // The erase below needs an iterator, which findProfile does not give.
        auto it = std::find_if(g.profiles.begin(), g.profiles.end(), [&](const Profile &p) { return p.id == id; });
        if (it == g.profiles.end())
            return ZQ_GATE_E_ID_NOT_STORED;
        if (op == Op::DeleteProfile)
            g.profiles.erase(it);
        return ZQ_GATE_OK;
    }
    case Op::DeleteUnassigned:
        if (!need(0))
            return ZQ_GATE_E_BAD_PARAMETER;
        // Removes profiles without a usable credential: kind None, or a fingerprint kind with no
        // templates. A card profile has no templates by nature and is kept.
        std::erase_if(g.profiles, [](const Profile &p) {
            return p.kind == ProfileKind::None || (p.kind != ProfileKind::Card && p.templates.empty());
        });
        return ZQ_GATE_OK;
    case Op::DownloadCard: {
        if (!need(kCardProfileSize))
            return ZQ_GATE_E_BAD_PARAMETER;
        if (!isValidIdField(in.data()))
            return ZQ_GATE_E_BAD_ID;
        const DeviceUserProfile u = DeviceUserProfile::decode(in.data(), false);
        j += ":" + safeText(u.id) + ":" + (u.administrator ? "1" : "0");
        return g.storeCard(u.id, u.administrator);
    }
    case Op::DownloadFingerprint: {
        if (!need(kFingerprintProfileSize + kTemplateSize))
            return ZQ_GATE_E_BAD_PARAMETER;
        if (!isValidIdField(in.data()))
            return ZQ_GATE_E_BAD_ID;
        const DeviceUserProfile u = DeviceUserProfile::decode(in.data(), true);
        // The template is whatever follows the profile, so the two halves the client appended
        // become one block again.
        const std::vector<std::uint8_t> bytes(in.begin() + kFingerprintProfileSize, in.end());
        // The journal gets 16 hex digits, 8 bytes of the hash, in place of the whole template.
        j += ":" + safeText(u.id) + ":" + (u.administrator ? "1" : "0") + ":" + u32Text(u.mode) + ":"
            + sha256Hex(bytes.data(), bytes.size()).substr(0, 16);
        if (u.mode != kModeFingerprintOnly && u.mode != kModeCardAndFingerprint)
            return ZQ_GATE_E_BAD_PARAMETER;
        return g.storeTemplate(u.id, u.administrator,
                               u.mode == kModeFingerprintOnly ? ProfileKind::Fingerprint : ProfileKind::CardFingerprint,
                               bytes);
    }
    // op stays None for a number that opFromNumber does not know, such as the retired 23, and
    // leads to the unknown-command code.
    case Op::None:
        break;
    }
    return ZQ_GATE_E_UNKNOWN_COMMAND;
}

} // namespace zq::gate
