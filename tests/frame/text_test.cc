// The text operations and the text pool.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>

#include "frame/run_time_error.h"
#include "frame/text.h"

namespace frame {
namespace {

struct TextCase {
  const char* name;
  std::function<Text(TextPool&)> operation;
  std::string expected;  // ignored when an error is expected
  int error = 0;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class TextOperationTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextOperationTest, GivesItsResultOrRaises) {
  TextPool pool;
  const TextCase& c = GetParam();
  if (c.error != 0) {
    try {
      c.operation(pool);
      FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error);
    }
    return;
  }
  EXPECT_EQ(c.operation(pool).str(), c.expected);
}

Text T(TextPool& pool, std::string_view s) { return Text(pool, s); }

INSTANTIATE_TEST_SUITE_P(
    Operations, TextOperationTest,
    ::testing::Values(
        TextCase{"LeftZero", [](TextPool& p) { return TextLeft(T(p, "ABC"), 0); }, ""},
        TextCase{"LeftAll", [](TextPool& p) { return TextLeft(T(p, "ABC"), 9); }, "ABC"},
        TextCase{"LeftNegative", [](TextPool& p) { return TextLeft(T(p, "ABC"), -1); }, "", 5},
        TextCase{"RightTwo", [](TextPool& p) { return TextRight(T(p, "ABC"), 2); }, "BC"},
        TextCase{"RightAll", [](TextPool& p) { return TextRight(T(p, "ABC"), 3); }, "ABC"},
        TextCase{"RightNegative", [](TextPool& p) { return TextRight(T(p, "ABC"), -1); }, "", 5},
        TextCase{"MidInside", [](TextPool& p) { return TextMid(T(p, "ABCDEF"), 2, 3); }, "BCD"},
        TextCase{"MidStopsAtEnd", [](TextPool& p) { return TextMid(T(p, "ABCDEF"), 5, 9); }, "EF"},
        TextCase{"MidBeyondEnd", [](TextPool& p) { return TextMid(T(p, "ABC"), 62, 12); }, ""},
        TextCase{"MidZeroStartOnEmpty", [](TextPool& p) { return TextMid(T(p, ""), 0, 1); }, "", 5},
        TextCase{"MidNegativeCount", [](TextPool& p) { return TextMid(T(p, "ABC"), 1, -1); }, "", 5},
        TextCase{"MidCountBeforeStart", [](TextPool& p) { return TextMid(T(p, "ABC"), 0, 0); }, "", 5},
        TextCase{"UpperKeepsHighBytes", [](TextPool& p) { return TextUpper(T(p, "az\x81\xe1{")); }, "AZ\x81\xe1{"},
        TextCase{"Spaces", [](TextPool& p) { return TextSpaces(p, 3); }, "   "},
        TextCase{"SpacesNegative", [](TextPool& p) { return TextSpaces(p, -1); }, "", 5},
        TextCase{"ConcatenationTooLong",
                 [](TextPool& p) {
                   Text a = TextSpaces(p, 20000);
                   return a + TextSpaces(p, 12768);
                 },
                 "", 5},
        TextCase{"PoolExhausted",
                 [](TextPool& p) {
                   Text a = TextSpaces(p, 30000);
                   Text b = TextSpaces(p, 15000);
                   return a + "X" + b.view();
                 },
                 "", 14}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct FindCase {
  std::string text, pattern;
  int expected;
};

TEST(TextFindTest, FindsTheFirstOccurrence) {
  TextPool pool;
  for (const FindCase& c : {FindCase{"DATA.TXT", "A.TXT", 4},
                            FindCase{"", "", 0}, FindCase{"ABC", "", 1},
                            FindCase{"AB", "ABC", 0}, FindCase{"abc", "B", 0},
                            FindCase{"ABAB", "B", 2}}) {
    EXPECT_EQ(TextFind(Text(pool, c.text), c.pattern), c.expected)
        << c.text << " / " << c.pattern;
  }
}

TEST(TextPoolTest, CopiesTakeRoomAndReleasedTextsGiveItBack) {
  TextPool pool(150);
  {
    Text a(pool, std::string(60, 'x'));
    Text b = a;  // a copy has storage of its own
    EXPECT_EQ(pool.used(), 120u);
    try {
      Text c = b;
      FAIL() << "a third copy does not fit";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), error::kOutOfStringSpace);
    }
  }
  EXPECT_EQ(pool.used(), 0u);
}

// A failure that leaves by a jump skips the destructors of the frames it
// leaves; the leaving hook releases the texts that lay in them, and only
// those, as the destructors would have.
TEST(TextPoolTest, TextsOfLeftFramesAreReleasedAndNoOthers) {
  TextPool pool(200);
  Text kept(pool, "kept");
  // Two texts in frames that a jump leaves, above the deepest address.
  alignas(Text) unsigned char frames[3 * sizeof(Text)];
  new (frames + sizeof(Text)) Text(pool, std::string(50, 'a'));
  new (frames + 2 * sizeof(Text)) Text(pool, std::string(60, 'b'));
  Text after(pool, "after");
  EXPECT_EQ(pool.used(), 119u);
  ReleaseAbandonedTexts(frames, frames + sizeof frames);
  EXPECT_EQ(pool.used(), 9u);
  EXPECT_EQ(kept.view(), "kept");
  EXPECT_EQ(after.view(), "after");
  // The room is there again, and the pool's own texts still go as usual.
  Text more(pool, std::string(150, 'c'));
  EXPECT_EQ(pool.used(), 159u);
}

}  // namespace
}  // namespace frame
