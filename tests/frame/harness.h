// Runs a program's main routine in process on a simulated DOS machine and
// collects what a batch file would see: the exit status and the screen.
#ifndef TESTS_FRAME_HARNESS_H_
#define TESTS_FRAME_HARNESS_H_

#include <functional>
#include <string>

#include "frame/frame.h"
#include "platform/simulated/simulated_dos.h"

namespace frame::testing {

struct Outcome {
  int exit_status = -1;
  std::string screen;  // what the console received
};

// A program whose main module is "TESTPROG" and which links the module
// "OTHERMOD" (other_module.cc).
ProgramDefinition TestProgram(std::function<void(Frame&)> main_routine,
                              bool uses_text_files = true);

// Runs the program in a new process of the machine, on its services().
Outcome RunOnMachine(platform::simulated::SimulatedMachine& machine,
            const ProgramDefinition& program,
            platform::simulated::ProcessOptions options = {});

// Raises `number` from code of the module OTHERMOD, on the line
// kOtherModuleRaiseLine of its source.
[[noreturn]] void RaiseInOtherModule(int number);
extern const int kOtherModuleRaiseLine;

}  // namespace frame::testing

#endif  // TESTS_FRAME_HARNESS_H_
