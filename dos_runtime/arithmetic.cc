// The helpers that 386 code calls for 64-bit division, over DivideUnsigned
// (numbers.h).
#include <cstdint>

#include "dos_runtime/numbers.h"

namespace {

std::uint64_t Magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace


using dos_runtime::DivideUnsigned;

extern "C" {

std::uint64_t __udivmoddi4(std::uint64_t a, std::uint64_t b,
                           std::uint64_t* remainder) {
  return DivideUnsigned(a, b, remainder);
}

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) {
  return DivideUnsigned(a, b, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) {
  std::uint64_t rest;
  DivideUnsigned(a, b, &rest);
  return rest;
}

std::int64_t __divdi3(std::int64_t a, std::int64_t b) {
  std::uint64_t q = DivideUnsigned(Magnitude(a), Magnitude(b), nullptr);
  return static_cast<std::int64_t>((a < 0) != (b < 0) ? 0 - q : q);
}

std::int64_t __moddi3(std::int64_t a, std::int64_t b) {
  std::uint64_t rest;
  DivideUnsigned(Magnitude(a), Magnitude(b), &rest);
  return static_cast<std::int64_t>(a < 0 ? 0 - rest : rest);
}

}  // extern "C"
