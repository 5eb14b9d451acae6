// cmdinterp: the suite's command interpreter on the POSIX host.
#include "platform/interpreter/interpreter.h"
#include "platform/posix/posix_host.h"

int main(int argc, char** argv) {
  auto host = platform::posix::PosixHost::FromMain(argc, argv);
  platform::interpreter::InterpreterSettings settings;
  settings.program_directory = platform::posix::SuiteProgramDirectory();
  return platform::interpreter::RunInterpreter(*host, settings);
}
