#include "interpreter/path_parts.h"

#include "platform/dos_names.h"

namespace platform::interpreter {

std::string DirectoryPart(std::string_view path) {
  std::string_view last = LastComponent(path);
  return std::string(path.substr(0, path.size() - last.size()));
}

bool HasWildcard(std::string_view path) {
  return LastComponent(path).find_first_of("*?") != std::string_view::npos;
}

bool IsDriveOnly(std::string_view path) {
  return path.size() == 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  char last = directory.back();
  if (last == '\\' || last == '/' || last == ':') {
    return std::string(directory) + std::string(name);
  }
  bool host_form = directory.find('/') != std::string_view::npos &&
                   directory.find('\\') == std::string_view::npos;
  return std::string(directory) + (host_form ? "/" : "\\") + std::string(name);
}

}  // namespace platform::interpreter
