// A forwarding decorator over the services of a simulated process (with
// the machine's fault plan between them, when there is one) that every
// program of a fault run is started through, the suite's interpreter and
// lister included, so that one tracker sees every DOS call of every process
// before a fault can strike it.
//
// It records each call that a fault can fail (with the process depth
// and whether it wrote towards the screen), stops a run that makes far more
// calls than any of these scenarios needs (a hang), and can cut the
// machine's power right after the Nth call: the machine drops everything
// not committed (unless the cut is a kill), and the program's next call
// throws a PowerCut, which
// nothing in the frame, the interpreter or the lister catches. Once the
// power is off no call reaches the machine; the calls that destructors make
// (closing handles on the way out) fail instead of throwing.
#ifndef TESTS_FAULTS_TRACKING_SERVICES_H_
#define TESTS_FAULTS_TRACKING_SERVICES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/forwarding_services.h"

namespace faults {

// Thrown out of the run when the power goes.
struct PowerCut {};
// Thrown when a run makes more calls than Tracker::call_limit.
struct Runaway {};

struct Tracker {
  explicit Tracker(platform::simulated::SimulatedMachine& m) : machine(m) {}

  struct Call {
    platform::Service service;
    int depth = 0;        // 0: the program, 1: the interpreter, 2: its child
    bool screen = false;  // DirectConsoleOutput, or a write to handle 1
  };

  platform::simulated::SimulatedMachine& machine;
  // Every call that a fault counts, in order.
  std::vector<Call> failable;
  long calls = 0;
  long call_limit = 200000;
  // Cut the power right after this call (counting every call); 0: never.
  long cut_after = 0;
  // The cut is a kill instead: the programs stop there, what they wrote
  // stays, and their handles close as their processes go.
  bool kill_only = false;
  bool power_off = false;
  // A sweep that does not make its copies durable: CommitFile does nothing.
  bool skip_commit = false;
  // An interpreter whose COPY does not commit what it wrote, as DOS's own
  // does not: CommitFile of a child does nothing. A power cut keeps it so.
  bool skip_child_commits = false;
  int depth = 0;

  // The power is back and no cut is planned.
  void PowerBack() {
    power_off = false;
    cut_after = 0;
    kill_only = false;
    skip_commit = false;
    calls = 0;
    failable.clear();
  }
};

class TrackingServices : public platform::testing::ForwardingServices {
 public:
  TrackingServices(platform::DosServices& process, Tracker& tracker)
      : ForwardingServices(process), tracker_(tracker), depth_(tracker.depth) {}

  platform::DosResult<std::size_t> WriteFile(
      platform::DosHandle handle, std::span<const std::uint8_t> data) override;
  platform::DosStatus CommitFile(platform::DosHandle handle) override;
  platform::DosStatus Execute(const std::string& program,
                              const std::string& tail) override;

 protected:
  // Throws PowerCut, or stops the call, once the power is off.
  std::optional<platform::DosStatus> Before(platform::Service service) override;
  // Cuts the power when the call that Before counted is the chosen one; for
  // Execute that is once the child has ended.
  void After(platform::Service service,
             const platform::DosStatus& reported) override;

 private:
  // CommitFile is made and counted, but nothing reaches the disk.
  bool SkipsCommit() const {
    return tracker_.skip_commit || (tracker_.skip_child_commits && depth_ > 0);
  }

  Tracker& tracker_;
  int depth_;
  long entered_ = 0;
  bool screen_ = false;  // the call begun writes towards the screen
};

}  // namespace faults

#endif  // TESTS_FAULTS_TRACKING_SERVICES_H_
