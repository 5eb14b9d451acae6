#include "tests/support/fault_injection.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform::testing {
namespace {

std::uint16_t ExtendedErrorOf(const Fault& fault) {
  if (fault.extended_error != 0) return fault.extended_error;
  return platform::ExtendedErrorOf(fault.status);
}

}  // namespace

void FaultInjectingServices::AddFault(Fault fault) {
  if (fault.service && !CanFail(*fault.service)) {
    throw std::invalid_argument(std::string(ServiceName(*fault.service)) +
                                " reports no status and cannot fail");
  }
  if (fault.short_write && fault.service &&
      *fault.service != Service::kWriteFile) {
    throw std::invalid_argument("a short write is a WriteFile fault");
  }
  plan_.push_back({std::move(fault), 0});
}

std::optional<Fault> FaultInjectingServices::Strike(Service service) {
  if (!CanFail(service)) return std::nullopt;
  std::optional<Fault> struck;
  for (Planned& planned : plan_) {
    const Fault& fault = planned.fault;
    if (fault.service && *fault.service != service) continue;
    ++planned.seen;
    bool hit = planned.seen == fault.nth ||
               (fault.persistent && planned.seen >= fault.nth);
    if (hit && !struck) struck = fault;
  }
  if (struck) ++fired_;
  return struck;
}

std::optional<DosStatus> FaultInjectingServices::Before(Service service) {
  // WriteFile counts itself, for its short writes.
  if (service == Service::kWriteFile) return std::nullopt;
  std::optional<Fault> struck = Strike(service);
  if (!struck) return std::nullopt;
  extended_ = ExtendedErrorOf(*struck);
  return struck->status;
}

DosResult<std::size_t> FaultInjectingServices::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  std::optional<Fault> struck = Strike(Service::kWriteFile);
  if (struck && struck->short_write) {
    return ForwardingServices::WriteFile(
        handle, data.first(std::min(*struck->short_write, data.size())));
  }
  if (struck) {
    extended_ = ExtendedErrorOf(*struck);
    return {struck->status, 0};
  }
  return ForwardingServices::WriteFile(handle, data);
}

void FaultInjectingServices::After(Service service) {
  if (CanFail(service)) extended_.reset();
}

std::uint16_t FaultInjectingServices::ExtendedError() {
  std::uint16_t own = ForwardingServices::ExtendedError();
  return extended_ ? *extended_ : own;
}

}  // namespace platform::testing
