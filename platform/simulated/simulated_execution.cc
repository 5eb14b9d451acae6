// Programs run as children of a process.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/simulated/machine_parts.h"
#include "platform/simulated/simulated_dos.h"

namespace platform::simulated {

using namespace parts;

// --- Programs
// ------------------------------------------------------------------------

DosStatus SimulatedProcess::Execute(const std::string& program,
                                    const std::string& tail) {
  machine_.Enter(Service::kExecute);
  return Report(DoExecute(program, tail));
}

DosStatus SimulatedProcess::DoExecute(const std::string& program,
                                      const std::string& tail) {
  auto r = machine_.Resolve(program);
  if (r.error) return Error(r.error);
  if (r.device) return Error(dos_error::kAccessDenied);
  if (auto critical = machine_.FindDrive(r.drive)->NotReady()) {
    return *critical;
  }
  if (!r.node) return Error(dos_error::kFileNotFound);
  if (r.node->directory) return Error(dos_error::kAccessDenied);
  auto installed = machine_.programs_.find(r.full);
  if (installed == machine_.programs_.end()) {
    return Error(dos_error::kBadFormat);
  }
  if (machine_.free_memory_ < installed->second.paragraphs) {
    return Error(dos_error::kNotEnoughMemory);
  }
  machine_.executions_.push_back({r.full, tail});
  SimulatedMachine::Program run = installed->second.program;

  ProcessOptions child_options;
  child_options.command_tail = CommandTailText(tail);
  child_options.environment = options_.environment;
  // The child's block is all the free memory there is.
  SimulatedProcess child(machine_, std::move(child_options),
                         machine_.free_memory_);
  machine_.free_memory_ = 0;
  child.handles_ = handles_;
  struct GiveBack {
    SimulatedProcess& child;
    ~GiveBack() {
      child.machine_.free_memory_ =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(
              std::uint32_t{child.machine_.free_memory_} + child.program_memory(),
              0xFFFF));
      child.SetProgramMemory(0);
    }
  } give_back{child};
  struct Running {
    SimulatedMachine& machine;
    ~Running() { machine.running_.pop_back(); }
  } running{machine_};
  machine_.running_.push_back(&child);
  run(child.services());
  child_return_code_ = child.return_code_;
  // The child's terminate call is the first after this program's exit-code
  // hook went in: it ends with the hooked byte and takes the hook away.
  if (KeptExitCode() && !exit_hook_consumed_) {
    child_return_code_ = *KeptExitCode();
    exit_hook_consumed_ = true;
  }
  return DosStatus::Ok();
}

std::uint8_t SimulatedProcess::ChildReturnCode() {
  machine_.Enter(Service::kChildReturnCode);
  return child_return_code_;
}

void SimulatedProcess::SetEnvironmentStrings(std::vector<std::string> strings) {
  machine_.Enter(Service::kSetEnvironmentStrings);
  options_.environment = std::move(strings);
}

bool SimulatedProcess::TakeBreak() {
  machine_.Enter(Service::kTakeBreak);
  return std::exchange(machine_.break_pending_, false);
}

}  // namespace platform::simulated
