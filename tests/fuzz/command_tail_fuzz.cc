// The frame's CommandTail over arbitrary tail bytes on the simulated
// machine.
//
// Properties: the result has no leading space and holds no CR and no NUL;
// it is the tail's bytes after the leading spaces, up to the first CR or
// NUL, nothing dropped and nothing changed (a tab stays, the case stays);
// and a tail extended by anything after a CR gives the same result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "frame/run_time_error.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;

const frame::ProgramDefinition& Program() {
  static const frame::ProgramDefinition kProgram{
      .main_module = "FUZZTAIL", .main_routine = [](frame::Frame&) {}};
  return kProgram;
}

constexpr std::size_t kTailBytes = 126;

std::string TailOf(const std::string& bytes) {
  platform::simulated::SimulatedMachine machine;
  auto process = machine.StartProcess({.command_tail = bytes});
  frame::Frame f(*process, Program());
  return f.CommandTail().str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  if (size > 1000) return 0;
  std::string raw(reinterpret_cast<const char*>(bytes), size);
  std::string tail = TailOf(raw);
  // The program segment prefix holds 126 bytes of tail before its CR.
  std::string psp = raw.substr(0, kTailBytes);

  Require(tail.empty() || tail.front() != ' ', "no leading space");
  Require(tail.find_first_of(std::string_view("\r\0", 2)) == std::string::npos,
          "no CR and no NUL");
  std::size_t start = psp.find_first_not_of(' ');
  if (start == std::string::npos) {
    Require(tail.empty(), "a tail of spaces gives the empty text");
    return 0;
  }
  Require(psp.compare(start, tail.size(), tail) == 0,
          "the result is the tail's bytes after the leading spaces");
  std::size_t stop = start + tail.size();
  Require(stop == psp.size() || psp[stop] == '\r' || psp[stop] == '\0',
          "the result stops only at a CR, a NUL or the end");
  Require(TailOf(raw + "\r" + raw) == tail,
          "what follows a CR changes nothing");
  return 0;
}
