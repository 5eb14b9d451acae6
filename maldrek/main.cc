// MALDREK on the host.
#include "frame/frame.h"
#include "maldrek/maldrek.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  auto host = platform::ToolHostFromMain(argc, argv);
  return frame::RunProgram(*host, maldrek::MaldrekProgram());
}
