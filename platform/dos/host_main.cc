// DOS itself as the host of the DOS build.
#include "platform/dos/dos_machine.h"
#include "platform/host.h"

namespace platform {

std::unique_ptr<DosServices> HostFromMain(int, char**) {
  return std::make_unique<dos::DosMachine>();
}

// DOS hands a program its command tail as it was typed.
std::unique_ptr<DosServices> ToolHostFromMain(int argc, char** argv) {
  return HostFromMain(argc, argv);
}

// DOS finds the lister on PATH, as any program.
std::string HostHelperDirectory() { return ""; }

std::string HostProgramDirectory() { return ""; }

// DOS puts no program in another's place.
void CarryHelperProgram(DosServices&, const std::string&, HelperRoutine) {}

}  // namespace platform
