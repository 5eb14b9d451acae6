// Runs a program's main routine in process on a simulated DOS machine, as
// its built binary runs on a host, and collects its Outcome: the exit code
// and what the console received during the run (as its output).
#ifndef TESTS_SUPPORT_MACHINE_RUN_H_
#define TESTS_SUPPORT_MACHINE_RUN_H_

#include <functional>
#include <memory>

#include "frame/frame.h"
#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/outcome.h"

namespace test_support {

// Puts a decorator (a tracker, say) between a process and its program.
using ServicesWrapper = std::function<std::unique_ptr<platform::DosServices>(
    platform::DosServices& process)>;

// Runs the program in a new process of the machine, on the process's
// services() or on what `wrap` makes of them. What the program throws
// beyond the frame reaches the caller.
Outcome RunOnMachine(platform::simulated::SimulatedMachine& machine,
                     const frame::ProgramDefinition& program,
                     platform::simulated::ProcessOptions options = {},
                     const ServicesWrapper& wrap = nullptr);

}  // namespace test_support

#endif  // TESTS_SUPPORT_MACHINE_RUN_H_
