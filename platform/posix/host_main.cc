// The POSIX host as the host of this build.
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

}  // namespace platform
