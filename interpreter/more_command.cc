// MORE [file]: standard input (or the file) a screenful at a time: after
// 24 lines (a line wider than the screen's 80 columns counting as the rows
// it fills) "-- More --" and a key, read from the console on handle 2, as
// DOS's MORE reads it, standard input being the text. Returns 0, or 1 when
// the text cannot be read.
#include <optional>
#include <string>

#include "interpreter/commands.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::DosHandle;
using platform::DosResult;
using platform::OpenAccess;

constexpr std::size_t kColumns = 80;
constexpr std::size_t kRowsAPage = 24;

// The rows of the screen that a line fills, its tabs to the next column of
// eight.
std::size_t Rows(std::string_view line) {
  std::size_t column = 0;
  for (char c : line) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  return column == 0 ? 1 : (column + kColumns - 1) / kColumns;
}

}  // namespace

int RunMore(Session& session, const Invocation& call) {
  platform::DosServices& dos = session.dos;
  std::optional<std::string> text;
  if (!call.words.empty()) {
    DosResult<DosHandle> opened =
        dos.OpenFile(call.words[0], OpenAccess::kRead);
    if (!opened.ok()) {
      WriteLine(dos, "File not found - " + platform::AsciiUpper(call.words[0]));
      return 1;
    }
    text = ReadText(dos, opened.value);
    dos.CloseFile(opened.value);
  } else {
    text = ReadText(dos, platform::kStandardInput);
  }
  if (!text) return 1;
  std::size_t rows = 0;
  for (std::string_view line : TextLines(*text)) {
    std::size_t filled = Rows(line);
    if (rows > 0 && rows + filled > kRowsAPage) {
      WriteText(dos, "-- More --");
      std::uint8_t key = 0;
      DosResult<std::size_t> read =
          dos.ReadFile(platform::kStandardError, std::span(&key, 1));
      WriteText(dos, "\r\n");
      if (read.ok() && read.value == 1 && key == 0x03) return 0;
      rows = 0;
    }
    WriteLine(dos, line);
    rows += filled;
  }
  return 0;
}

}  // namespace interpreter
