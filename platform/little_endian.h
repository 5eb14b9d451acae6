// Numbers kept low byte first, as ZIP archives, DOS records and the search
// states of the services hold them: one reader and one writer for all.
#ifndef PLATFORM_LITTLE_ENDIAN_H_
#define PLATFORM_LITTLE_ENDIAN_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// The `count` bytes at `at` (at most 8) as a number.
constexpr std::uint64_t ReadLittleEndian(const std::uint8_t* at,
                                         std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = count; i > 0; --i) value = (value << 8) | at[i - 1];
  return value;
}

// The low `count` bytes of `value` (at most 8) into `at`.
constexpr void WriteLittleEndian(std::uint8_t* at, std::size_t count,
                                 std::uint64_t value) {
  for (std::size_t i = 0; i < count; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace platform

#endif  // PLATFORM_LITTLE_ENDIAN_H_
