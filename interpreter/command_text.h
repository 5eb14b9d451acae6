// Small pieces of command text that several commands take apart alike.
#ifndef INTERPRETER_COMMAND_TEXT_H_
#define INTERPRETER_COMMAND_TEXT_H_

#include <string_view>

#include "interpreter/command_line.h"
#include "interpreter/session.h"

namespace interpreter {

std::string_view TrimFront(std::string_view text);
std::string_view TrimBack(std::string_view text);

// The first word of `text` (blanks before it skipped); `text` is left
// after it.
std::string_view TakeWord(std::string_view& text);

// Says "Syntax error" and returns kCommandFailed.
int SyntaxError(Session& session);

}  // namespace interpreter

#endif  // INTERPRETER_COMMAND_TEXT_H_
