// How one command line runs: its pipes, its redirections and its command,
// which the interpreter's list (commands.h) names or which is a program or
// a batch file (programs.h).
//
// "A | B" runs A with its output in a temporary file that B then reads, as
// DOS makes a pipe. "> FILE", ">> FILE" and "< FILE" put a file, or a
// device ("NUL"), on handle 1 or 0 for the command's run, as DOS does: the
// handle is saved with a duplicate, the file forced onto it, and the saved
// one forced back afterwards. A standard handle that cannot be put back
// ends every batch file with "Cannot restore the standard handles". A line
// holding a NUL byte is refused with "Syntax error" (a remark is not looked
// at).
#ifndef INTERPRETER_LINE_RUNNER_H_
#define INTERPRETER_LINE_RUNNER_H_

#include <string_view>

#include "interpreter/session.h"

namespace interpreter {

// Runs one line (without its line end) in the session; the command's
// kCommandSucceeded or kCommandFailed.
int RunLineInSession(Session& session, std::string_view line);

}  // namespace interpreter

#endif  // INTERPRETER_LINE_RUNNER_H_
