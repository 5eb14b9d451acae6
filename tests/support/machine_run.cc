#include "tests/support/machine_run.h"

#include <utility>

namespace test_support {

Outcome RunOnMachine(platform::simulated::SimulatedMachine& machine,
                     const frame::ProgramDefinition& program,
                     platform::simulated::ProcessOptions options,
                     const ServicesWrapper& wrap) {
  std::size_t screen_before = machine.Screen().size();
  Outcome outcome;
  {
    auto process = machine.StartProcess(std::move(options));
    std::unique_ptr<platform::DosServices> wrapped;
    if (wrap) wrapped = wrap(process->services());
    outcome.exit_code =
        frame::RunProgram(wrapped ? *wrapped : process->services(), program);
  }
  outcome.output = machine.Screen().substr(screen_before);
  return outcome;
}

}  // namespace test_support
