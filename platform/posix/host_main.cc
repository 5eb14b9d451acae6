// The POSIX host as the host of this build.
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/posix/posix_host.h"

namespace platform {

std::unique_ptr<DosServices> HostFromMain(int argc, char** argv) {
  return posix::PosixHost::FromMain(argc, argv);
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::unique_ptr<DosServices> ToolHostFromMain(int argc, char** argv) {
  return posix::PosixHost::FromMain(argc, argv, /*quote_grouped=*/true);
}

std::string HostHelperDirectory() { return posix::SuiteHelperDirectory(); }

std::string HostProgramDirectory() { return posix::SuiteProgramDirectory(); }

// The helper's file is its DOS name in lower case, as installed.
void CarryHelperProgram(DosServices& host, const std::string& dos_name,
                        HelperRoutine routine) {
  auto* posix_host = dynamic_cast<posix::PosixHost*>(&host);
  std::string directory = posix::SuiteHelperDirectory();
  if (posix_host == nullptr || directory.empty()) return;
  posix_host->CarryProgram(directory + "/" + AsciiLower(dos_name), routine);
}

}  // namespace platform
