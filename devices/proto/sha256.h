// SHA-256, for the template digests the simulator reports (tests compare them
// with the digest of the bytes they sent). Not used for security.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zq::gate {
std::array<std::uint8_t, 32> sha256(const std::uint8_t *data, std::size_t size);
std::string sha256Hex(const std::uint8_t *data, std::size_t size);
} // namespace zq::gate
