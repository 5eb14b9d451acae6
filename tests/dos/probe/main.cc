// PROBE.COM: the probe on DOS itself, its log to standard output.
#include <span>
#include <string>

#include "platform/host.h"
#include "tests/dos/probe/probe.h"

int main(int argc, char** argv) {
  auto dos = platform::HostFromMain(argc, argv);
  std::string log = dos_probe::RunProbe(*dos);
  dos->WriteFile(platform::kStandardOutput,
                 std::span(reinterpret_cast<const std::uint8_t*>(log.data()),
                           log.size()));
  // The hook that the probe used up is not there to change this code.
  return 3;
}
