#include "maldrek/parsdlim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/run_time_error.h"
#include "frame/text.h"
#include "maldrek/field_array.h"

namespace maldrek {
namespace {

using Fields = std::vector<std::string>;

template <class Action>
int ErrorOf(Action&& action) {
  try {
    action();
  } catch (const frame::RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// The error that `action` raises, with the source file it names.
template <class Action>
std::string FileOfError(Action&& action) {
  try {
    action();
  } catch (const frame::RuntimeError& e) {
    return e.where().file_name();
  }
  return "";
}

// "F0,F1,...": `n` fields numbered from 0, split by `separator`.
std::string NumberedFields(int n, char separator) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += separator;
    out += "F" + std::to_string(i);
  }
  return out;
}

// --- ParseDelimited ------------------------------------------------------

struct ParseCase {
  std::string text;
  std::string delimiter;
  std::int16_t flags;
  Fields fields;  // elements 1 to count
  friend void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text + "|" + c.delimiter) << " "
        << c.flags;
  }
};

class ParseDelimitedSplits : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDelimitedSplits, IntoFieldsOneToCount) {
  const ParseCase& c = GetParam();
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(0, 5);
  fields.At(0) = frame::Text(pool, "OLD");
  const frame::Text text(pool, c.text);
  const frame::Text delimiter(pool, c.delimiter);
  std::int16_t count = -7;
  ParseDelimited(text, delimiter, fields, count, c.flags);

