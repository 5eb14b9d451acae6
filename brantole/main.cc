// BRANTOLE on the host.
#include "brantole/brantole.h"
#include "frame/frame.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  auto host = platform::ToolHostFromMain(argc, argv);
  return frame::RunProgram(*host, brantole::BrantoleProgram());
}
