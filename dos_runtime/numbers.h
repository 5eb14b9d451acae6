// The arithmetic of the DOS build's runtime that needs no DOS: the decimal
// reading behind strtod and the 64-bit division behind the compiler's
// helpers (runtime.h), apart so that a host test can hold them against its
// own library.
#ifndef DOS_RUNTIME_NUMBERS_H_
#define DOS_RUNTIME_NUMBERS_H_

#include <cstdint>

namespace dos_runtime {

// strtod's reading: an optional sign, digits with an optional point and an
// optional exponent; the double nearest to it, ties to even, the first 19
// significant digits counting. Beyond the largest double HUGE_VAL and
// *range_error, below the smallest subnormal 0 and *range_error. `end`, when
// not null, receives where the number ends (the start when there is none).
double ParseDecimal(const char* text, const char** end, bool* range_error);

// a / b and a % b (into *remainder when not null); b = 0 gives an all-ones
// quotient and a as the remainder.
std::uint64_t DivideUnsigned(std::uint64_t a, std::uint64_t b,
                             std::uint64_t* remainder);

}  // namespace dos_runtime

#endif  // DOS_RUNTIME_NUMBERS_H_
