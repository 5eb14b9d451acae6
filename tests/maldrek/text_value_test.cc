#include "maldrek/text_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "frame/run_time_error.h"
#include "frame/text.h"
#include "tests/support/printable.h"

namespace maldrek {
namespace {

struct ValueCase {
  std::string text;
  double value;  // when error is 0
  int error;
};

// The test's name: a long text by its ends and its length, so that texts
// alike in their first characters still name different tests.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
  using test_support::Printable;
  if (c.text.size() <= 40) return out << '"' << Printable(c.text) << '"';
  return out << '"' << Printable(c.text.substr(0, 16)) << "..."
             << Printable(c.text.substr(c.text.size() - 16)) << "\" ("
             << c.text.size()
             << " characters)";
}

ValueCase Is(std::string text, double value) {
  return ValueCase{std::move(text), value, 0};
}
ValueCase Raises(std::string text, int error) {
  return ValueCase{std::move(text), 0, error};
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

class TextValueReads : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TextValueReads, ValueOrError) {
  const ValueCase& c = GetParam();
  frame::TextPool pool;
  const frame::Text text(pool, c.text);
  int error = 0;
  double value = 0;
  try {
    value = TextValue(text);
  } catch (const frame::RuntimeError& e) {
    error = e.number();
  }
  ASSERT_EQ(error, c.error);
  if (error != 0) return;
  EXPECT_EQ(value, c.value);
  // Bit for bit, so that a negative zero shows.
  EXPECT_EQ(std::signbit(value), std::signbit(c.value));
}

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kSmallest = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Decimal, TextValueReads,
    ::testing::Values(
        Is("1995", 1995), Is(" 1 995", 1995), Is("\t1\r\n9 9\t5", 1995),
        Is("+1995", 1995), Is("-1995", -1995), Is("- 1995", -1995),
        Is("001995", 1995), Is("1995.5", 1995.5), Is(".5", 0.5),
        Is("1995.5.5", 1995.5), Is("1995abc", 1995), Is("1995 2000", 19952000),
        Is(std::string("19\0"
                       "95",
                       5),
           19),
        Is("abc", 0), Is("", 0), Is("   ", 0), Is(".", 0), Is("-", 0),
        Is("+", 0), Is("--5", 0), Is("+-5", 0), Is("-0", 0), Is("-0.000", 0),
        Is("0", 0), Is("1995-12", 1995), Is("1,995", 1),
        // Only E and D are exponent letters: any other letter ends the
        // number, and what follows it is not read, not even a type mark.
        Is("1995X1", 1995), Is("1995A1", 1995), Is("1995F2", 1995),
        Is("1995H1", 1995), Is("1995 X1", 1995), Is("1995.5Q3", 1995.5),
        Is("12A%", 12), Is("12A&", 12), Is("1.5X%", 1.5), Is("70000A%", 70000),
        Is("12X#", 12)));

INSTANTIATE_TEST_SUITE_P(
    Exponent, TextValueReads,
    ::testing::Values(Is("1E3", 1000), Is("1e3", 1000), Is("1D3", 1000),
                      Is("1d-2", 0.01), Is("1E+2", 100), Is("2.5E-3", 0.0025),
                      Is("1e", 1), Is("1E-", 1), Is("1Ex", 1), Is("1E 3", 1000),
                      Is("1 E - 3", 0.001), Is("1E3.5", 1000),
                      Is("1E3E4", 1000), Is("E5", 0), Is("0E400", 0),
                      Is("-0E5", 0)));

INSTANTIATE_TEST_SUITE_P(
    Range, TextValueReads,
    ::testing::Values(
        Raises("1E400", 6), Raises("-1E400", 6), Raises("1.8E308", 6),
        Raises("1E32768", 6),
        // The exponent is held at 32767, never wrapped round to negative.
        Raises("1E40000", 6), Raises("1E99999999999999999999", 6),
        Is("1.7976931348623157E308", kMax),
        Is("-1.7976931348623157E308", -kMax), Is("1E-400", 0), Is("-1E-400", 0),
        Is("1E-40000", 0), Is("1E-324", 0), Is("3E-324", kSmallest),
        Is("4.9406564584124654E-324", kSmallest), Is("1E-310", 1E-310),
        Is("2.2250738585072011E-308", 2.2250738585072011E-308)));

