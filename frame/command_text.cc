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

// What ends or splits a word for DOS's interpreter and ours, or makes it a
// redirection, a pipe or a switch.
bool FitsDosWord(std::string_view path) {
  return std::none_of(path.begin(), path.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F ||
           std::string_view("\"<>|,;=").find(c) != std::string_view::npos;
  });
}

// What cmd.exe reads even between double quotes ("%", "!" and the quote
// itself), control characters, and what the host gives for a character
// that the code page lacks ("?", as "*" a wildcard, which no name holds).
bool FitsQuotes(std::string_view path) {
  return std::none_of(path.begin(), path.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F ||
           std::string_view("%!\"?*").find(c) != std::string_view::npos;
  });
}

std::string_view DirectoryOf(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view()
                                       : path.substr(0, cut + 1);
}

}  // namespace

platform::DosServices::InterpreterKind Frame::Interpreter() {
  return dos_.InterpreterKindOf(InterpreterPath());
}

std::optional<Text> Frame::CommandName(const Text& path, NameOrigin origin,
                                       Where where) {
  std::string given(path.view());
  auto short_name = [&]() -> std::optional<std::string> {
    platform::DosResult<std::string> found = dos_.ShortFileName(given);
    if (found.status.critical()) RaiseCritical(*found.status.critical(), where);
    if (!found.ok()) return std::nullopt;
    return found.value;
  };
  Kind kind = Interpreter();
  if (kind != Kind::kCmdExe) {
    // A listed name is a DOS name already; a given one that is no DOS word
    // (a host directory with a blank) goes by its DOS name.
    if (FitsDosWord(given)) return MakeText(given, where);
    std::optional<std::string> dos_name = short_name();
    if (dos_name && FitsDosWord(*dos_name)) return MakeText(*dos_name, where);
    return std::nullopt;
  }
  std::string spelled = given;
  if (origin == NameOrigin::kListed) {
    // cmd.exe knows the file by its own name, not by the one the suite
    // lists it under.
    platform::DosResult<std::string> own = dos_.LongFileName(given);
    if (own.status.critical()) RaiseCritical(*own.status.critical(), where);
    if (own.ok()) spelled = std::string(DirectoryOf(given)) + own.value;
  }
  if (!FitsQuotes(spelled)) {
    std::optional<std::string> dos_name = short_name();
    if (!dos_name || !FitsQuotes(*dos_name)) return std::nullopt;
    spelled = *dos_name;
  }
  return MakeText("\"" + spelled + "\"", where);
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
