// Runs a built program as a user's script runs it, and collects its
// Outcome: its exit code, standard output and standard error apart, and on
// request the files of its directory afterwards. POSIX hosts.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/outcome.h"
#include "tests/support/shell.h"

namespace test_support {

struct ProgramRun {
  // argv[0] is the program's path.
  std::vector<std::string> argv;
  // Where it runs.
  std::filesystem::path directory;
  // Its whole environment.
  std::map<std::string, std::string> environment;
  // Its standard input; nothing: the null device.
  std::optional<std::string> input;
  // Outcome::files is every entry below `directory` afterwards.
  bool files_after = false;
  // Standard input, output or error closed when the program starts, as
  // "<&-", ">&-" and "2>&-" leave them.
  bool input_closed = false;
  bool output_closed = false;
  bool errors_closed = false;
};

// The ways a script may start a program with standard handles closed, for
// the tables of each room: "<&-", ">&-", "2>&-" and all three.
struct ClosedHandles {
  const char* name;
  bool input, output, errors;
  friend void PrintTo(const ClosedHandles& c, std::ostream* os) {
    *os << c.name;
  }
};
inline constexpr ClosedHandles kClosedHandles[] = {
    {"InputClosed", true, false, false},
    {"OutputClosed", false, true, false},
    {"ErrorsClosed", false, false, true},
    {"AllClosed", true, true, true},
};
// The run with those handles closed.
ProgramRun WithClosed(ProgramRun run, const ClosedHandles& closed);

Outcome RunProgram(const ProgramRun& run);
Outcome RunProgram(const std::vector<std::string>& argv,
                   const std::filesystem::path& directory,
                   const std::map<std::string, std::string>& environment = {});

}  // namespace test_support

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
