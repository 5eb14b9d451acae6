// Names in commands: how a file is spelled in a command line for the
// interpreter at hand, and how a quoted path of a host's user is read.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "frame/frame.h"

namespace frame {

namespace {

using Kind = platform::DosServices::InterpreterKind;

// Whether the path holds none of `unsafe` nor a control character (nor a
// blank, with `blank_unsafe`). For DOS's interpreter and ours: what ends or
// splits a word, or makes it a redirection, a pipe or a switch. For cmd.exe:
// what it reads even between double quotes ("%", "!" and the quote
// itself), and what the host gives for a character that the code page
// lacks ("?", as "*" a wildcard, which no name holds).
bool Fits(std::string_view path, std::string_view unsafe, bool blank_unsafe) {
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (blank_unsafe && u == 0x20) ||
        unsafe.find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

platform::DosServices::InterpreterKind Frame::Interpreter() {
  return dos_.InterpreterKindOf(InterpreterPath());
}

std::optional<Text> Frame::CommandName(const Text& path, NameOrigin origin,
                                       Where where) {
  bool cmd_exe = Interpreter() == Kind::kCmdExe;
  std::string_view unsafe = cmd_exe ? "%!\"?*" : "\"<>|,;=";
  std::string spelled(path.view());
  if (cmd_exe && origin == NameOrigin::kListed) {
    // cmd.exe knows the file by its own name, not by the one the suite
    // lists it under.
    platform::DosResult<std::string> own = dos_.LongFileName(spelled);
    if (own.status.critical()) RaiseCritical(*own.status.critical(), where);
    if (own.ok()) {
      std::size_t cut = spelled.find_last_of("\\/:");
      spelled.resize(cut == std::string::npos ? 0 : cut + 1);
      spelled += own.value;
    }
  }
  if (!Fits(spelled, unsafe, !cmd_exe)) {
    // A given name that is no DOS word (a host directory with a blank), or
    // one that cmd.exe would read, goes by its 8.3 name.
    platform::DosResult<std::string> dos_name =
        dos_.ShortFileName(std::string(path.view()));
    if (dos_name.status.critical()) {
      RaiseCritical(*dos_name.status.critical(), where);
    }
    if (!dos_name.ok() || !Fits(dos_name.value, unsafe, !cmd_exe)) {
      return std::nullopt;
    }
    spelled = dos_name.value;
  }
  if (cmd_exe) spelled = "\"" + spelled + "\"";
  return MakeText(spelled, where);
}

bool Frame::TakeQuotedPath(const Text& text, Text& path, int& next,
                           Where where) {
  std::string_view t = text.view();
  if (!dos_.QuotedNames() || t.empty() || t.front() != '"') return false;
  std::size_t close = t.find('"', 1);
  if (close == std::string_view::npos) {
    path = MakeText(t.substr(1), where);
    next = static_cast<int>(t.size()) + 1;
  } else {
    path = MakeText(t.substr(1, close - 1), where);
    next = static_cast<int>(close) + 2;
  }
  return true;
}

void Frame::ErrorWriteLine(const Text& text, Where where) {
  std::string line(text.view());
  line += "\r\n";
  auto written = dos_.WriteFile(
      platform::kStandardError,
      std::span(reinterpret_cast<const std::uint8_t*>(line.data()),
                line.size()));
  if (written.status.critical()) RaiseCritical(*written.status.critical(), where);
}

}  // namespace frame
