// A second module of the test program, so that a report can name it.
#include "frame/run_time_error.h"
#include "tests/frame/harness.h"

namespace frame::testing {

const int kOtherModuleRaiseLine = __LINE__ + 1;
void RaiseInOtherModule(int number) { RaiseRuntimeError(number); }

}  // namespace frame::testing
