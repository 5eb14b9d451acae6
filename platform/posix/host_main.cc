// The POSIX host as the host of this build.
#include "platform/host.h"
#include "platform/posix/posix_host.h"

namespace platform {

std::unique_ptr<DosServices> HostFromMain(int argc, char** argv) {
  return posix::PosixHost::FromMain(argc, argv);
}

std::unique_ptr<DosServices> ToolHostFromMain(int argc, char** argv) {
  return posix::PosixHost::FromMain(argc, argv, /*quote_grouped=*/true);
}

std::string HostHelperDirectory() { return posix::SuiteHelperDirectory(); }

std::string HostProgramDirectory() { return posix::SuiteProgramDirectory(); }

}  // namespace platform
