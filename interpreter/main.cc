// cmdinterp: the suite's command interpreter on the host.
#include <string>
#include <string_view>

#include "interpreter/interpreter.h"
#include "lister/lister.h"
#include "platform/host.h"
#include "platform/usage.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: cmdinterp [/E:n] /C COMMAND\n"
    "       cmdinterp FILE[.BAT] [ARGS...]\n"
    "       cmdinterp < LINES\n"
    "Runs one command line given after /C, a batch file with its arguments\n"
    "(each one parameter as it stands), or every line of standard input, as\n"
    "DOS's command interpreter would. Its own commands work in any case; any\n"
    "other first word is a program or a batch file: the suite's programs\n"
    "where they are installed, any other as DOS looks for it (the current\n"
    "directory, then PATH, with .COM, .EXE and .BAT), then a Linux program;\n"
    "\"> FILE\", \">> FILE\", \"< FILE\", \"|\" and device names such as NUL.\n"
    "Messages go to standard output with CR LF.\n"
    "Exit codes: after a batch file its last ERRORLEVEL; otherwise 0 the\n"
    "(last) command succeeded, 1 it failed.\n";

}  // namespace

int main(int argc, char** argv) {
  auto host = platform::HostFromMain(argc, argv);
  // "/C PKUNZIP ..." with the suite's own lister, as BRANTOLE runs it, then
  // needs no second program start.
  platform::CarryHelperProgram(*host, "PKUNZIP", lister::RunLister);
  if (platform::AsksForUsage(host->CommandTailBytes())) {
    platform::WriteUsage(*host, kUsage, "cmdinterp");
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
