// A text as a test's name shows it: printable ASCII as it is, a tab, a CR
// and an LF as \t, \r and \n, and every other byte as \xHH, so that a name
// holds no byte that a terminal or a file of results would take for
// something else, and stays the same from one build to the next.
#ifndef TESTS_SUPPORT_PRINTABLE_H_
#define TESTS_SUPPORT_PRINTABLE_H_

#include <string>
#include <string_view>

namespace test_support {

inline std::string Printable(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (byte < 0x20 || byte > 0x7E) {
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_PRINTABLE_H_
