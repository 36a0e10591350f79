/*
 * Plain functions with the library's signatures work on one process-wide State, and api() hands
 * them out as a function table for the code under test. A test fills State through add(), runs
 * that code, then reads back the recorded calls, the counters and what the gates hold. fConnect
 * selects the current gate, the other operations act on it, and fDisconnect or fAbort clears it.
 * Uploading is a handover in two steps, where a record leaves the queue only once a later call
 * confirms it. State outlives a single test, so tests that need a clean start call reset().
 */
#pragma once
// An in-process stand-in for the gate controller library, for tests of the
// services' logic: gates keyed by address and port, their log records and
// stored users, and failures a test can inject per operation. Every call is
// recorded ("Connect 127.0.0.2:3001", "Upload", ...).
#include "devices/proto/gatecodes.h"
#include "devices/proto/gatelayouts.h"
#include "devices/tcpcom/tcpcombinding.h"

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace fakegate {

struct StoredUser
{
    // Bytes 0 to 47 hold the id as text, and a nonzero 32-bit value at offset 48 marks a master.
    // fTemplate replaces the profile on each call, fCardOnly writes it once.
    std::vector<std::uint8_t> profile;                 // 64 or 80 bytes as downloaded
    std::vector<std::vector<std::uint8_t>> templates;  // 800 bytes each
};

struct Gate
{
    std::string ip;
    int port = 3001;
    // Read by fConnect alone: turning it off during a conversation does not break that
    // conversation.
    bool online = true;
    bool pollOk = true;
    // fStartDate returns this code directly and does not look into `fail`.
    std::uint16_t startDateCode = 0;
    std::deque<zq::gate::DeviceLogRecord> logs;
    bool unconfirmed = false; // the front record was handed over, not yet confirmed
    // Sorted by id, which fixes the order in which fUserId numbers the users.
    std::map<std::string, StoredUser> users;
    // Each id here must also be a key of `users`: fSummary subtracts the two sizes, and the
    // unsigned result would wrap if this list were the longer one.
    std::vector<std::string> masterIds; // ids in the gate's master (administrator) list
    int templateCapacity = 1000;        // templates the gate takes in all
    // Operation name -> code it answers (ZQ_GATE_OK entries are ignored).
    std::map<std::string, std::uint16_t> fail;
};

struct State
{
    std::vector<Gate> gates;
    // An index, not a pointer, so it stays valid when `gates` grows; -1 means not connected.
    int current = -1;
    std::vector<std::string> calls;
    // Successful connects only; a refused one is found in `calls` alone.
    int conversations = 0;
    bool inConversation = false;
    int overlapping = 0; // a connect while a conversation was open

    void reset() { *this = State(); }
    Gate *gate() { return current >= 0 ? &gates[std::size_t(current)] : nullptr; }
    // The reference points into the vector, so a further add() may move the gates and leave it
    // dangling. Finish with one gate before adding the next, or go through gates[i].
    Gate &add(const std::string &ip, int port = 3001)
    {
        Gate g;
        g.ip = ip;
        g.port = port;
        gates.push_back(g);
        return gates.back();
    }
    // Matches by prefix, since rfind(call, 0) can only succeed at position 0. After "Delete 5" and
    // "DeleteAllUnassignUserId", count("Delete") is 2 while count("Delete ") is 1.
    int count(const std::string &call) const
    {
        int n = 0;
        for (const auto &c : calls)
            n += c.rfind(call, 0) == 0;
        return n;
    }
    int templatesStored(const Gate &g) const
    {
        int n = 0;
        for (const auto &[id, u] : g.users)
            n += int(u.templates.size());
        return n;
    }
};

// The table's functions take no context argument, so they reach their data here. A static local of
// an inline function is one object for the whole program, even when several sources include this
// header.
inline State &state()
{
    static State s;
    return s;
}

// Looks up the injected code by operation name. The entry is not used up: the operation keeps
// failing until the test removes it from `fail`.
inline std::uint16_t failed(const char *op)
{
    Gate *g = state().gate();
    if (!g)
        return ZQ_GATE_E_NOT_CONNECTED;
    auto it = g->fail.find(op);
    return it == g->fail.end() ? std::uint16_t(ZQ_GATE_OK) : it->second;
}

// Must open the body of a function that has a `unit` parameter, because it returns from that
// function. The call is recorded before the checks, so refused and failing calls count too;
// `*unit` is written only when both checks pass.
#define FAKE_CALL(op)                               \
    state().calls.push_back(op);                    \
    if (!state().gate())                            \
        return ZQ_GATE_E_NOT_CONNECTED;             \
    if (std::uint16_t rc_ = failed(op); rc_ != 0)   \
        return rc_;                                 \
    *unit = 7;

extern "C" {
inline std::uint16_t fConnect(const char *ip, std::int32_t port)
{
    State &s = state();
    s.calls.push_back("Connect " + std::string(ip) + ":" + std::to_string(port));
    // Counted before the search, so a connect that is then refused still shows up as overlapping.
    if (s.inConversation)
        ++s.overlapping;
    for (std::size_t i = 0; i < s.gates.size(); ++i) {
        if (s.gates[i].ip == ip && s.gates[i].port == port && s.gates[i].online) {
            s.current = int(i);
            s.inConversation = true;
            ++s.conversations;
            return ZQ_GATE_OK;
        }
    }
    // A refused connect also drops the gate selected before, but leaves inConversation as it was.
    s.current = -1;
    return ZQ_GATE_E_CONNECT_REFUSED;
}
inline std::uint16_t fDisconnect()
{
    state().calls.push_back("Disconnect");
    // As the real library: the goodbye confirms the record handed over last.
    if (Gate *g = state().gate(); g && g->unconfirmed && !g->logs.empty()) {
        g->logs.pop_front();
        g->unconfirmed = false;
    }
    state().current = -1;
    state().inConversation = false;
    return ZQ_GATE_OK;
}
// With records A and B queued, Upload hands over A. After Abort and a new Connect, Upload gives A
// again; after Disconnect instead, it gives B.
inline std::uint16_t fAbort()
{
    state().calls.push_back("Abort");
    // Closed without goodbye: the record handed over last stays on the gate.
    if (Gate *g = state().gate())
        g->unconfirmed = false;
    state().current = -1;
    state().inConversation = false;
    return ZQ_GATE_OK;
}
// A code injected for "Poll" takes precedence over pollOk. On the timeout answer `*unit` has
// already been set.
inline std::uint16_t fPoll(std::uint8_t *unit)
{
    FAKE_CALL("Poll");
    return state().gate()->pollOk ? std::uint16_t(ZQ_GATE_OK) : std::uint16_t(ZQ_GATE_E_REPLY_TIMEOUT);
}
inline std::uint16_t fSetIdStringFormat(std::uint8_t *unit, std::int32_t)
{
    FAKE_CALL("SetIdStringFormat");
    return ZQ_GATE_OK;
}
inline std::uint16_t fConfigureEEPROM(std::uint8_t *unit, std::int32_t, std::int32_t)
{
    FAKE_CALL("ConfigureEEPROMSetting");
    return ZQ_GATE_OK;
}
// Written out instead of using FAKE_CALL so that the date is recorded, without padding: 5, 3, 2024
// gives "StartDate 5.3.2024". The queued records are not filtered by it.
inline std::uint16_t fStartDate(std::uint8_t *unit, std::uint16_t d, std::uint16_t m, std::uint16_t y)
{
    state().calls.push_back("StartDate " + std::to_string(d) + "." + std::to_string(m) + "." + std::to_string(y));
    if (!state().gate())
        return ZQ_GATE_E_NOT_CONNECTED;
    *unit = 7;
    return state().gate()->startDateCode;
}
// With A and B queued, the first call gives A, the second drops A and gives B, the third drops B
// and reports no more records. An injected failure returns before the confirmation, so the record
// handed over stays queued.
inline std::uint16_t fUpload(std::uint8_t *unit, std::uint8_t *rec)
{
    FAKE_CALL("Upload");
    Gate *g = state().gate();
    // Asking for the next record confirms the one handed over before.
    if (g->unconfirmed && !g->logs.empty())
        g->logs.pop_front();
    g->unconfirmed = false;
    if (g->logs.empty())
        return ZQ_GATE_E_NO_MORE_RECORDS;
    g->logs.front().encodeTo(rec);
    g->unconfirmed = true;
    return ZQ_GATE_OK;
}
inline std::uint16_t fSummary(std::uint8_t *unit, std::uint8_t *out)
{
    FAKE_CALL("QueryRecordsSummary");
    Gate *g = state().gate();
    zq::gate::RecordsSummary s;
    s.masterProfiles = std::uint32_t(g->masterIds.size());
    // `users` includes the masters: 5 stored users with 2 master ids give 3 plain ones.
    s.userProfiles = std::uint32_t(g->users.size() - g->masterIds.size());
    const auto a = s.encode();
    std::memcpy(out, a.data(), a.size());
    return ZQ_GATE_OK;
}
inline std::vector<std::string> plainUserIds(const Gate &g)
{
    std::vector<std::string> ids;
    for (const auto &[id, u] : g.users) {
        bool master = false;
        for (const auto &m : g.masterIds)
            master = master || m == id;
        if (!master)
            ids.push_back(id);
    }
    return ids;
}
inline std::uint16_t fMasterId(std::uint8_t *unit, std::int32_t index, char *id)
{
    FAKE_CALL("GetMasterProfileIdByIndex");
    const auto &ids = state().gate()->masterIds;
    if (index < 1 || std::size_t(index) > ids.size())
        return ZQ_GATE_E_INDEX_RANGE;
    zq::gate::putText(reinterpret_cast<std::uint8_t *>(id), 48, ids[std::size_t(index - 1)]);
    return ZQ_GATE_OK;
}
// Indexes start at 1 and the list is rebuilt on each call, so a deletion renumbers the rest: with
// a, b, c stored, deleting a makes b number 1.
inline std::uint16_t fUserId(std::uint8_t *unit, std::int32_t index, char *id)
{
    FAKE_CALL("GetUserProfileIdByIndex");
    const auto ids = plainUserIds(*state().gate());
    if (index < 1 || std::size_t(index) > ids.size())
        return ZQ_GATE_E_INDEX_RANGE;
    zq::gate::putText(reinterpret_cast<std::uint8_t *>(id), 48, ids[std::size_t(index - 1)]);
    return ZQ_GATE_OK;
}
inline std::uint16_t fExists(std::uint8_t *unit, const char *id)
{
    FAKE_CALL("QueryUserProfileExistence");
    return state().gate()->users.count(id) ? std::uint16_t(ZQ_GATE_OK) : std::uint16_t(ZQ_GATE_E_ID_NOT_STORED);
}
// Records the id with the call, while the key looked up in `fail` stays plain "Delete".
inline std::uint16_t fDelete(std::uint8_t *unit, const char *id)
{
    state().calls.push_back(std::string("Delete ") + id);
    if (!state().gate())
        return ZQ_GATE_E_NOT_CONNECTED;
    if (std::uint16_t rc = failed("Delete"); rc != 0)
        return rc;
    *unit = 7;
    Gate *g = state().gate();
    if (!g->users.erase(id))
        return ZQ_GATE_E_ID_NOT_STORED;
    // Keeps the master list a subset of `users`, on which fSummary relies.
    std::erase(g->masterIds, std::string(id));
    return ZQ_GATE_OK;
}
inline std::uint16_t fDeleteUnassigned(std::uint8_t *unit)
{
    FAKE_CALL("DeleteAllUnassignUserId");
    return ZQ_GATE_OK;
}
// Refuses an id that is already stored, so a profile is never overwritten here, unlike in
// fTemplate.
inline std::uint16_t fCardOnly(std::uint8_t *unit, const std::uint8_t *profile)
{
    FAKE_CALL("CardOnly");
    Gate *g = state().gate();
    const std::string id = zq::gate::getText(profile, 48);
    if (g->users.count(id))
        return ZQ_GATE_E_ID_STORED;
    g->users[id].profile.assign(profile, profile + zq::gate::kCardProfileSize);
    if (zq::gate::getU32(profile + 48))
        g->masterIds.push_back(id);
    return ZQ_GATE_OK;
}
inline std::uint16_t fTemplate(std::uint8_t *unit, const std::uint8_t *profile, const std::uint8_t *first,
                               const std::uint8_t *last)
{
    FAKE_CALL("Template");
    Gate *g = state().gate();
    // Checked before users[id] below creates an entry, so a refused download leaves no empty user
    // behind.
    if (state().templatesStored(*g) >= g->templateCapacity)
        return ZQ_GATE_E_USER_CAPACITY;
    const std::string id = zq::gate::getText(profile, 48);
    // Has to be taken before users[id], which inserts a missing id.
    const bool isNew = !g->users.count(id);
    StoredUser &u = g->users[id];
    u.profile.assign(profile, profile + zq::gate::kFingerprintProfileSize);
    // Two halves of 400 bytes are joined into one stored template of 800.
    std::vector<std::uint8_t> t(first, first + 400);
    t.insert(t.end(), last, last + 400);
    u.templates.push_back(t);
    // Only the first download of an id can make it a master; further templates would otherwise
    // list the id twice.
    if (isNew && zq::gate::getU32(profile + 48))
        g->masterIds.push_back(id);
    return ZQ_GATE_OK;
}
} // extern "C"

#undef FAKE_CALL

inline zq::gate::TcpComFunctions api()
{
    zq::gate::TcpComFunctions a;
    a.ConnectDevice = fConnect;
    a.DisConnectDevice = fDisconnect;
    a.AbortConnection = fAbort;
    a.PollDevice = fPoll;
    a.SetIdStringFormat = fSetIdStringFormat;
    a.ConfigureEEPROMSetting = fConfigureEEPROM;
    a.SetUploadLogRecordStartDate = fStartDate;
    a.UploadUserProfileLogRecord = fUpload;
    a.QueryRecordsSummary = fSummary;
    a.GetMasterProfileIdByIndex = fMasterId;
    a.GetUserProfileIdByIndex = fUserId;
    a.QueryUserProfileExistence = fExists;
    a.DeleteWholeUserProfileRecord = fDelete;
    a.DeleteAllUnassignUserId = fDeleteUnassigned;
    a.DownloadUserProfileCardOnly = fCardOnly;
    a.DownloadUserProfileFingerprintTemplate = fTemplate;
    return a;
}

// The year is kept as a byte counted from 2000, so 2024 becomes 24 and only 2000 to 2255 fit.
inline zq::gate::DeviceLogRecord logRecord(const std::string &guser, std::uint32_t seq, std::uint32_t type,
                                           int year = 2024, int month = 3, int day = 5, int hour = 9,
                                           int minute = 7, int second = 4)
{
    zq::gate::DeviceLogRecord r;
    r.guserId = guser;
    r.sequence = seq;
    r.logType = type;
    r.year2000 = std::uint8_t(year - 2000);
    r.month = std::uint8_t(month);
    r.day = std::uint8_t(day);
    r.hour = std::uint8_t(hour);
    r.minute = std::uint8_t(minute);
    r.second = std::uint8_t(second);
    return r;
}

} // namespace fakegate
