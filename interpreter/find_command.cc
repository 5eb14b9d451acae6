// FIND [/V] [/C] [/N] [/I] "text" [file...]: the lines that hold the text,
// of each file named (a pattern names every file it finds) under a heading
// "---------- NAME", or of standard input. /V: the lines that do not hold
// it; /C: only how many; /N: each line after its number in brackets; /I:
// letters compared without regard to case. A double quote in the text is
// written twice. Returns 0 when a line was found, 1 when none was, 2 when a
// file could not be read or the command was written wrong.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/file_search.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::OpenAccess;

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kError = 2;

struct FindOptions {
  bool invert = false;
  bool count = false;
  bool numbers = false;
  bool any_case = false;
};

struct Searched {
  std::uint64_t shown = 0;
};

bool Holds(std::string_view line, std::string_view text, bool any_case) {
  if (!any_case) return line.find(text) != std::string_view::npos;
  return AsciiUpper(line).find(AsciiUpper(text)) != std::string::npos;
}

// Writes what the options ask for of one text; how many lines were shown.
std::uint64_t Search(DosServices& dos, std::string_view contents,
                     std::string_view text, const FindOptions& options) {
  std::uint64_t shown = 0;
  std::uint64_t number = 0;
  for (std::string_view line : TextLines(contents)) {
    ++number;
    if (Holds(line, text, options.any_case) == options.invert) continue;
    ++shown;
    if (options.count) continue;
    std::string out;
    if (options.numbers) out = "[" + std::to_string(number) + "]";
    out += line;
    WriteLine(dos, out);
  }
  return shown;
}

}  // namespace

int RunFind(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  std::string_view rest = call.text;
  FindOptions options;
  // The switches, before the text.
  while (true) {
    rest = TrimFront(rest);
    if (rest.empty() || rest[0] != '/') break;
    std::size_t end = 1;
    while (end < rest.size() && !IsBlank(rest[end]) && rest[end] != '"' &&
           rest[end] != '/') {
      ++end;
    }
    std::string name = AsciiUpper(rest.substr(0, end));
    if (name == "/V") {
      options.invert = true;
    } else if (name == "/C") {
      options.count = true;
    } else if (name == "/N") {
      options.numbers = true;
    } else if (name == "/I") {
      options.any_case = true;
    } else {
      WriteLine(dos, "FIND: Invalid switch");
      return kError;
    }
    rest.remove_prefix(end);
  }
  if (rest.empty() || rest[0] != '"') {
    WriteLine(dos, "FIND: Parameter format not correct");
    return kError;
  }
  std::string text;
  std::size_t at = 1;
  bool closed = false;
  while (at < rest.size()) {
    if (rest[at] == '"') {
      if (at + 1 < rest.size() && rest[at + 1] == '"') {
        text += '"';
        at += 2;
        continue;
      }
      closed = true;
      ++at;
      break;
    }
    text += rest[at++];
  }
  if (!closed) {
    WriteLine(dos, "FIND: Parameter format not correct");
    return kError;
  }
  rest.remove_prefix(at);
  std::vector<std::string> files;
  while (true) {
    std::string_view word = TakeWord(rest);
    if (word.empty()) break;
    files.emplace_back(word);
  }

  std::uint64_t shown = 0;
  if (files.empty()) {
    std::optional<std::string> input = ReadText(dos, platform::kStandardInput);
    if (!input) return kError;
    shown = Search(dos, *input, text, options);
    if (options.count) WriteLine(dos, std::to_string(shown));
    return shown > 0 ? kFound : kNotFound;
  }
  bool failed = false;
  for (const std::string& file : files) {
    std::vector<std::string> paths;
    if (HasWildcard(file)) {
      std::string directory = DirectoryPart(file);
      for (const std::string& name : FindNames(dos, file).names) {
        paths.push_back(directory + name);
      }
    } else {
      paths.push_back(file);
    }
    if (paths.empty()) {
      WriteLine(dos, "File not found - " + AsciiUpper(file));
      failed = true;
      continue;
    }
    for (const std::string& path : paths) {
      DosResult<DosHandle> opened = dos.OpenFile(path, OpenAccess::kRead);
      if (!opened.ok()) {
        WriteLine(dos, "File not found - " + AsciiUpper(path));
        failed = true;
        continue;
      }
      std::optional<std::string> contents = ReadText(dos, opened.value);
      dos.CloseFile(opened.value);
      if (!contents) {
        WriteLine(dos, "Error reading file - " + AsciiUpper(path));
        failed = true;
        continue;
      }
      std::string heading = "\r\n---------- " + AsciiUpper(path);
      if (options.count) {
        std::uint64_t here = Search(dos, *contents, text, options);
        WriteLine(dos, heading + ": " + std::to_string(here));
        shown += here;
      } else {
        WriteLine(dos, heading);
        shown += Search(dos, *contents, text, options);
      }
    }
  }
  if (failed) return kError;
  return shown > 0 ? kFound : kNotFound;
}

}  // namespace interpreter
