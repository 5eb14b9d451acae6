// Failing calls of the DOS services by plan: "fail the Nth call of this
// service (or of any service that reports a status) with this DOS error or
// critical error, once or from then on". A decorator does it over any
// implementation, the POSIX host's as well as the simulated machine's;
// MachineFaults puts one over every process of a simulated machine, so that
// a plan reaches a program and every child it runs.
//
// A call that a fault fails does nothing but report the fault's status: it
// never reaches the implementation (the simulated machine does not log it).
// Services that report no status (Version, WaitForKey, ...) are never
// failed, and a fault for one is refused. ExtendedError afterwards reports
// the fault's extended error, or the one derived from its status, until a
// call that did reach the implementation fails; under DOS 2.x it stays the
// implementation's (0). A failed ResizeProgramMemory reports the block's
// present size as the largest DOS could give. On the simulated machine
// CopyFileContents is one call: faults of ReadFile and WriteFile do not
// reach its loop.
#ifndef TESTS_SUPPORT_FAULT_INJECTION_H_
#define TESTS_SUPPORT_FAULT_INJECTION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/dos_services.h"
#include "tests/support/forwarding_services.h"

namespace platform::testing {

struct Fault {
  // None: every call that reports a status counts.
  std::optional<Service> service;
  int nth = 1;  // the Nth counted call after the fault was added, from 1
  bool persistent = false;  // that call and every later one
  DosStatus status = DosStatus::Error(dos_error::kAccessDenied);
  // What ExtendedError reports afterwards; 0: derived from `status`.
  std::uint16_t extended_error = 0;
  // WriteFile only: write this many bytes (at most what was asked) and
  // report success with that count; `status` is then not used.
  std::optional<std::size_t> short_write;
};

// The faults that one or more decorators share: each call that any of them
// begins counts once, in the order the calls begin.
class FaultPlan {
 public:
  FaultPlan() = default;
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;

  // Throws std::invalid_argument for a fault that could never fire: one for
  // a service that reports no status, or a short write of another service.
  void AddFault(Fault fault);
  void ClearFaults() { planned_.clear(); }
  // How many calls the faults have failed.
  int FaultsFired() const { return fired_; }

 private:
  friend class FaultInjectingServices;
  struct Planned {
    Fault fault;
    int seen = 0;
  };
  // Counts the call now beginning; the fault that strikes it, if any.
  std::optional<Fault> Strike(Service service);

  std::vector<Planned> planned_;
  int fired_ = 0;
  // Set by the call a fault failed, until a call that reached the target
  // fails: DOS keeps one extended error for the whole machine.
  std::optional<std::uint16_t> extended_;
};

class FaultInjectingServices : public ForwardingServices {
 public:
  // With a plan of its own.
  explicit FaultInjectingServices(DosServices& target);
  // With a plan shared with other decorators; the plan must outlive it.
  FaultInjectingServices(DosServices& target, FaultPlan& plan);

  void AddFault(Fault fault) { plan_.AddFault(std::move(fault)); }
  int FaultsFired() const { return plan_.FaultsFired(); }

  DosResult<std::size_t> WriteFile(DosHandle handle,
                                   std::span<const std::uint8_t> data) override;
  DosResult<std::uint16_t> ResizeProgramMemory(
      std::uint16_t paragraphs) override;
  std::uint16_t ExtendedError() override;

 protected:
  std::optional<DosStatus> Before(Service service) override;
  void After(Service service, const DosStatus& reported) override;

 private:
  FaultPlan own_plan_;
  FaultPlan& plan_;
};

}  // namespace platform::testing

#endif  // TESTS_SUPPORT_FAULT_INJECTION_H_
