#include "platform/posix/program_arguments.h"

#include <array>

#include "platform/posix/posix_host.h"

namespace platform::posix {

std::vector<std::string> SplitProgramArguments(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (true) {
    while (i < tail.size() && blank(tail[i])) ++i;
    if (i >= tail.size()) break;
    std::string word;
    bool quoted = false;
    while (i < tail.size() && (quoted || !blank(tail[i]))) {
      if (tail[i] == '\\') {
        std::size_t run = 0;
        while (i < tail.size() && tail[i] == '\\') {
          ++run;
          ++i;
        }
        if (i < tail.size() && tail[i] == '"') {
          word.append(run / 2, '\\');
          if (run % 2 == 1) {
            word += '"';
            ++i;
          }
        } else {
          word.append(run, '\\');
        }
        continue;
      }
      if (tail[i] == '"') {
        if (quoted && i + 1 < tail.size() && tail[i + 1] == '"') {
          word += '"';
          i += 2;
          quoted = false;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      word += tail[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool IsSuiteProgram(std::string_view host_path,
                    std::string_view program_directory) {
  static constexpr std::array<std::string_view, 5> kPrograms = {
      "brantole", "maldrek", "sorvelin", "pkunzip", "cmdinterp"};
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string_view::npos) return false;
  std::string_view directory =
      slash == 0 ? std::string_view("/") : host_path.substr(0, slash);
  std::string_view name = host_path.substr(slash + 1);
  bool ours = false;
  for (std::string_view program : kPrograms) ours = ours || name == program;
  return ours && (directory == program_directory ||
                  directory == SuiteHelperDirectory());
}

}  // namespace platform::posix
