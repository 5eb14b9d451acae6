#include "maldrek/field_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/run_time_error.h"
#include "frame/text.h"

namespace maldrek {
namespace {

// The error number that `action` raises, or 0 when it raises none.
template <class Action>
int ErrorOf(Action&& action) {
  try {
    action();
  } catch (const frame::RuntimeError& e) {
    return e.number();
  }
  return 0;
}

struct AccessCase {
  std::int16_t lower;
  std::int16_t upper;
  int index;
  int error;
  friend void PrintTo(const AccessCase& c, std::ostream* os) {
    *os << c.index << " of " << c.lower << " to " << c.upper;
  }
};

class FieldArrayAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(FieldArrayAccess, ChecksBothBounds) {
  const AccessCase& c = GetParam();
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(c.lower, c.upper);
  EXPECT_EQ(ErrorOf([&] { fields.At(c.index) = frame::Text(pool, "X"); }),
            c.error);
  if (c.error == 0) {
    EXPECT_EQ(fields.At(c.index), "X");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldArrayAccess,
    ::testing::Values(AccessCase{0, 5, 0, 0}, AccessCase{0, 5, 5, 0},
                      AccessCase{0, 5, 3, 0}, AccessCase{0, 5, -1, 9},
                      AccessCase{0, 5, 6, 9}, AccessCase{3, 3, 3, 0},
                      AccessCase{3, 3, 2, 9}, AccessCase{3, 3, 4, 9},
                      AccessCase{-3, -1, -3, 0}, AccessCase{-3, -1, 0, 9},
                      AccessCase{0, 5, 70000, 9}, AccessCase{0, 5, -70000, 9}));

TEST(FieldArray, NewElementsAreEmptyTexts) {
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(0, 5);
  EXPECT_EQ(fields.LowerBound(), 0);
  EXPECT_EQ(fields.UpperBound(), 5);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(fields.At(i), "") << i;
}

TEST(FieldArray, NeverDimensionedRaisesNine) {
  frame::TextPool pool;
  FieldArray fields(pool);
  const FieldArray& read_only = fields;
  EXPECT_FALSE(fields.dimensioned());
  EXPECT_EQ(ErrorOf([&] { fields.At(0); }), 9);
  EXPECT_EQ(ErrorOf([&] { read_only.At(0); }), 9);
  EXPECT_EQ(ErrorOf([&] { fields.LowerBound(); }), 9);
  EXPECT_EQ(ErrorOf([&] { fields.UpperBound(); }), 9);
}

TEST(FieldArray, UpperBelowLowerRaisesNineAndKeepsTheArray) {
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(0, 2);
  fields.At(1) = frame::Text(pool, "KEEP");
  EXPECT_EQ(ErrorOf([&] { fields.Redimension(3, 2); }), 9);
  EXPECT_EQ(fields.UpperBound(), 2);
  EXPECT_EQ(fields.At(1), "KEEP");
}

TEST(FieldArray, RedimensionDiscardsEveryElement) {
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(0, 2);
  const std::size_t empty_use = pool.used();
  fields.At(1) = frame::Text(pool, "SOME TEXT");
  fields.At(2) = frame::Text(pool, "MORE");
  fields.Redimension(0, 2);
  EXPECT_EQ(fields.At(1), "");
  EXPECT_EQ(fields.At(2), "");
  EXPECT_EQ(pool.used(), empty_use);
}

TEST(FieldArray, DescriptorsComeFromThePoolAndGoBack) {
  frame::TextPool pool;
  {
    FieldArray fields(pool);
    fields.Redimension(0, 9);
    EXPECT_EQ(pool.used(), 10 * FieldArray::kDescriptorBytes);
    fields.At(4) = frame::Text(pool, "ABC");
    EXPECT_EQ(pool.used(), 10 * FieldArray::kDescriptorBytes + 3);
  }
  EXPECT_EQ(pool.used(), 0u);
}

struct RoomCase {
  std::size_t budget;
  std::int16_t lower;
  std::int16_t upper;
  int error;
  friend void PrintTo(const RoomCase& c, std::ostream* os) {
    *os << c.lower << " to " << c.upper << " in " << c.budget;
  }
};

class FieldArrayRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(FieldArrayRoom, WithoutRoomRaisesSeven) {
  const RoomCase& c = GetParam();
  frame::TextPool pool(c.budget);
  FieldArray fields(pool);
  EXPECT_EQ(ErrorOf([&] { fields.Redimension(c.lower, c.upper); }), c.error);
  EXPECT_EQ(fields.dimensioned(), c.error == 0);
  if (c.error != 0) {
    EXPECT_EQ(pool.used(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldArrayRoom,
    ::testing::Values(RoomCase{40, 0, 9, 0}, RoomCase{40, 0, 10, 7},
                      RoomCase{40, -5, 4, 0}, RoomCase{4, 7, 7, 0},
                      RoomCase{3, 7, 7, 7},
                      RoomCase{frame::TextPool::kDefaultBudget, -32768, 32767,
                               7},
                      RoomCase{frame::TextPool::kDefaultBudget, 0, 1000, 0}));

TEST(FieldArray, TheOldElementsMakeRoomForTheNewOnes) {
  frame::TextPool pool(40);
  FieldArray fields(pool);
  fields.Redimension(0, 9);
  EXPECT_EQ(ErrorOf([&] { fields.Redimension(1, 10); }), 0);
  EXPECT_EQ(ErrorOf([&] { fields.Redimension(0, 10); }), 7);
  EXPECT_FALSE(fields.dimensioned());
  EXPECT_EQ(ErrorOf([&] { fields.At(1); }), 9);
}

TEST(FieldArray, ErrorsNameTheCallersLine) {
  frame::TextPool pool;
  FieldArray fields(pool);
  fields.Redimension(0, 2);
  const int line = __LINE__ + 2;
  try {
    fields.At(3);
    FAIL() << "no error";
  } catch (const frame::RuntimeError& e) {
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(e.where().line(), static_cast<unsigned>(line));
    EXPECT_TRUE(std::string_view(e.where().file_name())
                    .ends_with("field_array_test.cc"));
  }
}

}  // namespace
}  // namespace maldrek
