// The address a fatal report gives for a call in a program's source: the
// module's segment and, as the offset, the line on which the name of the
// failing operation stands. Read from the source itself, so that the tests
// pin the rule rather than a line number that moves with every edit.
#ifndef TESTS_SUPPORT_CALL_SITE_H_
#define TESTS_SUPPORT_CALL_SITE_H_

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace test_support {

// "SSSS:OOOO" for the last line of `source` (relative to the source tree)
// that holds `call`, at or before the first line that holds `marker`.
inline std::string CallSiteAddress(const std::string& segment,
                                   const std::string& source,
                                   const std::string& call,
                                   const std::string& marker) {
  std::ifstream in(std::string(SOURCE_TREE) + "/" + source);
  if (!in) throw std::runtime_error("cannot read " + source);
  int line_number = 0;
  int call_line = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    if (line.find(call) != std::string::npos) call_line = line_number;
    if (line.find(marker) != std::string::npos) {
      if (call_line == 0) break;
      char offset[8];
      std::snprintf(offset, sizeof offset, "%04X", call_line & 0xFFFF);
      return segment + ":" + offset;
    }
  }
  throw std::runtime_error(source + " has no " + call + " before " + marker);
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_CALL_SITE_H_
