// The suite's command interpreter: what the program named by COMSPEC does on
// hosts without DOS's own. Its command tail is "/C" and one command line,
// or a batch file's name and its arguments, or nothing: then it runs every
// line of its standard input. Where the host hands it its arguments one by
// one, each argument after a batch file's name is one of its parameters.
//
// Its own commands, in any case, are those of DOS 6.22's COMMAND.COM and
// DOS's programs that batch files lean on (commands.h has the list). Any
// other first word names a program or a batch file, which is looked up
// (FindProgram): a program is started with Execute and its return code
// becomes ERRORLEVEL, which internal commands leave alone; a batch file
// named takes the place of the one running, one named after CALL runs and
// returns. Output redirection "> FILE", ">> FILE", input redirection
// "< FILE" and device names (">NUL") are made as DOS makes them, and "A |
// B" runs A into a file that B then reads (line_runner.h). SET changes the
// interpreter's environment, which the programs it starts and the batch
// files it runs share. Its messages go to handle 1 with CR LF line ends, so
// ">NUL" silences them.
//
// Everything goes through the DOS services; nothing here throws.
#ifndef INTERPRETER_INTERPRETER_H_
#define INTERPRETER_INTERPRETER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"

namespace interpreter {

inline constexpr int kCommandSucceeded = 0;
inline constexpr int kCommandFailed = 1;

struct InterpreterSettings {
  // The directories holding the suite's programs, in the order searched,
  // as paths the services resolve (DOS paths, or host paths on the host);
  // FindProgram tells when they are searched.
  std::vector<std::string> program_directories;
  // The names of the suite's own programs, in upper case and without an
  // extension: on a host only these are looked for in program_directories.
  std::vector<std::string> suite_programs = {"BRANTOLE", "MALDREK", "SORVELIN",
                                             "PKUNZIP", "CMDINTERP"};
  // The arguments the interpreter was started with, one by one, where the
  // host has them so (argv[1] on of the program on the host); empty: the
  // command tail is all there is. When the first is no switch, it names
  // the batch file and each further one is one of its parameters, taken as
  // it stands: none is read again for blanks, redirections or pipes.
  std::vector<std::string> arguments;
};

// Runs the interpreter over the services' command tail, or over the
// settings' arguments, and returns its exit code: ERRORLEVEL at the end
// when a batch file was run, otherwise 0 when the (last) command succeeded
// and 1 when it failed. A tail that starts with "/" but not "/C" (any case)
// is refused with 1. So is, with one line naming it, an argument that holds
// a character the batch language reads as no part of a parameter ("<",
// ">", "|", NUL, CR or LF), before anything runs.
int RunInterpreter(platform::DosServices& dos,
                   const InterpreterSettings& settings);

// Runs one command line (without its line end) with its redirections, and
// any batch file it starts to its end; the exit code as RunInterpreter's.
int RunCommandLine(platform::DosServices& dos,
                   const InterpreterSettings& settings, std::string_view line);

// Where the program a command word names is, as the path to hand to Execute;
// nothing when it cannot be found. A word holding "\", "/" or ":" is a path
// and is tried as it stands. Any other word is looked for as DOS looks for
// it: in the current directory, then in each directory of the PATH
// environment string (";"-separated; entries starting with "/" may also be
// ":"-separated), in each with ".COM", ".EXE" and ".BAT" after it (or as it
// stands when it has an extension). Where the services' ProgramSearchOrder
// says kSuiteDirectoryFirst (a host), a word naming one of the suite's own
// programs is looked for in the program directories first, as it stands and
// with ".EXE", and a word without an extension is then also tried as it
// stands in the current directory and the PATH: a host's own program. Where
// it says kCurrentDirectoryFirst (DOS), the program directories come after
// the current directory.
std::optional<std::string> FindProgram(platform::DosServices& dos,
                                       const InterpreterSettings& settings,
                                       std::string_view word);

}  // namespace interpreter

#endif  // INTERPRETER_INTERPRETER_H_
