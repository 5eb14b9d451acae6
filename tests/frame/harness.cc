#include "tests/frame/harness.h"

namespace frame::testing {

ProgramDefinition TestProgram(std::function<void(Frame&)> main_routine,
                              bool uses_text_files) {
  return ProgramDefinition{
      .main_module = "TESTPROG",
      .modules = {{"OTHERMOD", "tests/frame/other_module.cc"}},
      .main_routine = std::move(main_routine),
      .uses_text_files = uses_text_files,
  };
}

}  // namespace frame::testing
