// SORT [/R] [/+n] [file]: the lines of standard input (or of the file) in
// order, compared from their n-th character on (the first by default),
// letters without regard to case, lines that compare the same in the order
// they came; /R: the other way round. Returns 0, or 1 when the input cannot
// be read or the command was written wrong.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosHandle;
using platform::DosResult;
using platform::OpenAccess;

}  // namespace

int RunSort(Session& session, const Invocation& call) {
  platform::DosServices& dos = session.dos;
  bool reverse = false;
  std::size_t column = 1;
  std::optional<std::string> file;
  for (const std::string& word : call.words) {
    std::string upper = AsciiUpper(word);
    if (upper == "/R") {
      reverse = true;
    } else if (upper.size() > 2 && upper.starts_with("/+") &&
               upper.find_first_not_of("0123456789", 2) == std::string::npos &&
               upper.size() <= 7) {
      column = std::stoul(upper.substr(2));
      if (column == 0) column = 1;
    } else if (!word.empty() && word[0] == '/') {
      WriteLine(dos, "SORT: Invalid switch");
      return 1;
    } else if (!file) {
      file = word;
    } else {
      WriteLine(dos, "SORT: Invalid parameter");
      return 1;
    }
  }
  std::optional<std::string> text;
  if (file) {
    DosResult<DosHandle> opened = dos.OpenFile(*file, OpenAccess::kRead);
    if (!opened.ok()) {
      WriteLine(dos, "File not found - " + AsciiUpper(*file));
      return 1;
    }
    text = ReadText(dos, opened.value);
    dos.CloseFile(opened.value);
  } else {
    text = ReadText(dos, platform::kStandardInput);
  }
  if (!text) return 1;
  std::vector<std::string_view> lines = TextLines(*text);
  std::vector<std::string> keys;
  keys.reserve(lines.size());
  for (std::string_view line : lines) {
    keys.push_back(AsciiUpper(line.size() >= column ? line.substr(column - 1)
                                                    : std::string_view()));
  }
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&keys, reverse](std::size_t a, std::size_t b) {
                     return reverse ? keys[b] < keys[a] : keys[a] < keys[b];
                   });
  std::string out;
  for (std::size_t i : order) {
    out += lines[i];
    out += "\r\n";
  }
  WriteText(dos, out);
  return 0;
}

}  // namespace interpreter
