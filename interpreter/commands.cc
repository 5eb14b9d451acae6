#include "interpreter/commands.h"

#include <array>

#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::EqualsIgnoringCase;

constexpr std::array kCommands = {
#define INTERPRETER_COMMAND_ROW(name, function, form, joins) \
  Command{name, function, CommandForm::form, joins},
    INTERPRETER_COMMANDS(INTERPRETER_COMMAND_ROW)
#undef INTERPRETER_COMMAND_ROW
};

}  // namespace

const Command* FindCommand(std::string_view word) {
  for (const Command& command : kCommands) {
    std::string_view name = command.name;
    if (word.size() < name.size() ||
        !EqualsIgnoringCase(word.substr(0, name.size()), name)) {
      continue;
    }
    if (word.size() == name.size() ||
        command.joins.find(word[name.size()]) != std::string_view::npos) {
      return &command;
    }
  }
  return nullptr;
}

std::span<const Command> AllCommands() { return kCommands; }

}  // namespace interpreter
