#include "interpreter/commands.h"

#include <algorithm>
#include <array>
#include <vector>

namespace interpreter {

namespace {

constexpr std::array kCommands = {
#define INTERPRETER_COMMAND_ROW(name, function, form, joins) \
  Command{name, function, CommandForm::form, joins},
    INTERPRETER_COMMANDS(INTERPRETER_COMMAND_ROW)
#undef INTERPRETER_COMMAND_ROW
};

// The longest name in the list.
constexpr std::size_t kLongestName = [] {
  std::size_t longest = 0;
  for (const Command& command : kCommands) {
    longest = std::max(longest, command.name.size());
  }
  return longest;
}();

// The rows by the first letter of their names.
struct ByLetter {
  std::array<std::vector<const Command*>, 26> rows;
  ByLetter() {
    for (const Command& command : kCommands) {
      rows[static_cast<std::size_t>(command.name[0] - 'A')].push_back(&command);
    }
  }
};

}  // namespace

// Every line asks: the word's first letters are upper-cased once, and only
// the rows of its first letter are compared.
const Command* FindCommand(std::string_view word) {
  char upper[kLongestName];
  std::size_t length = std::min(word.size(), kLongestName);
  if (length == 0) return nullptr;
  for (std::size_t i = 0; i < length; ++i) {
    char c = word[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (upper[0] < 'A' || upper[0] > 'Z') return nullptr;
  static const ByLetter by_letter;
  std::string_view start(upper, length);
  for (const Command* command :
       by_letter.rows[static_cast<std::size_t>(upper[0] - 'A')]) {
    std::string_view name = command->name;
    if (name.size() > length || start.substr(0, name.size()) != name) {
      continue;
    }
    if (word.size() == name.size() ||
        command->joins.find(word[name.size()]) != std::string_view::npos) {
      return command;
    }
  }
  return nullptr;
}

std::span<const Command> AllCommands() { return kCommands; }

}  // namespace interpreter
