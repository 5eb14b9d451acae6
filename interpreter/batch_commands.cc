#include "interpreter/batch_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dos_names.h"
#include "interpreter/batch_runner.h"
#include "interpreter/expansion.h"
#include "interpreter/file_search.h"
#include "interpreter/interpreter.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DeviceName;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::EqualsIgnoringCase;
using platform::FindRecord;
using platform::kStandardInput;
using platform::LastComponent;
using platform::OpenAccess;
using platform::SeekOrigin;
namespace attribute = platform::attribute;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsItemSeparator(char c) {
  return IsBlank(c) || c == ',' || c == ';' || c == '=';
}

std::string_view TrimFront(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimBack(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of `text` (blanks before it skipped); `text` is left
// after it.
std::string_view TakeWord(std::string_view& text) {
  text = TrimFront(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

int SyntaxError(Session& session) {
  WriteLine(session.dos, "Syntax error");
  return kCommandFailed;
}

bool AnyMatch(DosServices& dos, const std::string& pattern) {
  FindRecord record;
  FindRecord* previous = dos.TransferArea();
  dos.SetTransferArea(&record);
  bool found = dos.FindFirst(pattern, 0).ok();
  dos.SetTransferArea(previous);
  return found;
}

bool Exists(DosServices& dos, const std::string& name) {
  if (name.empty()) return false;
  if (HasWildcard(name)) return AnyMatch(dos, name);
  if (DeviceName(LastComponent(name))) {
    std::string directory = DirectoryPart(name);
    if (directory.empty() || directory.back() == ':') return true;
    if (directory.size() > 1 &&
        (directory.back() == '\\' || directory.back() == '/') &&
        directory[directory.size() - 2] != ':') {
      directory.pop_back();
    }
    DosResult<std::uint8_t> attributes = dos.GetFileAttributes(directory);
    return attributes.ok() && (attributes.value & attribute::kDirectory);
  }
  DosResult<std::uint8_t> attributes = dos.GetFileAttributes(name);
  return attributes.ok() && !(attributes.value & attribute::kDirectory);
}

std::optional<int> ParseLevel(std::string_view word) {
  if (word.empty() || word.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The name `pattern` gives `name` in REN: "?" keeps the character in its
// place, "*" the rest of the part (name or extension).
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

int RunEcho(Session& session, std::string_view text) {
  DosServices& dos = session.dos;
  if (!text.empty() && text.front() == '.') {
    WriteLine(dos, text.substr(1));
    return kCommandSucceeded;
  }
  std::string_view trimmed = TrimBack(TrimFront(text));
  if (trimmed.empty()) {
    WriteLine(dos, session.echo ? "ECHO is on" : "ECHO is off");
  } else if (EqualsIgnoringCase(trimmed, "ON")) {
    session.echo = true;
  } else if (EqualsIgnoringCase(trimmed, "OFF")) {
    session.echo = false;
  } else {
    WriteLine(dos, text.substr(1));
  }
  return kCommandSucceeded;
}

int RunSet(Session& session, std::string_view text) {
  text = TrimFront(text);
  if (text.empty()) {
    for (const std::string& entry : session.Environment()) {
      WriteLine(session.dos, entry);
    }
    return kCommandSucceeded;
  }
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return SyntaxError(session);
  }
  session.SetVariable(AsciiUpper(text.substr(0, equals)),
                      text.substr(equals + 1));
  return kCommandSucceeded;
}

int RunIf(Session& session, std::string_view text) {
  bool negate = false;
  std::string_view rest = text;
  std::string_view word = TakeWord(rest);
  if (EqualsIgnoringCase(word, "NOT")) {
    negate = true;
    text = rest;
    word = TakeWord(rest);
  }
  bool holds = false;
  if (EqualsIgnoringCase(word, "ERRORLEVEL")) {
    std::optional<int> level = ParseLevel(TakeWord(rest));
    if (!level) return SyntaxError(session);
    holds = session.errorlevel >= *level;
  } else if (EqualsIgnoringCase(word, "EXIST")) {
    std::string_view name = TakeWord(rest);
    if (name.empty()) return SyntaxError(session);
    holds = Exists(session.dos, std::string(name));
  } else {
    rest = TrimFront(text);
    std::size_t equals = rest.find("==");
    if (equals == std::string_view::npos) return SyntaxError(session);
    std::string_view left = TrimBack(rest.substr(0, equals));
    rest.remove_prefix(equals + 2);
    std::string_view right = TakeWord(rest);
    if (left.empty() || right.empty() ||
        left.find_first_of(" \t") != std::string_view::npos) {
      return SyntaxError(session);
    }
    holds = left == right;
  }
  std::string_view command = TrimFront(rest);
  if (command.empty()) return SyntaxError(session);
  if (holds == negate) return kCommandSucceeded;
  return RunLineInSession(session, command);
}

int RunFor(Session& session, std::string_view text) {
  if (session.in_for) {
    WriteLine(session.dos, "FOR cannot be nested");
    return kCommandFailed;
  }
  text = TrimFront(text);
  if (text.size() < 2 || text[0] != '%' || IsBlank(text[1])) {
    return SyntaxError(session);
  }
  char variable = text[1];
  text = TrimFront(text.substr(2));
  if (text.size() < 2 || !EqualsIgnoringCase(text.substr(0, 2), "IN")) {
    return SyntaxError(session);
  }
  text = TrimFront(text.substr(2));
  std::size_t close = text.find(')');
  if (text.empty() || text[0] != '(' || close == std::string_view::npos) {
    return SyntaxError(session);
  }
  std::string_view set = text.substr(1, close - 1);
  text = TrimFront(text.substr(close + 1));
  if (text.size() < 3 || !EqualsIgnoringCase(text.substr(0, 2), "DO") ||
      !IsBlank(text[2])) {
    return SyntaxError(session);
  }
  std::string_view command = TrimFront(text.substr(3));
  if (command.empty()) return SyntaxError(session);

  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < set.size()) {
    while (at < set.size() && IsItemSeparator(set[at])) ++at;
    std::size_t end = at;
    while (end < set.size() && !IsItemSeparator(set[end])) ++end;
    if (end == at) break;
    std::string item(set.substr(at, end - at));
    at = end;
    if (!HasWildcard(item)) {
      items.push_back(std::move(item));
      continue;
    }
    std::string directory = DirectoryPart(item);
    for (const std::string& name : FindNames(session.dos, item).names) {
      DosResult<std::string> long_name =
          session.dos.LongFileName(directory + name);
      items.push_back(directory + (long_name.ok() ? long_name.value : name));
    }
  }
  session.in_for = true;
  session.control_moved = false;
  int code = kCommandSucceeded;
  for (const std::string& item : items) {
    code = RunLineInSession(session,
                            SubstituteForVariable(command, variable, item));
    if (session.control_moved || session.abandon) break;
  }
  session.in_for = false;
  return code;
}

int RunChangeDirectory(Session& session, std::span<const std::string> words) {
  DosServices& dos = session.dos;
  if (words.empty() || IsDriveOnly(words[0])) {
    std::uint8_t drive = dos.CurrentDrive();
    if (!words.empty()) {
      drive = static_cast<std::uint8_t>(AsciiUpper(words[0])[0] - 'A');
    }
    DosResult<std::string> here = dos.CurrentDirectory(drive);
    if (!here.ok()) {
      WriteLine(dos, "Invalid drive specification");
      return kCommandFailed;
    }
    WriteLine(dos, std::string(1, static_cast<char>('A' + drive)) + ":\\" +
                       here.value);
    return kCommandSucceeded;
  }
  if (!dos.ChangeDirectory(words[0]).ok()) {
    WriteLine(dos, "Invalid directory");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

int RunMakeDirectory(Session& session, std::span<const std::string> words) {
  if (words.empty()) {
    WriteLine(session.dos, "Required parameter missing");
    return kCommandFailed;
  }
  session.files_touched = true;
  if (!session.dos.MakeDirectory(words[0]).ok()) {
    WriteLine(session.dos, "Unable to create directory");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

int RunRemoveDirectory(Session& session, std::span<const std::string> words) {
  if (words.empty()) {
    WriteLine(session.dos, "Required parameter missing");
    return kCommandFailed;
  }
  session.files_touched = true;
  if (!session.dos.RemoveDirectory(words[0]).ok()) {
    WriteLine(session.dos,
              "Invalid path, not directory, or directory not empty");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

int RunRename(Session& session, std::span<const std::string> words) {
  DosServices& dos = session.dos;
  if (words.size() < 2) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  const std::string& source = words[0];
  const std::string& target = words[1];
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

int RunType(Session& session, std::span<const std::string> words) {
  DosServices& dos = session.dos;
  if (words.empty()) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  DosResult<DosHandle> file = dos.OpenFile(words[0], OpenAccess::kRead);
  if (!file.ok()) {
    WriteLine(dos, "File not found - " + words[0]);
    return kCommandFailed;
  }
  // No more than the file held when TYPE began: a file that is also the
  // standard output would otherwise grow without end.
  DosResult<std::uint64_t> size = dos.SeekFile(file.value, SeekOrigin::kEnd, 0);
  if (!size.ok() || !dos.SeekFile(file.value, SeekOrigin::kStart, 0).ok()) {
    dos.CloseFile(file.value);
    return kCommandFailed;
  }
  std::uint64_t left = size.value;
  std::vector<std::uint8_t> buffer(16384);
  int code = kCommandSucceeded;
  while (left > 0) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    DosResult<std::size_t> read =
        dos.ReadFile(file.value, std::span(buffer.data(), want));
    if (!read.ok()) {
      code = kCommandFailed;
      break;
    }
    if (read.value == 0) break;
    left -= std::min<std::uint64_t>(read.value, left);
    std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                           std::min(read.value, want));
    std::size_t end = bytes.find('\x1A');
    WriteText(dos, bytes.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  dos.CloseFile(file.value);
  return code;
}

int RunPause(Session& session) {
  WriteText(session.dos, "Press any key to continue . . .");
  std::uint8_t byte = 0;
  session.dos.ReadFile(kStandardInput, std::span(&byte, 1));
  WriteText(session.dos, "\r\n");
  return kCommandSucceeded;
}

int RunShift(Session& session) {
  if (session.batches.empty()) return kCommandSucceeded;
  std::vector<std::string>& arguments = session.batches.back().arguments;
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return kCommandSucceeded;
}

}  // namespace interpreter
