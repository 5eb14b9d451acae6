// SORVELIN on the host.
#include "frame/frame.h"
#include "platform/host.h"
#include "sorvelin/sorvelin.h"

int main(int argc, char** argv) {
  auto host = platform::ToolHostFromMain(argc, argv);
  return frame::RunProgram(*host, sorvelin::SorvelinProgram());
}
