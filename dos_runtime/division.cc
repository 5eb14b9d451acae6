// 64-bit division with 32-bit operations alone (numbers.h): shift and
// subtract, one quotient bit at a time.
#include <cstdint>

#include "dos_runtime/numbers.h"

namespace dos_runtime {

std::uint64_t DivideUnsigned(std::uint64_t a, std::uint64_t b,
                             std::uint64_t* remainder) {
  if (b == 0) {
    if (remainder) *remainder = a;
    return ~std::uint64_t{0};
  }
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // The bit shifted out of the top makes the rest at least b.
    bool carry = (rest >> 63) != 0;
    rest = rest << 1 | (a >> bit & 1);
    if (carry || rest >= b) {
      rest -= b;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  if (remainder) *remainder = rest;
  return quotient;
}

}  // namespace dos_runtime
