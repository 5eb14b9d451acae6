// MALDREK on the POSIX host.
#include "frame/frame.h"
#include "maldrek/maldrek.h"
#include "platform/posix/posix_host.h"

int main(int argc, char** argv) {
  auto host = platform::posix::PosixHost::FromMain(argc, argv);
  return frame::RunProgram(*host, maldrek::MaldrekProgram());
}
