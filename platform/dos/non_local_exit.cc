// The innermost landing of the non-local exits (platform/non_local_exit.h)
// on the build without exceptions.
#include "platform/non_local_exit.h"

namespace platform {

Landing*& InnermostLanding() {
  static Landing* innermost = nullptr;
  return innermost;
}

}  // namespace platform
