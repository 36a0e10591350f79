// Binary blocks that cross the gate controller library's interface. Each block
// has fixed offsets and little-endian numbers; encode/decode go through these
// functions so that no caller depends on struct padding or host byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zq::gate {

constexpr std::size_t kDeviceTimeSize = 8;
constexpr std::size_t kDevicePropertiesSize = 24;
constexpr std::size_t kDeviceLogRecordSize = 88;
constexpr std::size_t kCardProfileSize = 64;          // DeviceUserProfile, card only
constexpr std::size_t kFingerprintProfileSize = 80;   // DeviceUserProfile, with fingerprint
constexpr std::size_t kRecordsSummarySize = 8;
constexpr std::size_t kProfileIdSize = 48;            // id text incl. its terminating zero
constexpr std::size_t kMaxIdLength = kProfileIdSize - 1;
constexpr std::size_t kTemplateSize = 800;
constexpr std::size_t kTemplateHalfSize = 400;
constexpr int kMaxTemplatesPerId = 10;

constexpr std::size_t kDoorModeByte = 15;   // 0 unlock after authentication, 1 always locked, 2 always unlocked
constexpr std::size_t kAlarmByte = 17;      // 0 off, 1 on

constexpr std::uint32_t kModeFingerprintOnly = 191;
constexpr std::uint32_t kModeCardAndFingerprint = 127;