  ASSERT_EQ(count, static_cast<std::int16_t>(c.fields.size()));
  EXPECT_EQ(fields.LowerBound(), 0);
  EXPECT_EQ(fields.UpperBound(), count);
  EXPECT_EQ(fields.At(0), "");
  for (int i = 1; i <= count; ++i) {
    EXPECT_EQ(fields.At(i).view(), c.fields[static_cast<std::size_t>(i - 1)])
        << "field " << i;
  }
  EXPECT_EQ(text.view(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDelimitedSplits,
    ::testing::Values(
        ParseCase{"A B C", " ", 3, {"A", "B", "C"}},
        ParseCase{"AB  CD", " ", 3, {"AB", "", "CD"}},
        ParseCase{",A", ",", 3, {"", "A"}}, ParseCase{"A,", ",", 3, {"A", ""}},
        ParseCase{",,", ",", 3, {"", "", ""}}, ParseCase{" ", " ", 3, {"", ""}},
        ParseCase{"ABC", ",", 3, {"ABC"}},
        ParseCase{"  ABC\t ", ",", 3, {"ABC"}},
        ParseCase{"  ABC\t ", ",", 0, {"  ABC\t "}},
        ParseCase{" A , B ", ",", 1, {"A ", "B "}},
        ParseCase{" A , B ", ",", 2, {" A", " B"}},
        ParseCase{" A , B ", ",", 0, {" A ", " B "}},
        // A value with neither trim bit trims nothing.
        ParseCase{" A , B ", ",", 4, {" A ", " B "}},
        ParseCase{"\x01"
                  "A\x1F,\x20",
                  ",",
                  3,
                  {"A", ""}},
        ParseCase{"\x80"
                  "A\xFF,\xE9 ",
                  ",",
                  3,
                  {"\x80"
                   "A\xFF",
                   "\xE9"}},
        ParseCase{"ABC", "b", 3, {"ABC"}}, ParseCase{"AbC", "b", 3, {"A", "C"}},
        ParseCase{
            "C:\\OLD 1995 D:\\KEEP", " ", 3, {"C:\\OLD", "1995", "D:\\KEEP"}},
        ParseCase{"C:\\OLD 1995 D:\\KEEP ",
                  " ",
                  3,
                  {"C:\\OLD", "1995", "D:\\KEEP", ""}},
        ParseCase{
            std::string("A\0B", 3), std::string(1, '\0'), 3, {"A", "B"}}));

struct UntouchedCase {
  std::string text;
  std::string delimiter;
  friend void PrintTo(const UntouchedCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text + "|" + c.delimiter);
  }
};

class ParseDelimitedLeavesTheArray
    : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(ParseDelimitedLeavesTheArray, WithCountZero) {
  const UntouchedCase& c = GetParam();
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(0, 5);
  fields.At(2) = frame::Text(pool, "KEEP");
  std::int16_t count = 9;
  ParseDelimited(frame::Text(pool, c.text), frame::Text(pool, c.delimiter),
                 fields, count, 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fields.LowerBound(), 0);
  EXPECT_EQ(fields.UpperBound(), 5);
  for (int i = 0; i <= 5; ++i) {
    EXPECT_EQ(fields.At(i), i == 2 ? "KEEP" : "") << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseDelimitedLeavesTheArray,
                         ::testing::Values(UntouchedCase{"", " "},
                                           UntouchedCase{"", ""},
                                           UntouchedCase{"A B", ""},
                                           UntouchedCase{"A B", "  "},
                                           UntouchedCase{"A,B", ",B"}));

TEST(ParseDelimited, NeverDimensionedArrayStaysSoForAnEmptyText) {
  frame::TextPool pool;
  FieldArray fields(pool);
  std::int16_t count = 1;
  ParseDelimited(frame::Text(pool), frame::Text(pool, " "), fields, count, 3);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(fields.dimensioned());
}

TEST(ParseDelimited, ReadingBeyondTheCountRaisesNine) {
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(0, 5);
  std::int16_t count = 0;
  ParseDelimited(frame::Text(pool, "C:\\OLD 1995"), frame::Text(pool, " "),
                 fields, count, 3);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ErrorOf([&] { fields.At(0); }), 0);
  EXPECT_EQ(ErrorOf([&] { fields.At(1); }), 0);
  EXPECT_EQ(ErrorOf([&] { fields.At(2); }), 0);
  EXPECT_EQ(ErrorOf([&] { fields.At(3); }), 9);
}

TEST(ParseDelimited, MoreThan256FieldsKeepTheirOrder) {
  frame::TextPool pool;
  FieldArray fields(pool);
  std::int16_t count = 0;
  ParseDelimited(frame::Text(pool, NumberedFields(600, ',')),
                 frame::Text(pool, ","), fields, count, 3);
  ASSERT_EQ(count, 600);
  for (int i = 1; i <= 600; ++i) {
    ASSERT_EQ(fields.At(i).view(), "F" + std::to_string(i - 1)) << i;
  }
}

TEST(ParseDelimited, FreesItsCopyAndWorkText) {
  frame::TextPool pool;
  FieldArray fields(pool);
  const frame::Text text(pool, "  AB ,C  ,  ");
  const frame::Text delimiter(pool, ",");
  const std::size_t before = pool.used();
  std::int16_t count = 0;
  ParseDelimited(text, delimiter, fields, count, 3);
  ASSERT_EQ(count, 3);
  // What remains is the array: four descriptors and "AB" and "C".
  EXPECT_EQ(pool.used(), before + 4 * FieldArray::kDescriptorBytes + 3);
}

TEST(ParseDelimited, ACountBeyond32767RaisesOverflow) {
  frame::TextPool pool(1 << 20);
  FieldArray fields(pool);
  fields.Redimension(0, 1);
  std::int16_t count = 5;
  const frame::Text commas(pool, std::string(32767, ','));
  EXPECT_EQ(ErrorOf([&] {
              ParseDelimited(commas, frame::Text(pool, ","), fields, count, 3);
            }),
            6);
  EXPECT_EQ(count, 5);
}

// Errors raised while PARSDLIM works are placed in its own source, which is
// how the fatal report names the module.
struct RoomCase {
  std::size_t budget;
  std::string text;
  int error;
  friend void PrintTo(const RoomCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text) << " in " << c.budget;
  }
};

class ParseDelimitedWithoutRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(ParseDelimitedWithoutRoom, RaisesFromThisModule) {
  const RoomCase& c = GetParam();
  frame::TextPool pool(c.budget);
  FieldArray fields(pool);
  const frame::Text text(pool, c.text);
  const frame::Text delimiter(pool, ",");
  std::int16_t count = 0;
  const auto parse = [&] { ParseDelimited(text, delimiter, fields, count, 3); };
  EXPECT_EQ(ErrorOf(parse), c.error);
  EXPECT_TRUE(
      std::string_view(FileOfError(parse)).ends_with(kParsdlimSourceSuffix));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseDelimitedWithoutRoom,
    ::testing::Values(
        // No room for the private copy.
        RoomCase{5, "A,B", 14},
        // The copy fits, the array of 22 descriptors does not.
        RoomCase{64, std::string(20, ','), 7},
        // Array and copy fit; the fields' texts do not.
        RoomCase{36, "ABCD,EFGHI", 14}));

// --- StripChars ------------------------------------------------------------

struct StripCase {
  std::string text;
  std::string set;
  std::int16_t new_length;
  std::string kept;
  friend void PrintTo(const StripCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text + "|" + c.set);
  }
};

class StripCharsCompacts : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripCharsCompacts, InPlace) {
  const StripCase& c = GetParam();
  frame::TextPool pool;
  frame::Text text(pool, c.text);
  std::int16_t new_length = -5;
  StripChars(text, frame::Text(pool, c.set), new_length);
  EXPECT_EQ(new_length, c.new_length);
  EXPECT_EQ(text.length(), static_cast<std::int16_t>(c.text.size()));
  EXPECT_EQ(text.view().substr(0, static_cast<std::size_t>(new_length)),
            c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StripCharsCompacts,
    ::testing::Values(
        StripCase{"A,B,,C", ",", 3, "ABC"}, StripCase{"", ",", 0, ""},
        StripCase{"", "", 0, ""}, StripCase{"A,B", "", 3, "A,B"},
        StripCase{",,,", ",", 0, ""}, StripCase{"A-B,C", ",-", 3, "ABC"},
        StripCase{"ABCABC", "CA", 2, "BB"}, StripCase{"A,B", ",,", 2, "AB"},
        StripCase{"AAA", "a", 3, "AAA"},
        StripCase{"\x80,\xFF", "\x80", 2, ",\xFF"},
        StripCase{"XYZ", "Q", 3, "XYZ"}));

// --- LocateField -------------------------------------------------------------

struct LocateCase {
  std::string text;
  std::string delimiter;
  std::int16_t field;
  std::int16_t start;
  std::int16_t length;
  friend void PrintTo(const LocateCase& c, std::ostream* os) {
    *os << "field " << c.field << " of "
        << ::testing::PrintToString(c.text + "|" + c.delimiter);
  }
};

constexpr std::int16_t kUntouched = 99;

class LocateFieldFinds : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateFieldFinds, StartAndLength) {
  const LocateCase& c = GetParam();
  frame::TextPool pool;
  const frame::Text text(pool, c.text);
  std::int16_t start = kUntouched;
  std::int16_t length = kUntouched;
  LocateField(text, frame::Text(pool, c.delimiter), c.field, start, length);
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocateFieldFinds,
    ::testing::Values(
        LocateCase{"A B C", " ", 1, 1, 1}, LocateCase{"A B C", " ", 2, 3, 1},
        LocateCase{"A B C", " ", 3, 5, 1}, LocateCase{"A B C", " ", 4, 6, 0},
        LocateCase{"A,C", ",", 5, 4, 0}, LocateCase{",A", ",", 1, 1, 0},
        LocateCase{",A", ",", 2, 2, 1}, LocateCase{"A,", ",", 2, 3, 0},
        LocateCase{"A,,B", ",", 2, 3, 0}, LocateCase{"A,,B", ",", 3, 4, 1},
        LocateCase{"ABC", ",", 1, 1, 3}, LocateCase{"ABC", ",", 2, 4, 0},
        LocateCase{"  A", " ", 3, 3, 1}, LocateCase{"ABC", "b", 1, 1, 3},
        LocateCase{"", ",", 1, 1, 0}, LocateCase{"", ",", 3, 1, 0},
        LocateCase{"A,B", "", 1, kUntouched, -1},
        LocateCase{"", "", 1, kUntouched, -1},
        // Only the delimiter's first character counts.
        LocateCase{"A;B,C", ";,", 2, 3, 3}, LocateCase{"A B", " ", 0, 4, 0},
        LocateCase{"A B", " ", -1, 4, 0},
        // Past 256 fields the counter must not wrap round to field 1.
        LocateCase{NumberedFields(300, ','), ",", 257, 1171, 4},
        LocateCase{NumberedFields(300, ','), ",", 1, 1, 2},
        LocateCase{NumberedFields(300, ','), ",", 300, 1386, 4},
        LocateCase{NumberedFields(300, ','), ",", 301, 1390, 0}));

