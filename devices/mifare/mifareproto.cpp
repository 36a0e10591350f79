/*
 * Builds and recognises the two fixed-size frames of the card reader line. The encode functions
 * lay out the bytes and add an XOR check byte at the end; the take functions hand a start byte, a
 * size and an extra test to one shared scanner, which cuts the first matching frame out of the
 * caller's buffer. Nothing is remembered here: bytes that are not yet a frame wait in that buffer,
 * so a caller appends new input to the same one and takes again until nothing comes back.
 */
#include "devices/mifare/mifareproto.h"

namespace zq::mifare {
namespace {

std::uint8_t check(const std::uint8_t *p, std::size_t n)
{
    std::uint8_t c = 0;
    for (std::size_t i = 0; i < n; ++i)
        c ^= p[i];
    return c;
}

// Finds the first complete frame that starts with `start`, is `size` bytes long
// and passes `valid`; drops what lies in front of it.
template<typename Valid>
bool takeFrame(std::vector<std::uint8_t> &buffer, std::uint8_t start, std::size_t size, Valid valid,
               std::vector<std::uint8_t> &frame, std::size_t *dropped)
{
    std::size_t i = 0;
    for (; i < buffer.size(); ++i) {
        if (buffer[i] != start)
            continue;
        // A later start byte would have even fewer bytes behind it, so the search can end here
        // with the candidate kept at the front.
        if (buffer.size() - i < size)
            break; // maybe the start of a frame still arriving
        const std::uint8_t *p = buffer.data() + i;
        // A candidate that fails loses only its start byte: the scan goes on one byte further, so
        // a real frame beginning inside a false one is still found.
        if (check(p, size - 1) == p[size - 1] && valid(p)) {
            frame.assign(p, p + size);
            if (dropped)
                *dropped += i;
            buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(i + size));
            return true;
        }
    }
    if (dropped)
        *dropped += i;
    buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(i));
    return false;
}

} // namespace

std::vector<std::uint8_t> encodeRequest(std::uint8_t sequence)
{
    std::vector<std::uint8_t> f{kRequestStart, kCommandRead, sequence, 0};
    // For sequence 1: A5 ^ 52 = F7, F7 ^ 01 = F6, so the frame is A5 52 01 F6.
    f[3] = check(f.data(), 3);
    return f;
}

std::vector<std::uint8_t> encodeAnswer(const Answer &a)
{
    std::vector<std::uint8_t> f{kAnswerStart,
                                a.sequence,
                                a.status,
                                std::uint8_t(a.serial >> 24),
                                std::uint8_t(a.serial >> 16),
                                std::uint8_t(a.serial >> 8),
                                std::uint8_t(a.serial),
                                0};
    f[7] = check(f.data(), 7);
    return f;
}

std::optional<std::uint8_t> takeRequest(std::vector<std::uint8_t> &buffer, std::size_t *dropped)
{
    std::vector<std::uint8_t> f;
    if (!takeFrame(buffer, kRequestStart, kRequestSize, [](const std::uint8_t *p) { return p[1] == kCommandRead; },
                   f, dropped))
        return std::nullopt;
    return f[2];
}

std::optional<Answer> takeAnswer(std::vector<std::uint8_t> &buffer, std::size_t *dropped)
{
    std::vector<std::uint8_t> f;
    if (!takeFrame(buffer, kAnswerStart, kAnswerSize, [](const std::uint8_t *) { return true; }, f, dropped))
        return std::nullopt;
    return Answer{f[1], f[2],
                  (std::uint32_t(f[3]) << 24) | (std::uint32_t(f[4]) << 16) | (std::uint32_t(f[5]) << 8) | f[6]};
}

} // namespace zq::mifare