INSTANTIATE_TEST_SUITE_P(
    Rounding, TextValueReads,
    ::testing::Values(
        Is("0.1", 0.1), Is("1E23", 1E23), Is("8.589973e9", 8.589973e9),
        Is("9007199254740993", 9007199254740992.0),
        Is("123456789012345678", 123456789012345678.0),
        // 1000000000000000320 lies halfway between two doubles and rounds
        // down to even; the full 19 digits would round up. Only 18 count.
        Is("1000000000000000321", 1000000000000000256.0),
        Is("00000000001000000000000000321", 1000000000000000256.0),
        Is("1000000000000000321.9", 1000000000000000256.0),
        // The same halfway case with the dropped digit after the point.
        Is("100000000000000008.1", 100000000000000000.0),
        Is("12345678901234567890123", 1.23456789012345678E22),
        Is("0.000000000000000000001234", 1.234E-21)));

INSTANTIATE_TEST_SUITE_P(
    Window, TextValueReads,
    ::testing::Values(
        Is(Repeat('1', 300), 1.11111111111111111E254),
        Is(Repeat(' ', 300) + Repeat('1', 300), 1.11111111111111111E254),
        // The 256th character is not examined, not even as a type mark.
        Is(Repeat('0', 254) + "12", 1), Is(Repeat('0', 254) + "1.5%", 1),
        Is(Repeat('0', 252) + "12%", 12), Raises(Repeat('0', 251) + "1.5%", 13),
        Is("&H" + Repeat('0', 254) + "1F", 1),
        Is("&" + Repeat('0', 254) + "17", 1)));

INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, TextValueReads,
    ::testing::Values(Is("&H7CB", 1995), Is("&h7cb", 1995), Is("  &H7CB", 1995),
                      Is("&HFFFF", -1), Is("&H8000", -32768),
                      Is("&H7FFF", 32767), Is("&H10000", 65536),
                      Is("&HFFFFFFFF", -1), Is("&H80000000", -2147483648.0),
                      Is("&H0000000000FFFF", -1), Is("&HFFFF&", 65535),
                      Is("&H7CB&", 1995), Is("&HFFFFFFFF&", -1),
                      Raises("&H100000000", 6), Is("&O3713", 1995),
                      Is("&o3713", 1995), Is("&3713", 1995), Is("&O177777", -1),
                      Is("&O200000", 65536), Is("&38", 3), Is("&", 0),
                      Is("&H", 0), Is("&HG", 0), Is("&O8", 0), Is("&H 7CB", 0),
                      Is("& H7CB", 0), Is("&H7CBG", 1995), Is("-&H7CB", 0)));

INSTANTIATE_TEST_SUITE_P(
    TypeMark, TextValueReads,
    ::testing::Values(
        Is("1995%", 1995), Is("1 995%", 1995), Is("32767%", 32767),
        Is("-32768%", -32768), Raises("32768%", 13), Raises("-32769%", 13),
        Raises("70000%", 13), Raises("1995.5%", 13), Raises("1995.%", 13),
        Raises("1E3%", 13), Raises("1E%", 13), Is("1995&", 1995),
        Is("2147483647&", 2147483647.0), Is("-2147483648&", -2147483648.0),
        Raises("2147483648&", 13), Raises("1.5&", 13), Raises("1E3&", 13),
        Is("1995#", 1995), Is("1995!", 1995), Is("1995.5#", 1995.5),
        Is("1E3!", 1000), Is("1995$", 1995), Is("1995 %", 1995),
        Raises("70000 %", 13), Is("%", 0), Is("abc%", 0), Is("-%", 0),
        Is("&HFFFF%", -1), Raises("&H10000%", 13), Is("&H7CB#", 1995),
        Raises("1E400%", 6)));

TEST(TextValue, ErrorsNameTheCallersLine) {
  frame::TextPool pool;
  const frame::Text text(pool, "1995.5%");
  const int line = __LINE__ + 2;
  try {
    TextValue(text);
    FAIL() << "no error";
  } catch (const frame::RuntimeError& e) {
    EXPECT_EQ(e.number(), 13);
    EXPECT_EQ(e.where().line(), static_cast<unsigned>(line));
    EXPECT_TRUE(std::string_view(e.where().file_name())
                    .ends_with("text_value_test.cc"));
  }
}

TEST(TextValue, LeavesItsTextAlone) {
  frame::TextPool pool;
  const frame::Text text(pool, " 1 995.5E1");
  EXPECT_EQ(TextValue(text), 19955);
  EXPECT_EQ(text, " 1 995.5E1");
}

}  // namespace
}  // namespace maldrek
