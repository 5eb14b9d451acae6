// The innermost landing of the non-local exits (platform/non_local_exit.h)
// on the build without exceptions.
#include "platform/non_local_exit.h"

#include "dos_runtime/runtime.h"

namespace platform {

Landing*& InnermostLanding() {
  static Landing* innermost = nullptr;
  return innermost;
}

void LeaveWithoutGuard() { dos_runtime::HaltProgram("Internal error"); }

LeavingHook& CurrentLeavingHook() {
  static LeavingHook hook = nullptr;
  return hook;
}

}  // namespace platform
