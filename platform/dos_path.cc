#include "platform/dos_path.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperDrive(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

DosPath ParseDosPath(std::string_view path) {
  DosPath parsed;
  if (path.size() >= 2 && path[1] == ':') {
    parsed.drive = UpperDrive(path[0]);
    path.remove_prefix(2);
  }
  if (!path.empty() && IsSeparator(path[0])) {
    parsed.absolute = true;
    path.remove_prefix(1);
  }
  if (path.empty()) return parsed;
  std::size_t at = 0;
  while (true) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end == path.size()) {
      if (end == at) {
        parsed.trailing_separator = true;
      } else {
        parsed.components.emplace_back(path.substr(at));
      }
      break;
    }
    if (end == at) {
      parsed.empty_component = true;
    } else {
      parsed.components.emplace_back(path.substr(at, end - at));
    }
    at = end + 1;
  }
  // "\\" alone: its second separator is the empty component, not a trailing
  // one after a name.
  if (parsed.components.empty() && parsed.trailing_separator) {
    parsed.trailing_separator = false;
    parsed.empty_component = true;
  }
  return parsed;
}

bool NamesAnEntry(const DosPath& path) {
  if (path.empty_component || path.trailing_separator) return false;
  return path.absolute || !path.components.empty();
}

std::optional<std::vector<std::string>> AbsoluteComponents(
    const DosPath& path, const std::vector<std::string>& current) {
  std::vector<std::string> names;
  if (!path.absolute) names = current;
  for (const std::string& component : path.components) {
    if (component == ".") continue;
    if (component == "..") {
      if (names.empty()) return std::nullopt;
      names.pop_back();
      continue;
    }
    names.push_back(component);
  }
  return names;
}

std::string JoinDosPath(std::string_view directory_part,
                        std::string_view name) {
  std::string path(directory_part);
  if (!path.empty() && !IsSeparator(path.back()) && path.back() != ':') {
    path += '\\';
  }
  path += name;
  return path;
}

std::string DirectoryPath(std::string_view directory_part) {
  std::string path(directory_part);
  if (path.empty() || IsSeparator(path.back()) || path.back() == ':') {
    path += '.';
  }
  return path;
}

}  // namespace platform
