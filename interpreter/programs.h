// Commands that are none of the interpreter's own: a program, started and
// waited for, or a batch file (FindProgram, interpreter.h, says where each
// is looked for).
#ifndef INTERPRETER_PROGRAMS_H_
#define INTERPRETER_PROGRAMS_H_

#include <span>
#include <string>
#include <string_view>

#include "interpreter/session.h"

namespace interpreter {

// Runs the program or batch file that words[0] names, with `tail` (what
// follows the word, its leading blank kept) as a program's command tail or
// split into a batch file's arguments as DOS splits them: at blanks,
// commas, semicolons and equals signs. A program's return code becomes
// ERRORLEVEL. A batch file named with `call` runs to its end and returns;
// without, it takes the place of the one running (StartBatch). "Bad command
// or file name" when nothing is found or the program cannot start.
int RunExternal(Session& session, std::span<const std::string> words,
                std::string_view tail, bool call);

// Whether a program's path names a batch file (its extension is ".BAT").
bool IsBatchFile(std::string_view path);

}  // namespace interpreter

#endif  // INTERPRETER_PROGRAMS_H_
