// HOOKED.COM: puts the exit-code hook in place with 42 and ends with 0, so
// that the errorlevel shows what the hook made of its own end.
#include "platform/host.h"

int main(int argc, char** argv) {
  auto dos = platform::HostFromMain(argc, argv);
  dos->HookExitCode(42);
  return 0;
}
