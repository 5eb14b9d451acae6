// PKUNZIP on the POSIX host: the lister over the host's DOS services.
#include "lister/lister.h"
#include "platform/posix/posix_host.h"

int main(int argc, char** argv) {
  auto host = platform::posix::PosixHost::FromMain(argc, argv);
  return platform::lister::RunLister(*host);
}
