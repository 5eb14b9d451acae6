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

void FaultPlan::AddFault(Fault fault) {
  if (fault.service && !CanFail(*fault.service)) {
    throw std::invalid_argument(std::string(ServiceName(*fault.service)) +
                                " reports no status and cannot fail");
  }
  if (fault.short_write && fault.service &&
      *fault.service != Service::kWriteFile) {
    throw std::invalid_argument("a short write is a WriteFile fault");
  }
  planned_.push_back({std::move(fault), 0});
}

std::optional<Fault> FaultPlan::Strike(Service service) {
  if (!CanFail(service)) return std::nullopt;
  std::optional<Fault> struck;
  for (Planned& planned : planned_) {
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

FaultInjectingServices::FaultInjectingServices(DosServices& target)
    : ForwardingServices(target), plan_(own_plan_) {}

FaultInjectingServices::FaultInjectingServices(DosServices& target,
                                               FaultPlan& plan)
    : ForwardingServices(target), plan_(plan) {}

std::optional<DosStatus> FaultInjectingServices::Before(Service service) {
  // These count themselves, for what they report beside the status.
  if (service == Service::kWriteFile ||
      service == Service::kResizeProgramMemory) {
    return std::nullopt;
  }
  std::optional<Fault> struck = plan_.Strike(service);
  if (!struck) return std::nullopt;
  plan_.extended_ = ExtendedErrorOf(*struck);
  return struck->status;
}

DosResult<std::size_t> FaultInjectingServices::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  std::optional<Fault> struck = plan_.Strike(Service::kWriteFile);
  if (struck && struck->short_write) {
    return ForwardingServices::WriteFile(
        handle, data.first(std::min(*struck->short_write, data.size())));
  }
  if (struck) {
    plan_.extended_ = ExtendedErrorOf(*struck);
    return {struck->status, 0};
  }
  return ForwardingServices::WriteFile(handle, data);
}

DosResult<std::uint16_t> FaultInjectingServices::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  std::optional<Fault> struck = plan_.Strike(Service::kResizeProgramMemory);
  if (struck) {
    plan_.extended_ = ExtendedErrorOf(*struck);
    // The block it has is one DOS can surely give.
    return {struck->status, target().ProgramMemory()};
  }
  return ForwardingServices::ResizeProgramMemory(paragraphs);
}

void FaultInjectingServices::After(Service service,
                                   const DosStatus& reported) {
  if (CanFail(service) && !reported.ok()) plan_.extended_.reset();
}

std::uint16_t FaultInjectingServices::ExtendedError() {
  std::uint16_t own = ForwardingServices::ExtendedError();
  if (!plan_.extended_) return own;
  // Function 59h came with DOS 3.
  return target().Version().major < 3 ? own : *plan_.extended_;
}

}  // namespace platform::testing
