// A DosServices that hands every call to another implementation, the
// simulated machine's or the host's, so that a decorator (a tracker, a fault
// injector) overrides only what it changes.
#ifndef TESTS_SUPPORT_FORWARDING_SERVICES_H_
#define TESTS_SUPPORT_FORWARDING_SERVICES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos_services.h"

namespace platform::testing {

class ForwardingServices : public DosServices {
 public:
  explicit ForwardingServices(DosServices& target) : target_(target) {}

  DosServices& target() { return target_; }

#define DOS_SERVICE DOS_SERVICE_OVERRIDE
#include "platform/dos_services.def"

 protected:
  // Called as each call begins. A status ends the call there, without
  // reaching the target: it is what the call reports, and a call that
  // reports no status does nothing and gives its type's empty value.
  virtual std::optional<DosStatus> Before(Service) { return std::nullopt; }
  // Called when a call that Before let through has returned, with the
  // status it reported (success for a call that reports none).
  virtual void After(Service, const DosStatus& /*reported*/) {}

  // Runs `call` between Before and After, as every forwarded call does.
  template <class Result, class Call>
  Result Forward(Service service, Call call) {
    if (std::optional<DosStatus> stopped = Before(service)) {
      return Stopped<Result>(*stopped);
    }
    if constexpr (std::is_void_v<Result>) {
      call();
      After(service, DosStatus::Ok());
    } else {
      Result result = call();
      After(service, Reported(result));
      return result;
    }
  }

 private:
  template <class Result>
  static DosStatus Reported(const Result& result) {
    if constexpr (std::is_same_v<Result, DosStatus>) {
      return result;
    } else if constexpr (requires(Result r) { r.status; }) {
      return result.status;
    } else {
      return DosStatus::Ok();
    }
  }

  template <class Result>
  static Result Stopped(const DosStatus& status) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else if constexpr (std::is_same_v<Result, DosStatus>) {
      return status;
    } else if constexpr (requires(Result r) { r.status; }) {
      Result result{};
      result.status = status;
      return result;
    } else {
      return Result{};
    }
  }

  DosServices& target_;
};

}  // namespace platform::testing

#endif  // TESTS_SUPPORT_FORWARDING_SERVICES_H_
