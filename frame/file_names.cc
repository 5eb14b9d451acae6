// File names as the frame hands them to DOS: absolute and upper case, with
// each component cut to 8.3 the way DOS itself would read it.
#include <string_view>

#include "frame/frame.h"
#include "platform/dos_names.h"

namespace frame {

namespace {

bool IsForbidden(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 0x20) return true;
  static constexpr std::string_view kForbidden = "\"+,:;<=>[]|";
  return kForbidden.find(c) != std::string_view::npos;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

}  // namespace

FullName Frame::NormalizeFileName(std::string_view name, Where where) {
  FullName result;
  std::string& out = result.path;
  const std::size_t limit = dos_.MaxFullNameLength();

  std::string_view rest = name;
  char drive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    rest = name.substr(2);
  } else {
    drive = static_cast<char>('A' + dos_.CurrentDrive());
  }
  out.push_back(drive);
  out.push_back(':');
  if (rest.empty() || !platform::IsDosSeparator(rest.front())) {
    int number = drive - 'A';
    if (number < 0 || number > 25) RaiseRuntimeError(error::kDeviceUnavailable, where);
    auto current = dos_.CurrentDirectory(static_cast<std::uint8_t>(number));
    if (!current.ok()) RaiseRuntimeError(error::kDeviceUnavailable, where);
    out.push_back('\\');
    out += current.value;
    if (out.back() != '\\') out.push_back('\\');
  }
  // The root's separator: ".." may not climb above it.
  const std::size_t root_end = 3;

  // State of the component being appended.
  std::size_t component_start = out.size();
  int name_chars = 0;
  int extension_chars = 0;
  bool seen_dot = false;
  int leading_dots = 0;  // the component so far is "." or ".."

  auto append = [&](char c) {
    if (out.size() + 1 > limit) RaiseRuntimeError(error::kBadFileName, where);
    out.push_back(c);
  };

  // Ends the component: "." goes, ".." takes the directory before it along.
  // Returns whether the component was removed, so that its separator is not
  // appended twice.
  auto finish_component = [&]() -> bool {
    std::string_view component =
        std::string_view(out).substr(component_start);
    if (component == ".") {
      out.resize(component_start);
      return true;
    }
    if (component == "..") {
      out.resize(component_start);
      // out ends with the separator before ".."; drop the directory before.
      if (out.size() <= root_end) RaiseRuntimeError(error::kBadFileName, where);
      std::size_t cut = out.find_last_of("\\/", out.size() - 2);
      out.resize(cut + 1);
      return true;
    }
    return false;
  };

  for (char raw : rest) {
    char c = Upper(raw);
    if (platform::IsDosSeparator(c)) {
      bool removed = finish_component();
      result.wildcard = false;
      if (!removed) append(c);
      component_start = out.size();
      name_chars = extension_chars = leading_dots = 0;
      seen_dot = false;
      continue;
    }
    if (IsForbidden(c)) RaiseRuntimeError(error::kBadFileName, where);
    if (c == '*' || c == '?') result.wildcard = true;
    bool component_empty = out.size() == component_start;
    if (c == '.') {
      if (component_empty || leading_dots > 0) {
        // "." and "..": a third dot is a fault.
        if (leading_dots == 2) RaiseRuntimeError(error::kBadFileName, where);
        ++leading_dots;
        append(c);
        continue;
      }
      if (seen_dot) RaiseRuntimeError(error::kBadFileName, where);
      seen_dot = true;
      append(c);
      continue;
    }
    // A component that began with dots may not go on with anything else.
    if (leading_dots > 0) RaiseRuntimeError(error::kBadFileName, where);
    if (!seen_dot) {
      if (name_chars == 8) {
        seen_dot = true;
        append('.');
        append(c);
        extension_chars = 1;
        continue;
      }
      ++name_chars;
      append(c);
      continue;
    }
    if (extension_chars == 3) continue;
    ++extension_chars;
    append(c);
  }
  finish_component();
  return result;
}

}  // namespace frame
