// Runs a built program of the suite as a user's script would, in a scratch
// directory, and collects its standard output and exit status.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace programs::testing {

struct Result {
  int exit_status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// argv[0] is the program path; the environment is the given one only.
Result RunProgram(const std::vector<std::string>& argv,
                  const std::filesystem::path& directory,
                  const std::map<std::string, std::string>& environment = {});

using test_support::ScratchDirectory;

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::optional<std::string> ReadFile(const std::filesystem::path& path);
// Sets the modification time to noon of the given day in UTC, the time zone
// of a program run without TZ, whatever the caller's own.
void SetDate(const std::filesystem::path& path, int year, int month, int day);
std::vector<std::string> Names(const std::filesystem::path& directory);

}  // namespace programs::testing

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
