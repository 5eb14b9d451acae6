// The DOS build's runtime arithmetic held against the host's library: its
// decimal reading against strtod, its 64-bit division against the
// compiler's, over numbers of every size.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "dos_runtime/numbers.h"

namespace dos_testing {
namespace {

void ExpectSameReading(const std::string& text) {
  errno = 0;
  char* host_end = nullptr;
  double host = std::strtod(text.c_str(), &host_end);
  bool host_overflow = errno == ERANGE && std::isinf(host);
  const char* end = nullptr;
  bool range_error = false;
  double ours = dos_runtime::ParseDecimal(text.c_str(), &end, &range_error);
  EXPECT_EQ(std::memcmp(&host, &ours, sizeof host), 0)
      << text << ": " << host << " against " << ours;
  EXPECT_EQ(host_overflow, range_error && std::isinf(ours)) << text;
  EXPECT_EQ(end, host_end) << text;
}

TEST(DosRuntimeDecimal, TheEdgesOfTheDouble) {
  for (const char* text :
       {"0", "1995", "-1995", "+01995", "1995.5", "0.1", "1e400", "1e-400",
        "2.2250738585072011e-308", "2.2250738585072014e-308",
        "4.9406564584124654e-324", "2.4703282292062328e-324",
        "2.4703282292062327e-324", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308",
        "9007199254740993", "9007199254740992.5", "123456789012345678e-5",
        "1E", "1e+", "5e-1", "12x", ".5", "-.5e1", "00000000000000000001"}) {
    ExpectSameReading(text);
  }
}

TEST(DosRuntimeDecimal, EighteenDigitsAndAnyExponent) {
  std::mt19937_64 random(1995);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t digits = random() % 1000000000000000000ull;
    digits >>= random() % 60;
    int exponent = static_cast<int>(random() % 700) - 360;
    ExpectSameReading(std::to_string(digits) + "e" + std::to_string(exponent));
  }
}

TEST(DosRuntimeDivision, AgreesWithTheCompilersDivision) {
  std::mt19937_64 random(386);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t a = random() >> (random() % 64);
    std::uint64_t b = random() >> (random() % 64);
    if (i % 7 == 0) b |= std::uint64_t{1} << 63;
    if (b == 0) b = 1;
    std::uint64_t remainder = 0;
    EXPECT_EQ(dos_runtime::DivideUnsigned(a, b, &remainder), a / b) << a << " / " << b;
    EXPECT_EQ(remainder, a % b) << a << " % " << b;
  }
  std::uint64_t remainder = 0;
  EXPECT_EQ(dos_runtime::DivideUnsigned(5, 0, &remainder), ~std::uint64_t{0});
  EXPECT_EQ(remainder, 5u);
}

}  // namespace
}  // namespace dos_testing
