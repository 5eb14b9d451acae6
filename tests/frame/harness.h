// The frame's test program, whose main routine each test gives, and a
// module of its own to raise errors from; run in process on a simulated
// DOS machine by the tests' one runner (tests/support/machine_run.h).
#ifndef TESTS_FRAME_HARNESS_H_
#define TESTS_FRAME_HARNESS_H_

#include <functional>
#include <string>

#include "frame/frame.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/machine_run.h"

namespace frame::testing {

using test_support::Outcome;
using test_support::RunOnMachine;

// A program whose main module is "TESTPROG" and which links the module
// "OTHERMOD" (other_module.cc).
ProgramDefinition TestProgram(std::function<void(Frame&)> main_routine,
                              bool uses_text_files = true);

// Raises `number` from code of the module OTHERMOD, on the line
// kOtherModuleRaiseLine of its source.
[[noreturn]] void RaiseInOtherModule(int number);
extern const int kOtherModuleRaiseLine;

}  // namespace frame::testing

#endif  // TESTS_FRAME_HARNESS_H_
