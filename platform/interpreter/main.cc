// cmdinterp: the suite's command interpreter on the host.
#include <string_view>

#include "platform/interpreter/interpreter.h"
#include "platform/host.h"
#include "platform/usage.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: cmdinterp /C COMMAND\n"
    "       cmdinterp < LINES\n"
    "Runs one command line given after /C, or every line of standard input,\n"
    "as DOS's command interpreter would: COPY, DEL, ERASE and REM in any case,\n"
    "any other first word a program, looked for in the current directory,\n"
    "the suite's directory and PATH; \"> FILE\", \">> FILE\", \"< FILE\" and\n"
    "device names such as NUL. Messages go to standard output with CR LF.\n"
    "Exit codes: 0 the (last) command succeeded, 1 it failed.\n"
    "See cmdinterp(1).\n";

}  // namespace

int main(int argc, char** argv) {
  auto host = platform::HostFromMain(argc, argv);
  if (platform::AsksForUsage(host->CommandTailBytes())) {
    platform::WriteUsage(*host, kUsage);
    return 0;
  }
  platform::interpreter::InterpreterSettings settings;
  settings.program_directory = platform::HostHelperDirectory();
  return platform::interpreter::RunInterpreter(*host, settings);
}
