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
  std::string documentation = DocumentationLine(program);
  std::string bytes;
  bytes.reserve(text.size() + documentation.size() + 64);
  auto put = [&bytes](char c) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, kSeparatorsMark.size(), kSeparatorsMark) == 0) {
      std::string_view all = dos.PathSeparators();
      for (std::size_t k = 0; k < all.size(); ++k) {
        if (k > 0) {
          for (char c : std::string_view(k + 1 == all.size() ? " or " : ", ")) {
            put(c);
          }
        }
        put('"');
        put(all[k]);
        put('"');
      }
      i += kSeparatorsMark.size() - 1;
    } else if (text.compare(i, kNameLengthMark.size(), kNameLengthMark) == 0) {
      char digits[20];
      int count = 0;
      for (std::size_t v = dos.MaxNameLength(); count == 0 || v != 0; v /= 10) {
        digits[count++] = static_cast<char>('0' + v % 10);
      }
      while (count > 0) put(digits[--count]);
      i += kNameLengthMark.size() - 1;
    } else {
      put(text[i]);
    }
  }
  for (char c : documentation) put(c);
  auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        bytes.size());
  while (!data.empty()) {
    DosResult<std::size_t> wrote = dos.WriteFile(kStandardOutput, data);
    if (!wrote.ok() || wrote.value == 0) return;
    data = data.subspan(std::min(wrote.value, data.size()));
  }
}

}  // namespace platform
