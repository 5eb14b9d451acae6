#include "tests/support/machine_faults.h"

#include <memory>

namespace platform::testing {

MachineFaults::MachineFaults(simulated::SimulatedMachine& machine)
    : machine_(machine) {
  machine_.SetServicesDecorator([this](DosServices& process) {
    return std::make_unique<FaultInjectingServices>(process, *this);
  });
}

MachineFaults::~MachineFaults() { machine_.SetServicesDecorator(nullptr); }

}  // namespace platform::testing
