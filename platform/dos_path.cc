#include "platform/dos_path.h"

#include <algorithm>
#include <cstddef>

#include "platform/dos_names.h"
#include "platform/dos_services.h"

namespace platform {
namespace {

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
  if (!path.empty() && IsDosSeparator(path[0])) {
    parsed.absolute = true;
    path.remove_prefix(1);
  }
  if (path.empty()) return parsed;
  std::size_t at = 0;
  while (true) {
    std::size_t end = at;
    while (end < path.size() && !IsDosSeparator(path[end])) ++end;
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

std::optional<char> DriveOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return UpperDrive(path[0]);
  return std::nullopt;
}

std::string ReadComponent(std::string_view component) {
  std::string read(component);
  while (!read.empty() && read.back() == ' ') read.pop_back();
  // "." and "..", and dots alone, which name nothing, stay as they are.
  if (read.find_first_not_of('.') == std::string::npos) return read;
  if (!read.empty() && read.back() == '.') {
    read.pop_back();
    while (!read.empty() && read.back() == ' ') read.pop_back();
  }
  return read;
}

DosWalk WalkDosPath(std::string_view path, std::size_t current_depth) {
  DosPath parsed = ParseDosPath(path);
  DosWalk walk;
  walk.drive = parsed.drive;
  walk.absolute = parsed.absolute;
  if (!NamesAnEntry(parsed)) {
    walk.error = dos_error::kPathNotFound;
    return walk;
  }
  walk.kept = parsed.absolute ? 0 : current_depth;
  for (const std::string& given : parsed.components) {
    std::string component = ReadComponent(given);
    walk.names_directory = component == "." || component == "..";
    if (component == ".") continue;
    if (component == "..") {
      if (!walk.components.empty()) {
        walk.components.pop_back();
      } else if (walk.kept > 0) {
        --walk.kept;
      } else {
        walk.error = dos_error::kPathNotFound;
        return walk;
      }
      continue;
    }
    if (component.empty() ||
        component.find_first_not_of('.') == std::string::npos) {
      walk.error = dos_error::kPathNotFound;
      return walk;
    }
    walk.components.push_back(std::move(component));
  }
  return walk;
}

std::vector<std::string> AbsoluteComponents(
    const DosWalk& walk, const std::vector<std::string>& current) {
  std::vector<std::string> names(
      current.begin(),
      current.begin() +
          static_cast<std::ptrdiff_t>(std::min(walk.kept, current.size())));
  names.insert(names.end(), walk.components.begin(), walk.components.end());
  return names;
}

DosPattern SplitDosPattern(std::string_view pattern) {
  DosPattern split;
  if (!NamesAnEntry(ParseDosPath(pattern))) {
    split.error = dos_error::kPathNotFound;
    return split;
  }
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    cut = pattern.size() >= 2 && pattern[1] == ':' ? 1 : std::string_view::npos;
  }
  std::string_view last =
      cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  split.directory = DirectoryPath(pattern.substr(0, pattern.size() - last.size()));
  split.name = ReadComponent(last);
  split.names_directory =
      last.empty() || split.name == "." || split.name == "..";
  if (!split.names_directory &&
      (split.name.empty() ||
       split.name.find_first_not_of('.') == std::string::npos)) {
    split.error = dos_error::kPathNotFound;
  }
  return split;
}

std::string JoinDosPath(std::string_view directory_part,
                        std::string_view name) {
  std::string path(directory_part);
  if (!path.empty() && !IsDosSeparator(path.back()) && path.back() != ':') {
    // A part written with "/" alone, as a host's path, goes on so.
    bool host_form = path.find('/') != std::string::npos &&
                     path.find('\\') == std::string::npos;
    path += host_form ? '/' : '\\';
  }
  path += name;
  return path;
}

std::string DirectoryPath(std::string_view directory_part) {
  std::string path(directory_part);
  if (path.empty() || IsDosSeparator(path.back()) || path.back() == ':') {
    path += '.';
  }
  return path;
}

}  // namespace platform
