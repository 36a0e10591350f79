// Frames of the gate protocol, shared by the libraries, the simulator and the
// test peers.
//
// A frame, numbers little-endian:
//   0  'Z' 'Q'      magic
//   2  u8  version  (1)
//   3  u8  kind     (Kind)
//   4  u32 length of the payload (at most kMaxPayload)
//   8  u32 seq      request number; a reply repeats the number of its request
//  12  u32 ack      requests and goodbye: number of the last reply the caller took
//  16  u16 op       (Op)
//  18  u16 status   replies: 0 or a code of gatecodes.h
//  20  u8  unit     the gate's unit number (replies, greeting); the caller's in requests
//  21  3 bytes zero
//  24  payload
//  24+length  u32 CRC-32 of everything before it
//
// Conversation: on TCP the gate speaks first (Hello, or Busy when another
// caller holds it, then it closes); on a serial line the caller sends Open and
// the gate answers Hello. Then Request/Reply pairs, and Goodbye from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zq::gate {

constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::size_t kFrameTrailerSize = 4;
constexpr std::size_t kMaxPayload = 4096;
constexpr std::uint8_t kProtocolVersion = 1;

enum class Kind : std::uint8_t { Hello = 1, Busy = 2, Request = 3, Reply = 4, Goodbye = 5, Open = 6 };

// Operations, by their number on the wire; the journal and fault names are in
// opName(). Numbers are fixed: a number no longer offered is never reused.
enum class Op : std::uint16_t {
    None = 0,
    Poll = 1,
    SetIdStringFormat = 2,
    ConfigureEeprom = 3,
    SetTime = 5,
    ReadProperties = 7,
    SetProperties = 8,
    SetLogStartDate = 9,
    UploadLogRecord = 10,
    QuerySummary = 13,
    GetMasterId = 15,
    GetUserId = 16,
    QueryExistence = 17,
    DeleteProfile = 18,
    DeleteUnassigned = 20,
    DownloadCard = 21,
    DownloadFingerprint = 22,
    // 23 is retired (a profile read-back no caller needs).
};

const char *opName(Op op);                        // "poll", "eeprom" ...; "" for None/unknown
bool opFromName(std::string_view name, Op &op);
bool opFromNumber(std::uint16_t number, Op &op);  // false for None and unknown numbers

struct Frame {
    Kind kind = Kind::Request;
    std::uint8_t unit = 0;
    std::uint32_t seq = 0;
    std::uint32_t ack = 0;
    std::uint16_t op = 0;
    std::uint16_t status = 0;
    std::vector<std::uint8_t> payload;
};

std::uint32_t crc32(const std::uint8_t *data, std::size_t size, std::uint32_t crc = 0);
std::vector<std::uint8_t> encodeFrame(const Frame &frame);

// Cuts frames out of a byte stream.
class FrameReader {
public:
    enum class Result { NeedMore, Frame, Garbage };

    void feed(const std::uint8_t *data, std::size_t size);
    // Frame: `out` holds the next frame. Garbage: bytes that are no frame were
    // skipped up to the next possible start (a TCP caller gives up; a serial
    // caller reads on, the line may carry noise).
    Result next(Frame &out);
    void clear() { buffer_.clear(); }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::vector<std::uint8_t> buffer_;
};

} // namespace zq::gate
