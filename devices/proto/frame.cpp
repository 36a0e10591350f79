/*
 * Turns frames into bytes and back, and maps operations to their names and wire numbers.
 * encodeFrame lays out header, payload and checksum. On the receiving side bytes go into
 * FrameReader through feed, and next is called until it reports NeedMore; what is left over stays
 * buffered, so frames may arrive in pieces or several at once.
 */
#include "devices/proto/frame.h"

#include "devices/proto/gatelayouts.h"

#include <algorithm>
#include <array>

namespace zq::gate {

namespace {
struct OpEntry {
    Op op;
    const char *name;
};
// The one list behind opName, opFromName and opFromNumber: an operation left out here has no name
// and counts as an unknown number.
constexpr OpEntry kOps[] = {
    { Op::Poll, "poll" },
    { Op::SetIdStringFormat, "idformat" },
    { Op::ConfigureEeprom, "eeprom" },
    { Op::SetTime, "settime" },
    { Op::ReadProperties, "readprops" },
    { Op::SetProperties, "setprops" },
    { Op::SetLogStartDate, "startdate" },
    { Op::UploadLogRecord, "upload" },
    { Op::QuerySummary, "summary" },
    { Op::GetMasterId, "masterid" },
    { Op::GetUserId, "userid" },
    { Op::QueryExistence, "exists" },
    { Op::DeleteProfile, "delete" },
    { Op::DeleteUnassigned, "deleteunassigned" },
    { Op::DownloadCard, "downloadcard" },
    { Op::DownloadFingerprint, "downloadfinger" },
};

// Each entry is one byte put through eight shift steps: 128 is shifted down to 1 in seven, and the
// eighth turns it into 0xEDB88320.
std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
} // namespace

const char *opName(Op op)
{
    for (const OpEntry &e : kOps)
        if (e.op == op)
            return e.name;
    return "";
}

bool opFromName(std::string_view name, Op &op)
{
    for (const OpEntry &e : kOps)
        if (name == e.name) {
            op = e.op;
            return true;
        }
    return false;
}

bool opFromNumber(std::uint16_t number, Op &op)
{
    for (const OpEntry &e : kOps)
        if (std::uint16_t(e.op) == number) {
            op = e.op;
            return true;
        }
    return false;
}

// Inverting at both ends lets an input be summed in pieces: pass the result for the first part as
// crc with the second.
std::uint32_t crc32(const std::uint8_t *data, std::size_t size, std::uint32_t crc)
{
    static const auto table = makeCrcTable();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<std::uint8_t> encodeFrame(const Frame &f)
{
    // A longer payload is cut here and the length field carries the cut size, since a reader
    // refuses greater lengths.
    const std::size_t n = std::min(f.payload.size(), kMaxPayload);
    // The zero fill also covers the three reserved header bytes. An empty payload gives 24 + 0 + 4
    // = 28 bytes.
    std::vector<std::uint8_t> out(kFrameHeaderSize + n + kFrameTrailerSize, 0);
    std::uint8_t *p = out.data();
    p[0] = 'Z'; p[1] = 'Q'; p[2] = kProtocolVersion; p[3] = std::uint8_t(f.kind);
    putU32(p + 4, std::uint32_t(n));
    putU32(p + 8, f.seq);
    putU32(p + 12, f.ack);
    putU16(p + 16, f.op);
    putU16(p + 18, f.status);
    p[20] = f.unit;
    std::copy_n(f.payload.begin(), n, p + kFrameHeaderSize);
    putU32(p + kFrameHeaderSize + n, crc32(p, kFrameHeaderSize + n));
    return out;
}

void FrameReader::feed(const std::uint8_t *data, std::size_t size)
{
    buffer_.insert(buffer_.end(), data, data + size);
}

FrameReader::Result FrameReader::next(Frame &out)
{
    bool skipped = false;
    for (;;) {
        // Drop bytes up to a possible start of a frame.
        std::size_t start = 0;
        // A lone Z at the very end is kept, because its Q may come with the next feed.
        while (start < buffer_.size()
               && !(buffer_[start] == 'Z' && (start + 1 == buffer_.size() || buffer_[start + 1] == 'Q')))
            ++start;
        if (start > 0) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start));
            skipped = true;
        }
        // Noise is reported even when no full header follows; the next call starts with skipped
        // false and then answers NeedMore.
        if (buffer_.size() < kFrameHeaderSize)
            return skipped ? Result::Garbage : Result::NeedMore;
        const std::uint8_t *p = buffer_.data();
        const std::uint32_t length = getU32(p + 4);
        // The length is checked before it is used, otherwise a damaged header could make the
        // reader wait for gigabytes that never come.
        const bool headerOk = p[2] == kProtocolVersion && p[3] >= std::uint8_t(Kind::Hello)
            && p[3] <= std::uint8_t(Kind::Open) && length <= kMaxPayload;
        if (headerOk) {
            const std::size_t total = kFrameHeaderSize + length + kFrameTrailerSize;
            if (buffer_.size() < total)
                return skipped ? Result::Garbage : Result::NeedMore;
            // A wrong checksum drops one byte and not the claimed length, so a real frame that
            // began inside the damaged one is still found.
            if (crc32(p, kFrameHeaderSize + length) == getU32(p + kFrameHeaderSize + length)) {
                if (skipped)
                    return Result::Garbage;   // report the noise first; the frame stays buffered
                out.kind = Kind(p[3]);
                out.seq = getU32(p + 8);
                out.ack = getU32(p + 12);
                out.op = getU16(p + 16);
                out.status = getU16(p + 18);
                out.unit = p[20];
                out.payload.assign(p + kFrameHeaderSize, p + kFrameHeaderSize + length);
                buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(total));
                return Result::Frame;
            }
        }
        // Not a frame after all: skip its first byte and look again.
        buffer_.erase(buffer_.begin());
        skipped = true;
    }
}

} // namespace zq::gate
