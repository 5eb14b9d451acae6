// SORVELIN on the POSIX host.
#include "frame/frame.h"
#include "platform/posix/posix_host.h"
#include "sorvelin/sorvelin.h"

int main(int argc, char** argv) {
  auto host = platform::posix::PosixHost::FromMain(argc, argv);
  return frame::RunProgram(*host, sorvelin::SorvelinProgram());
}
