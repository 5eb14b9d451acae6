// A fault plan for every process of a simulated machine: while it lives,
// each process the machine starts (by StartProcess or by Execute) runs its
// program on a FaultInjectingServices over it, all of them sharing this
// plan. So the Nth call is counted across a program and every child it runs,
// from the moment the fault was added. A process started before the plan
// was made runs without it; the plan must outlive the processes it reaches.
//
// The program a test starts itself must run on the process's services().
#ifndef TESTS_SUPPORT_MACHINE_FAULTS_H_
#define TESTS_SUPPORT_MACHINE_FAULTS_H_

#include "platform/simulated/simulated_dos.h"
#include "tests/support/fault_injection.h"

namespace platform::testing {

class MachineFaults : public FaultPlan {
 public:
  explicit MachineFaults(simulated::SimulatedMachine& machine);
  // Processes started afterwards run undecorated.
  ~MachineFaults();

 private:
  simulated::SimulatedMachine& machine_;
};

}  // namespace platform::testing

#endif  // TESTS_SUPPORT_MACHINE_FAULTS_H_
