// The text of a command tail, as every implementation of Execute takes it
// from the DOS layout.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(CommandTailTextTest, TheTextEndsAtItsCrOrAfterTheCount) {
  struct Case {
    int count;  // -1: no count byte, an empty tail
    std::string after_count;
    std::string text;
  };
  const std::string kLong(300, 'x');
  const Case cases[] = {
      {-1, "", ""},
      {0, "\r", ""},
      {3, "abc\r", "abc"},
      // The CR ends the text whatever the count says.
      {2, "abc\r", "abc"},
      {5, "ab\rcd\r", "ab"},
      // Without a CR the count does, within the bytes there are.
      {2, "abc", "ab"},
      {9, "abc", "abc"},
      // 300 bytes: the count holds 44, the low byte of the length.
      {300 & 0xFF, kLong + "\r", kLong},
  };
  for (const Case& c : cases) {
    std::string tail = c.count < 0 ? std::string()
                                   : static_cast<char>(c.count) + c.after_count;
    EXPECT_EQ(CommandTailText(tail), c.text) << c.count << " " << c.after_count;
  }
}

}  // namespace
}  // namespace platform
