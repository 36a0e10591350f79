#pragma once
// The wire protocol between our Mifare reader driver and a desktop reader (the
// simulator speaks it too). One request, one answer, at any serial speed:
//
//   request  A5 52 SS CC               52 'R' = read the card on the reader
//   answer   5A SS ST B3 B2 B1 B0 CC   SS the request's sequence number,
//                                      ST status (0 card read, 1 no card,
//                                      other: the read failed), B3..B0 the
//                                      card serial, most significant first
//
// CC is the XOR of the bytes before it. The sequence number lets the driver
// drop a late answer to an earlier request; bytes that form no answer are
// skipped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zq::mifare {

inline constexpr std::uint8_t kRequestStart = 0xA5;
inline constexpr std::uint8_t kCommandRead = 0x52;
inline constexpr std::uint8_t kAnswerStart = 0x5A;
inline constexpr std::size_t kRequestSize = 4;
inline constexpr std::size_t kAnswerSize = 8;

inline constexpr std::uint8_t kStatusCard = 0;
inline constexpr std::uint8_t kStatusNoCard = 1;

struct Answer
{
    std::uint8_t sequence = 0;
    std::uint8_t status = 0;
    std::uint32_t serial = 0;
};

std::vector<std::uint8_t> encodeRequest(std::uint8_t sequence);
std::vector<std::uint8_t> encodeAnswer(const Answer &answer);

// Takes the first well-formed frame of its kind out of `buffer`: bytes in
// front of it (noise, broken frames) are dropped; an incomplete frame at the
// end stays for more bytes to arrive. Empty when none is complete yet.
// `dropped` (optional) counts the bytes thrown away.
std::optional<std::uint8_t> takeRequest(std::vector<std::uint8_t> &buffer, std::size_t *dropped = nullptr);
std::optional<Answer> takeAnswer(std::vector<std::uint8_t> &buffer, std::size_t *dropped = nullptr);

} // namespace zq::mifare
