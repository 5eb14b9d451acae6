// What the tests that run programs through a POSIX shell share.
#ifndef TESTS_SUPPORT_SHELL_H_
#define TESTS_SUPPORT_SHELL_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/files.h"

namespace test_support {

// A text in single quotes for sh, whatever bytes it holds.
std::string Quoted(std::string_view text);

// Runs the command with sh; its exit status, or -1 when it did not exit.
int Shell(const std::string& command);
// Runs the command with sh in `directory`; its exit status, or -1.
int ShellIn(const std::filesystem::path& directory, const std::string& command);

// Whether sh finds a program of that name on PATH.
bool HaveProgram(const std::string& name);

// Sets the modification time to noon of the given day in UTC, the time zone
// of a program run without TZ, whatever the caller's own.
void SetDate(const std::filesystem::path& path, int year, int month, int day);

}  // namespace test_support

#endif  // TESTS_SUPPORT_SHELL_H_
