#include "tests/support/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>

namespace test_support {

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int ShellIn(const std::filesystem::path& directory,
            const std::string& command) {
  return Shell("cd " + Quoted(directory.string()) + " && { " + command + "\n}");
}

bool HaveProgram(const std::string& name) {
  return Shell("command -v " + Quoted(name) + " >/dev/null 2>&1") == 0;
}

void SetDate(const std::filesystem::path& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  std::time_t t = timegm(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace test_support
