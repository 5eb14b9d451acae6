#include "sorvelin/sorvelin.h"

#include <algorithm>
#include <string>

namespace sorvelin {

namespace {

using frame::Text;

constexpr std::int16_t kDriveCapacity = 1;
constexpr std::int16_t kDirectoryCapacity = 64;

// Copies characters first..last (1-based, inclusive) of the path into the
// buffer's storage, never beyond its length; returns how many it copied.
std::int16_t CopyInto(const Text& path, int first, int last, Text& buffer) {
  int count = std::max(0, last - first + 1);
  count = std::min<int>(count, buffer.length());
  std::copy_n(path.view().data() + (first - 1), count, buffer.data());
  return static_cast<std::int16_t>(count);
}

// Characters that would let the name change what the batch file's SET line
// does: redirections, a pipe, a second command ("&", "&&"), the caret that
// escapes the next character or continues the line, the "!" of delayed
// expansion, and control characters (a tab is harmless). Escaping them with
// a caret would not do: DOS keeps the caret in the value. And the wildcards,
// which no file name holds and which a host puts where the code page lacks
// a letter: "%TESTFILE%" would match other files.
bool UnsafeInBatchLine(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return c == '<' || c == '>' || c == '|' || c == '&' || c == '^' ||
           c == '!' || c == '?' || c == '*' || (u < 0x20 && c != '\t') ||
           u == 0x7F;
  });
}

std::string EscapePercent(std::string_view name) {
  std::string out;
  for (char c : name) {
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  return out;
}

}  // namespace

void SplitPath(const Text& path, Text& drive, std::int16_t& drive_length,
               Text& directory, std::int16_t& directory_length, Text& name,
               std::int16_t& name_length, std::string_view separators) {
  std::string_view p = path.view();
  auto is_separator = [separators](char c) {
    return separators.find(c) != std::string_view::npos;
  };
  const int n = static_cast<int>(p.size());
  drive_length = 0;
  directory_length = 0;
  name_length = 0;
  if (n == 0) return;
  auto at = [&p](int position) { return p[position - 1]; };
  auto set_drive = [&](int position) {
    // A colon that opens the path has no drive letter before it.
    if (position < 1 || drive.length() < kDriveCapacity) return;
    drive.data()[0] = at(position);
    drive_length = 1;
  };

  int k = n;
  while (k >= 1 && !is_separator(at(k))) --k;
  name_length = CopyInto(path, k + 1, n, name);
  if (k == 0) return;
  if (at(k) == ':') {
    set_drive(k - 1);
    return;
  }
  int c = k - 1;
  while (c >= 1 && at(c) != ':') --c;
  if (k - c - 1 == 0) {
    directory_length = CopyInto(path, k, k, directory);
  } else {
    directory_length = CopyInto(path, c + 1, k - 1, directory);
  }
  if (c != 0) set_drive(c - 1);
}

void SorvelinMain(frame::Frame& f) {
  Text path = frame::TextUpper(f.CommandTail());
  // A host's user quotes a path that holds blanks: the whole tail.
  Text quoted(f.texts());
  int after_quote = 0;
  if (f.TakeQuotedPath(path, quoted, after_quote) &&
      after_quote > frame::TextLength(path)) {
    path = quoted;
  }
  Text drive = f.MakeText(" ");
  Text directory = frame::TextSpaces(f.texts(), kDirectoryCapacity);
  Text name_buffer = frame::TextSpaces(
      f.texts(), static_cast<int>(f.dos().MaxNameLength()));
  std::int16_t drive_length, directory_length, name_length;
  SplitPath(path, drive, drive_length, directory, directory_length,
            name_buffer, name_length, f.dos().PathSeparators());
  Text name = frame::TextLeft(name_buffer, name_length);

  bool refused = UnsafeInBatchLine(name.view());
  Text written = refused ? Text(f.texts()) : f.MakeText(EscapePercent(name.view()));
  f.OpenTextFile(f.MakeText("SORVELIN.BAT"), 1, -1, frame::ChannelMode::kOutput);
  f.WriteLine(1, f.MakeText("@ECHO OFF"));
  f.WriteLine(1, "SET TESTFILE=" + written);
  f.CloseAllFiles();
  if (refused) {
    f.ScreenWriteLine(f.MakeText(
        "SORVELIN: the file name holds <, >, |, &, ^, !, ?, * or a control "
        "character; TESTFILE is left empty"));
    f.SetExitCode(1);
  }
  f.EndProgram();
}

namespace {

constexpr std::string_view kUsage =
    "Usage: sorvelin PATH\n"
    "Writes SORVELIN.BAT into the current directory; calling it sets TESTFILE\n"
    "to the file name of PATH (after its last %SEPARATORS%), in upper case.\n"
    "The whole tail is PATH, spaces included; a name of up to %NAMELENGTH%\n"
    "characters is kept whole, a longer one cut there; lines end with CR LF.\n"
    "Exit codes: 0 written; 1 the name holds <, >, |, &, ^, !, ?, * or a\n"
    "control character and was left out of the batch file.\n";

}  // namespace

const frame::ProgramDefinition& SorvelinProgram() {
  static const frame::ProgramDefinition kProgram{
      .main_module = "SORVELIN",
      .modules = {},
      .main_routine = SorvelinMain,
      .uses_text_files = true,
      .usage = kUsage,
  };
  return kProgram;
}

}  // namespace sorvelin
