// The suite's command interpreter: what the program named by COMSPEC does on
// hosts without DOS's own. It runs one command line given after "/C" in its
// command tail, or, with an empty tail, every line of its standard input.
//
// It knows the internal commands COPY, DEL (and ERASE) and REM, in any case;
// any other first word names a program, which it looks up and starts with
// Execute. Output redirection "> FILE", ">> FILE", input redirection
// "< FILE" and device names (">NUL") are made as DOS makes them: the file is
// opened and forced onto handle 1 (or 0) for the command's duration. Its
// messages go to handle 1 with CR LF line ends, so ">NUL" silences them.
//
// Everything goes through the DOS services; nothing here throws.
#ifndef PLATFORM_INTERPRETER_INTERPRETER_H_
#define PLATFORM_INTERPRETER_INTERPRETER_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace platform::interpreter {

inline constexpr int kCommandSucceeded = 0;
inline constexpr int kCommandFailed = 1;

struct InterpreterSettings {
  // The directory holding the suite's programs, as a path the services
  // resolve (a DOS path, or a host path on the host). Programs are looked
  // for there after the current directory and before PATH. Empty: not used.
  std::string program_directory;
};

// Runs the interpreter over the services' command tail and returns its exit
// code: 0 when the (last) command succeeded, 1 when it failed. A tail that
// is neither empty nor starts with "/C" (any case) is refused with 1.
int RunInterpreter(DosServices& dos, const InterpreterSettings& settings);

// Runs one command line (without its line end) with its redirections.
int RunCommandLine(DosServices& dos, const InterpreterSettings& settings,
                   std::string_view line);

// Where the program a command word names is, as the path to hand to Execute;
// nothing when it cannot be found. A word holding "\", "/" or ":" is a path
// and is tried as it stands; any other word is tried in the current
// directory, then the program directory, then each directory of the PATH
// environment string (";"-separated; entries starting with "/" may also be
// ":"-separated). Without an extension the word is tried as given, then
// with ".COM", then with ".EXE".
std::optional<std::string> FindProgram(DosServices& dos,
                                       const InterpreterSettings& settings,
                                       std::string_view word);

}  // namespace platform::interpreter

#endif  // PLATFORM_INTERPRETER_INTERPRETER_H_
