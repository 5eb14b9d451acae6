// IF [NOT] ERRORLEVEL n command, IF [NOT] EXIST name command, IF [NOT]
// a==b command: runs the command when the condition holds (or, with NOT,
// when it does not). ERRORLEVEL n holds when ERRORLEVEL is n or more; EXIST
// takes wildcards, and a device name holds in an existing directory; ==
// compares exactly, case included. The command is a line of its own, with
// its own redirections.
#include <cstdint>
#include <optional>
#include <string>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/line_runner.h"
#include "interpreter/path_parts.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::DeviceName;
using platform::DosResult;
using platform::DosServices;
using platform::EqualsIgnoringCase;
using platform::FindRecord;
using platform::LastComponent;
namespace attribute = platform::attribute;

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

}  // namespace

int RunIf(Session& session, const Invocation& call) {
  std::string_view text = call.text;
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

}  // namespace interpreter
