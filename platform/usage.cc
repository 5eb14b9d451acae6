#include "platform/usage.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dos_names.h"

namespace platform {

bool AsksForUsage(std::string_view tail_bytes) {
  std::size_t start = tail_bytes.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::size_t stop = tail_bytes.find_first_of(std::string_view("\r\0", 2), start);
  if (stop == std::string_view::npos) stop = tail_bytes.size();
  std::string_view tail = tail_bytes.substr(start, stop - start);
  return tail == "/?" || EqualsIgnoringCase(tail, "--help");
}

std::string DocumentationLine(std::string_view program) {
#if defined(_WIN32)
  (void)program;
  return "See README.txt beside this program.\n";
#else
  return "See " + std::string(program) + "(1).\n";
#endif
}

void WriteUsage(DosServices& dos, std::string_view text,
                std::string_view program) {
  std::string whole = std::string(text) + DocumentationLine(program);
  std::string bytes;
  bytes.reserve(whole.size() + 64);
  for (char c : whole) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        bytes.size());
  while (!data.empty()) {
    DosResult<std::size_t> wrote = dos.WriteFile(kStandardOutput, data);
    if (!wrote.ok() || wrote.value == 0) return;
    data = data.subspan(std::min(wrote.value, data.size()));
  }
}

}  // namespace platform
