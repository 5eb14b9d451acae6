// cmdinterp: the suite's command interpreter on the host.
#include <string>
#include <string_view>

#include "interpreter/interpreter.h"
#include "platform/host.h"
#include "platform/usage.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: cmdinterp /C COMMAND\n"
    "       cmdinterp FILE[.BAT] [ARGS...]\n"
    "       cmdinterp < LINES\n"
    "Runs one command line given after /C, a batch file with its arguments,\n"
    "or every line of standard input, as DOS's command interpreter would:\n"
    "COPY, DEL, ERASE, REM, ECHO, SET, IF, FOR, GOTO, CALL, SHIFT, PAUSE, CD,\n"
    "MD, RD, REN and TYPE in any case, any other first word a program or a\n"
    "batch file, looked for in the suite's directory, the current directory\n"
    "and PATH; \"> FILE\", \">> FILE\", \"< FILE\", \"|\" and device names such\n"
    "as NUL. Messages go to standard output with CR LF.\n"
    "Exit codes: after a batch file its last ERRORLEVEL; otherwise 0 the\n"
    "(last) command succeeded, 1 it failed.\n"
    "See cmdinterp(1).\n";

}  // namespace

int main(int argc, char** argv) {
  auto host = platform::HostFromMain(argc, argv);
  if (platform::AsksForUsage(host->CommandTailBytes())) {
    platform::WriteUsage(*host, kUsage);
    return 0;
  }
  interpreter::InterpreterSettings settings;
  settings.arguments = platform::HostArguments(argc, argv);
  // The helpers' directory, and beside it the programs' own, so that a
  // batch file finds SORVELIN and BRANTOLE as they are installed.
  settings.program_directories.push_back(platform::HostHelperDirectory());
  std::string own = platform::HostProgramDirectory();
  if (own != settings.program_directories.front()) {
    settings.program_directories.push_back(own);
  }
  return interpreter::RunInterpreter(*host, settings);
}
