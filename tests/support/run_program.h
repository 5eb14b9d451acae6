// Runs a built program as a user's script runs it, and collects its
// Outcome: its exit code, standard output and standard error apart, and on
// request the files of its directory afterwards. POSIX hosts.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

#include <filesystem>
#include <map>
#include <optional>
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
};

Outcome RunProgram(const ProgramRun& run);
Outcome RunProgram(const std::vector<std::string>& argv,
                   const std::filesystem::path& directory,
                   const std::map<std::string, std::string>& environment = {});

}  // namespace test_support

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