// --- little-endian helpers -------------------------------------------------
inline void putU16(std::uint8_t *p, std::uint16_t v) { p[0] = std::uint8_t(v); p[1] = std::uint8_t(v >> 8); }
inline void putU32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v); p[1] = std::uint8_t(v >> 8); p[2] = std::uint8_t(v >> 16); p[3] = std::uint8_t(v >> 24);
}
inline std::uint16_t getU16(const std::uint8_t *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t getU32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Zero-terminated text in a fixed field; text longer than the field minus one
// is cut (callers check the length first where that matters).
inline void putText(std::uint8_t *p, std::size_t field, std::string_view s)
{
    std::memset(p, 0, field);
    std::memcpy(p, s.data(), s.size() < field ? s.size() : field - 1);
}
// Text up to the first zero within the field (the whole field when none).
inline std::string getText(const std::uint8_t *p, std::size_t field)
{
    std::size_t n = 0;
    while (n < field && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}
// True when the field holds a non-empty id that ends with a zero inside it.
inline bool isValidIdField(const std::uint8_t *p, std::size_t field = kProfileIdSize)
{
    if (field == 0 || p[0] == 0)
        return false;
    for (std::size_t i = 1; i < field; ++i)
        if (p[i] == 0)
            return true;
    return false;
}

// --- DeviceTime: the gate clock, 8 bytes ------------------------------------
// 0 second, 1 minute, 2 hour, 3 weekday (Monday 1 .. Sunday 7), 4 day,
// 5 month, 6 year - 2000, 7 zero.
struct DeviceTime {
    std::uint8_t second = 0, minute = 0, hour = 0, weekday = 1, day = 1, month = 1, year2000 = 0;

    std::array<std::uint8_t, kDeviceTimeSize> encode() const
    {
        return { second, minute, hour, weekday, day, month, year2000, 0 };
    }
    static DeviceTime decode(const std::uint8_t *p)
    {
        DeviceTime t;
        t.second = p[0]; t.minute = p[1]; t.hour = p[2]; t.weekday = p[3];
        t.day = p[4]; t.month = p[5]; t.year2000 = p[6];
        return t;
    }
    bool isValid() const
    {
        return second <= 59 && minute <= 59 && hour <= 23 && weekday >= 1 && weekday <= 7
            && day >= 1 && day <= 31 && month >= 1 && month <= 12 && year2000 <= 99;
    }
};

// Day of the week of a Gregorian date as the gate counts it: Monday 1 .. Sunday 7.
constexpr int deviceWeekday(int year, int month, int day)
{
    // Sakamoto's method gives Sunday 0 .. Saturday 6.
    constexpr int t[] = { 0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4 };
    if (month < 3)
        year -= 1;
    const int sunday0 = (year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7;
    return sunday0 == 0 ? 7 : sunday0;
}
static_assert(deviceWeekday(2024, 1, 1) == 1 && deviceWeekday(2023, 12, 31) == 7);

inline DeviceTime makeDeviceTime(int year, int month, int day, int hour, int minute, int second)
{
    DeviceTime t;
    t.second = std::uint8_t(second); t.minute = std::uint8_t(minute); t.hour = std::uint8_t(hour);
    t.weekday = std::uint8_t(deviceWeekday(year, month, day));
    t.day = std::uint8_t(day); t.month = std::uint8_t(month); t.year2000 = std::uint8_t(year - 2000);
    return t;
}

// --- DeviceProperties: 24 opaque bytes, the gate returns and takes them whole
using DeviceProperties = std::array<std::uint8_t, kDevicePropertiesSize>;

// --- DeviceLogRecord: one uploaded log record, 88 bytes ----------------------
// 0 gate user id (48, zero-terminated), 48 u32 sequence number, 52 u32 zero,
// 56 u32 log type, 60..79 zero, 80 second, 81 minute, 82 hour, 83 weekday,
// 84 day, 85 month, 86 year - 2000, 87 zero.
struct DeviceLogRecord {
    std::string guserId;
    std::uint32_t sequence = 0;
    std::uint32_t logType = 0;
    std::uint8_t second = 0, minute = 0, hour = 0, weekday = 0, day = 0, month = 0, year2000 = 0;

    static constexpr std::size_t kIdOffset = 0, kSequenceOffset = 48, kLogTypeOffset = 56,
        kSecondOffset = 80, kMinuteOffset = 81, kHourOffset = 82, kWeekdayOffset = 83,
        kDayOffset = 84, kMonthOffset = 85, kYearOffset = 86;

    void encodeTo(std::uint8_t *p) const
    {
        std::memset(p, 0, kDeviceLogRecordSize);
        putText(p + kIdOffset, kProfileIdSize, guserId);
        putU32(p + kSequenceOffset, sequence);
        putU32(p + kLogTypeOffset, logType);
        p[kSecondOffset] = second; p[kMinuteOffset] = minute; p[kHourOffset] = hour;
        p[kWeekdayOffset] = weekday; p[kDayOffset] = day; p[kMonthOffset] = month; p[kYearOffset] = year2000;
    }
    std::array<std::uint8_t, kDeviceLogRecordSize> encode() const
    {
        std::array<std::uint8_t, kDeviceLogRecordSize> a{};
        encodeTo(a.data());
        return a;
    }
    static DeviceLogRecord decode(const std::uint8_t *p)
    {
        DeviceLogRecord r;
        r.guserId = getText(p + kIdOffset, kProfileIdSize);
        r.sequence = getU32(p + kSequenceOffset);
        r.logType = getU32(p + kLogTypeOffset);
        r.second = p[kSecondOffset]; r.minute = p[kMinuteOffset]; r.hour = p[kHourOffset];
        r.weekday = p[kWeekdayOffset]; r.day = p[kDayOffset]; r.month = p[kMonthOffset]; r.year2000 = p[kYearOffset];
        return r;
    }
};

// --- DeviceUserProfile: a user as it is stored on the gate --------------------
// 0 id (48, zero-terminated), 48 u32 administrator flag (1/0), 52 u32 mode
// (0 card only; 191 fingerprint only, 127 card and fingerprint), 56 u32 zero,
// 60 u32 zero; fingerprint records go on: 64 u32 zero, 68 u32 2, 72..79 zero.
// A card-only record is 64 bytes, a fingerprint record 80.
struct DeviceUserProfile {
    std::string id;
    bool administrator = false;
    std::uint32_t mode = 0;          // 0 card only, kModeFingerprintOnly, kModeCardAndFingerprint

    static constexpr std::size_t kIdOffset = 0, kAdminOffset = 48, kModeOffset = 52,
        kFingerprintMarkOffset = 68;
    static constexpr std::uint32_t kFingerprintMark = 2;

    bool isFingerprint() const { return mode != 0; }
    std::size_t size() const { return isFingerprint() ? kFingerprintProfileSize : kCardProfileSize; }

    // Writes size() bytes.
    void encodeTo(std::uint8_t *p) const
    {
        std::memset(p, 0, size());
        putText(p + kIdOffset, kProfileIdSize, id);
        putU32(p + kAdminOffset, administrator ? 1 : 0);
        putU32(p + kModeOffset, mode);
        if (isFingerprint())
            putU32(p + kFingerprintMarkOffset, kFingerprintMark);
    }
    static DeviceUserProfile cardOnly(std::string_view id, bool administrator)
    {
        DeviceUserProfile u;
        u.id = std::string(id); u.administrator = administrator; u.mode = 0;
        return u;
    }
    static DeviceUserProfile fingerprint(std::string_view id, bool administrator, std::uint32_t mode)
    {
        DeviceUserProfile u;
        u.id = std::string(id); u.administrator = administrator; u.mode = mode;
        return u;
    }
    // Reads the first 64 bytes (card only) or all 80 (fingerprintRecord).
    static DeviceUserProfile decode(const std::uint8_t *p, bool fingerprintRecord)
    {
        DeviceUserProfile u;
        u.id = getText(p + kIdOffset, kProfileIdSize);
        u.administrator = getU32(p + kAdminOffset) != 0;
        u.mode = fingerprintRecord ? getU32(p + kModeOffset) : 0;
        return u;
    }
};

// --- records summary: u32 user profiles, u32 master (administrator) profiles
struct RecordsSummary {
    std::uint32_t userProfiles = 0;
    std::uint32_t masterProfiles = 0;

    std::array<std::uint8_t, kRecordsSummarySize> encode() const
    {
        std::array<std::uint8_t, kRecordsSummarySize> a{};
        putU32(a.data(), userProfiles);
        putU32(a.data() + 4, masterProfiles);
        return a;
    }
    static RecordsSummary decode(const std::uint8_t *p) { return { getU32(p), getU32(p + 4) }; }
};

} // namespace zq::gate
