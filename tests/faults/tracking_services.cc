#include "tests/faults/tracking_services.h"

namespace faults {

using namespace platform;

namespace {

// The calls that the destructors of the frame, the interpreter and MALDREK
// make: an exception thrown from one of them would end the test process.
bool MayComeFromADestructor(Service service) {
  return service == Service::kCloseFile ||
         service == Service::kForceDuplicateHandle ||
         service == Service::kSetTransferArea;
}

}  // namespace

std::optional<DosStatus> TrackingServices::Before(Service service) {
  bool screen = screen_ || service == Service::kDirectConsoleOutput;
  screen_ = false;
  if (tracker_.power_off) {
    // The machine has stopped: the program is stopped at its next call
    // that may throw; until then (and while it unwinds) nothing reaches
    // the drives.
    if (MayComeFromADestructor(service)) {
      return DosStatus::Critical({critical_error::kNotReady, true});
    }
    throw PowerCut{};
  }
  if (++tracker_.calls > tracker_.call_limit &&
      !MayComeFromADestructor(service)) {
    throw Runaway{};
  }
  bool skipped_commit = service == Service::kCommitFile && SkipsCommit();
  if (CanFail(service) && !skipped_commit) {
    tracker_.failable.push_back({service, depth_, screen});
  }
  entered_ = tracker_.calls;
  return std::nullopt;
}

void TrackingServices::After(Service, const DosStatus&) {
  if (tracker_.cut_after != 0 && entered_ == tracker_.cut_after) {
    if (!tracker_.kill_only) tracker_.machine.CutPower();
    tracker_.power_off = true;
  }
}

DosResult<std::size_t> TrackingServices::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  screen_ = handle == kStandardOutput;
  return ForwardingServices::WriteFile(handle, data);
}

DosStatus TrackingServices::CommitFile(DosHandle handle) {
  if (SkipsCommit()) {
    return Forward<DosStatus>(Service::kCommitFile,
                              [] { return DosStatus::Ok(); });
  }
  return ForwardingServices::CommitFile(handle);
}

DosStatus TrackingServices::Execute(const std::string& program,
                                    const std::string& tail) {
  struct Deeper {
    Tracker& tracker;
    explicit Deeper(Tracker& t) : tracker(t) { ++tracker.depth; }
    ~Deeper() { --tracker.depth; }
  };
  return Forward<DosStatus>(Service::kExecute, [&] {
    Deeper deeper(tracker_);
    return target().Execute(program, tail);
  });
}

}  // namespace faults
