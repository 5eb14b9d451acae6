#include "interpreter/standard_io.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace interpreter {

namespace {

using platform::DosResult;
using platform::DosServices;
using platform::kStandardInput;
using platform::kStandardOutput;

constexpr std::uint8_t kEndOfData = 0x1A;
}  // namespace

void WriteText(DosServices& dos, std::string_view text) {
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                         text.size());
  while (!bytes.empty()) {
    DosResult<std::size_t> written = dos.WriteFile(kStandardOutput, bytes);
    if (!written.ok() || written.value == 0) return;
    bytes = bytes.subspan(std::min(written.value, bytes.size()));
  }
}

void WriteLine(DosServices& dos, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(dos, line);
}

std::optional<std::string> ReadInputLine(DosServices& dos) {
  std::string line;
  bool any = false;
  while (true) {
    std::uint8_t byte = 0;
    DosResult<std::size_t> read =
        dos.ReadFile(kStandardInput, std::span(&byte, 1));
    if (!read.ok() || read.value == 0 || byte == kEndOfData) break;
    any = true;
    if (byte == '\n') return line;
    if (byte == '\r') continue;
    line += static_cast<char>(byte);
  }
  if (!any) return std::nullopt;
  return line;
}

std::optional<std::string> ReadText(DosServices& dos,
                                    platform::DosHandle handle) {
  std::string text;
  std::vector<std::uint8_t> buffer(16384);
  while (true) {
    DosResult<std::size_t> read = dos.ReadFile(handle, buffer);
    if (!read.ok()) return std::nullopt;
    if (read.value == 0) return text;
    std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                           std::min(read.value, buffer.size()));
    std::size_t end = bytes.find('\x1A');
    text += bytes.substr(0, end);
    if (end != std::string_view::npos) return text;
  }
}

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

bool AskYesNo(DosServices& dos, std::string_view prompt) {
  WriteText(dos, prompt);
  std::optional<std::string> answer = ReadInputLine(dos);
  WriteText(dos, "\r\n");
  if (!answer) return false;
  std::size_t first = answer->find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  char c = (*answer)[first];
  return c == 'Y' || c == 'y';
}

}  // namespace interpreter
