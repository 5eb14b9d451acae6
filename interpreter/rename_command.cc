// REN (RENAME) old new: gives a file a new name in its own directory. With
// wildcards in old every match is renamed, "?" and "*" in new keeping the
// old name's characters in their places.
#include <string>
#include <utility>
#include <vector>

#include "interpreter/commands.h"
#include "interpreter/file_search.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::DosServices;
using platform::LastComponent;

// The name `pattern` gives `name`: "?" keeps the character in its place,
// "*" the rest of the part (name or extension).
std::string RenamedName(std::string_view name, std::string_view pattern) {
  auto split = [](std::string_view text) {
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
      return std::pair(text, std::string_view());
    }
    return std::pair(text.substr(0, dot), text.substr(dot + 1));
  };
  auto [old_base, old_ext] = split(name);
  auto [new_base, new_ext] = split(pattern);
  auto part = [](std::string_view old_part, std::string_view new_part) {
    std::string out;
    for (std::size_t i = 0; i < new_part.size(); ++i) {
      if (new_part[i] == '*') {
        if (i < old_part.size()) out += old_part.substr(i);
        break;
      }
      if (new_part[i] == '?') {
        if (i < old_part.size()) out += old_part[i];
      } else {
        out += new_part[i];
      }
    }
    return out;
  };
  std::string out = part(old_base, new_base);
  std::string extension = part(old_ext, new_ext);
  if (!extension.empty()) out += "." + extension;
  return out;
}

}  // namespace

int RunRename(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  if (call.words.size() < 2) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  const std::string& source = call.words[0];
  const std::string& target = call.words[1];
  if (target.find_first_of("\\/:") != std::string::npos) {
    WriteLine(dos, "Invalid parameter");
    return kCommandFailed;
  }
  session.files_touched = true;
  std::string directory = DirectoryPart(source);
  std::vector<std::string> names;
  if (HasWildcard(source)) {
    names = FindNames(dos, source).names;
  } else {
    names.emplace_back(LastComponent(source));
  }
  bool failed = names.empty();
  for (const std::string& name : names) {
    std::string to = HasWildcard(target) ? RenamedName(name, target) : target;
    if (!dos.RenameFile(directory + name, directory + to).ok()) failed = true;
  }
  if (failed) {
    WriteLine(dos, "Duplicate file name or file not found");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

}  // namespace interpreter
