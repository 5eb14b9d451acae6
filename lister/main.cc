// PKUNZIP on the host: the lister over the host's DOS services.
#include "lister/lister.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  auto host = platform::HostFromMain(argc, argv);
  return lister::RunLister(*host);
}
