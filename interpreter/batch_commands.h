// The commands that batch files use beside COPY and DEL, and the line
// runner they call back into. Each returns kCommandSucceeded or
// kCommandFailed; none changes ERRORLEVEL, as DOS's internal commands do
// not. Messages go to handle 1.
#ifndef INTERPRETER_BATCH_COMMANDS_H_
#define INTERPRETER_BATCH_COMMANDS_H_

#include <span>
#include <string>
#include <string_view>

#include "interpreter/session.h"

namespace interpreter {

// One command line in the session: pipes, IF, FOR, redirections, the
// internal commands, batch files and programs.
int RunLineInSession(Session& session, std::string_view line);

// ECHO: `text` is what follows the word ECHO. Nothing: the state; ON or
// OFF: sets it; otherwise the text after its first separator. "ECHO." is
// given as ".": an empty line.
int RunEcho(Session& session, std::string_view text);

// SET alone lists the environment; SET NAME=value sets NAME (upper-cased),
// SET NAME= removes it.
int RunSet(Session& session, std::string_view text);

// IF [NOT] ERRORLEVEL n | EXIST name | a==b command: `text` is what
// follows IF. ERRORLEVEL n holds when ERRORLEVEL is n or more; EXIST takes
// wildcards and a device name in an existing directory; == compares exactly.
int RunIf(Session& session, std::string_view text);

// FOR %V IN (set) DO command: `text` is what follows FOR. Items with
// wildcards stand for the files they match, each with the pattern's
// directory in front; the others stand as written.
int RunFor(Session& session, std::string_view text);

// CD (CHDIR) shows or changes the current directory; MD (MKDIR) and RD
// (RMDIR) make and remove one.
int RunChangeDirectory(Session& session, std::span<const std::string> words);
int RunMakeDirectory(Session& session, std::span<const std::string> words);
int RunRemoveDirectory(Session& session, std::span<const std::string> words);

// REN (RENAME) old new: new is a name in old's directory; wildcards in
// old rename every match, "?" and "*" in new keeping the old characters.
int RunRename(Session& session, std::span<const std::string> words);

// TYPE file: its bytes to handle 1, up to a 1Ah.
int RunType(Session& session, std::span<const std::string> words);

// PAUSE: "Press any key to continue . . ." and one byte from handle 0.
int RunPause(Session& session);

// SHIFT: %1 becomes %0, and so on.
int RunShift(Session& session);

}  // namespace interpreter

#endif  // INTERPRETER_BATCH_COMMANDS_H_
