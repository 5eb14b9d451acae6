#include "tests/support/machine_faults.h"

#include <memory>
#include <string>

namespace platform::testing {
namespace {

class ProcessFaults : public FaultInjectingServices {
 public:
  using FaultInjectingServices::FaultInjectingServices;

  // The machine makes it of LongFileName, and so the plan counts it.
  DosResult<std::string> KeptNamePath(const std::string& source,
                                      const std::string& directory) override {
    return DosServices::KeptNamePath(source, directory);
  }
};

}  // namespace

MachineFaults::MachineFaults(simulated::SimulatedMachine& machine)
    : machine_(machine) {
  machine_.SetServicesDecorator([this](DosServices& process) {
    return std::make_unique<ProcessFaults>(process, *this);
  });
}

MachineFaults::~MachineFaults() { machine_.SetServicesDecorator(nullptr); }

}  // namespace platform::testing
