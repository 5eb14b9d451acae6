// BRANTOLE on the POSIX host.
#include "brantole/brantole.h"
#include "frame/frame.h"
#include "platform/posix/posix_host.h"

int main(int argc, char** argv) {
  auto host = platform::posix::PosixHost::FromMain(argc, argv);
  return frame::RunProgram(*host, brantole::BrantoleProgram());
}