TEST(LocateField, FieldStartsOfTheLongestTextFitOrOverflow) {
  frame::TextPool pool(1 << 20);
  std::int16_t start = 0;
  std::int16_t length = 0;
  const frame::Text whole(pool, std::string(32767, 'A'));
  const frame::Text comma(pool, ",");
  LocateField(whole, comma, 1, start, length);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(length, 32767);
  EXPECT_EQ(ErrorOf([&] { LocateField(whole, comma, 2, start, length); }), 6);

  const frame::Text ends_in_comma(pool, std::string(32766, 'A') + ",");
  EXPECT_EQ(
      ErrorOf([&] { LocateField(ends_in_comma, comma, 2, start, length); }), 6);
}

// --- TrimBlanks --------------------------------------------------------------

struct TrimCase {
  std::string text;
  std::int16_t flags;
  std::int16_t new_length;
  std::string kept;
  friend void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text) << " " << c.flags;
  }
};

class TrimBlanksTrims : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimBlanksTrims, InPlace) {
  const TrimCase& c = GetParam();
  frame::TextPool pool;
  frame::Text text(pool, c.text);
  std::int16_t new_length = -5;
  TrimBlanks(text, c.flags, new_length);
  EXPECT_EQ(new_length, c.new_length);
  EXPECT_EQ(text.length(), static_cast<std::int16_t>(c.text.size()));
  EXPECT_EQ(text.view().substr(0, static_cast<std::size_t>(new_length)),
            c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimBlanksTrims,
    ::testing::Values(
        TrimCase{"\t A ", 1, 2, "A "}, TrimCase{"\t A ", 2, 3, "\t A"},
        TrimCase{"\t A ", 3, 1, "A"}, TrimCase{"\t A ", 0, 4, "\t A "},
        TrimCase{"\t A ", 4, 4, "\t A "}, TrimCase{"\t A ", 7, 1, "A"},
        TrimCase{"\t A ", -1, 1, "A"}, TrimCase{"", 3, 0, ""},
        TrimCase{"", 0, 0, ""}, TrimCase{"   ", 1, 0, ""},
        TrimCase{"   ", 2, 0, ""}, TrimCase{"   ", 3, 0, ""},
        TrimCase{"   ", 0, 3, "   "},
        TrimCase{std::string("\0\x1F \x20\r", 5), 1, 0, ""},
        TrimCase{std::string("\0\x1F \x20\r", 5), 2, 0, ""},
        TrimCase{std::string("\0\x1F \x20\r", 5), 3, 0, ""},
        TrimCase{" \x80", 3, 1, "\x80"}, TrimCase{"\xFF ", 3, 1, "\xFF"},
        TrimCase{"\x80 A \xFF", 3, 5, "\x80 A \xFF"},
        TrimCase{"!A!", 3, 3, "!A!"}, TrimCase{"A", 3, 1, "A"},
        TrimCase{"  A  B  ", 3, 4, "A  B"}));

TEST(TrimBlanks, TrailingOnlyMovesNothing) {
  frame::TextPool pool;
  frame::Text text(pool, "\t A ");
  std::int16_t new_length = 0;
  TrimBlanks(text, 2, new_length);
  EXPECT_EQ(text, "\t A ");
}

}  // namespace
}  // namespace maldrek
