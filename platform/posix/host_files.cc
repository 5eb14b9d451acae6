#include "platform/posix/host_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/posix/host_names.h"

extern char** environ;

namespace platform::posix {

std::optional<std::string> ReadDosAttributeValue(const std::string& host_path) {
  char buffer[256];
  ssize_t n =
      getxattr(host_path.c_str(), kDosAttributeXattr, buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool WriteDosAttributeValue(const std::string& host_path,
                            std::string_view value) {
  return setxattr(host_path.c_str(), kDosAttributeXattr, value.data(),
                  value.size(), 0) == 0;
}

bool SetModificationTime(const std::string& host_path, std::time_t when) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, host_path.c_str(), times, 0) == 0;
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    strings.emplace_back(*entry);
  }
  return strings;
}

}  // namespace platform::posix
