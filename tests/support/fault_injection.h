// A decorator that fails calls of any implementation of the DOS services,
// the POSIX host's as well as the simulated machine's, by a plan: "fail the
// Nth call of this service (or of any service that reports a status) with
// this DOS error or critical error, once or from then on".
#ifndef TESTS_SUPPORT_FAULT_INJECTION_H_
#define TESTS_SUPPORT_FAULT_INJECTION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
  // report success with that count.
  std::optional<std::size_t> short_write;
};

class FaultInjectingServices : public ForwardingServices {
 public:
  using ForwardingServices::ForwardingServices;

  // Throws std::invalid_argument for a fault that could never fire: one for
  // a service that reports no status, or a short write of another service.
  void AddFault(Fault fault);
  // How many calls the faults have failed.
  int FaultsFired() const { return fired_; }

  DosResult<std::size_t> WriteFile(DosHandle handle,
                                   std::span<const std::uint8_t> data) override;
  std::uint16_t ExtendedError() override;

 protected:
  std::optional<DosStatus> Before(Service service) override;
  void After(Service service) override;

 private:
  struct Planned {
    Fault fault;
    int seen = 0;
  };
  // The fault that strikes the call now beginning, if any.
  std::optional<Fault> Strike(Service service);

  std::vector<Planned> plan_;
  int fired_ = 0;
  // Set by the call a fault failed, until a call that can fail reaches the
  // target, which then tells its own.
  std::optional<std::uint16_t> extended_;
};

}  // namespace platform::testing

#endif  // TESTS_SUPPORT_FAULT_INJECTION_H_
