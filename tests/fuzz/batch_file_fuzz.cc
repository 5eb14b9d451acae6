// The interpreter running arbitrary bytes as a batch file on the simulated
// machine, with a file, a directory and a program about, and Ctrl-C pressed
// after a while (a batch file may loop for ever; no one answers, so the
// batch ends).
//
// Properties: the run ends; every handle it opened is closed and the
// standard ones are where they were; no pipe file ("%PIPEn.$$$") is left
// behind; files it was not told about are untouched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "interpreter/interpreter.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;
using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;
using platform::simulated::SimulatedProcess;

bool IsPipeFileName(std::string_view name) {
  constexpr std::string_view kStart = "%PIPE";
  constexpr std::string_view kEnd = ".$$$";
  if (name.size() <= kStart.size() + kEnd.size() ||
      name.substr(0, kStart.size()) != kStart ||
      name.substr(name.size() - kEnd.size()) != kEnd) {
    return false;
  }
  std::string_view number =
      name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  SimulatedMachine machine;
  machine.MakeDirectory("C:\\WORK\\SUB");
  machine.MakeDirectory("C:\\BIN");
  machine.MakeDirectory("C:\\KEEP");
  machine.SetCurrentDirectory('C', "WORK");
  machine.PutFile("C:\\WORK\\A.TXT", "a\r\n");
  machine.PutFile("C:\\KEEP\\SAFE.TXT", "safe");
  machine.PutFile("C:\\INPUT.TXT", "");
  machine.InstallProgram("C:\\BIN\\PROG.EXE", [&machine](platform::DosServices& child) {
    std::string tail = child.CommandTailBytes();
    machine.SetReturnCode(static_cast<std::uint8_t>(tail.size()));
  });
  machine.PutFile("C:\\WORK\\T.BAT",
                  std::string_view(reinterpret_cast<const char*>(data), size));
  machine.PressBreakAfter(5000);

  ProcessOptions options;
  options.command_tail = "T.BAT one two";
  options.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\BIN"};
  options.standard_input_file = "C:\\INPUT.TXT";
  std::unique_ptr<SimulatedProcess> process =
      machine.StartProcess(std::move(options));
  auto handles = process->OpenHandles();
  auto input = process->HandleName(platform::kStandardInput);
  auto output = process->HandleName(platform::kStandardOutput);
  interpreter::RunInterpreter(*process, {{"C:\\SUITE"}});

  Require(process->OpenHandles() == handles, "every handle opened is closed");
  Require(process->HandleName(platform::kStandardInput) == input &&
              process->HandleName(platform::kStandardOutput) == output,
          "the standard handles are put back");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The interpreter's pipe files are "%PIPEn.$$$". A batch file may make a
  // file of another name that starts so ("> %%P%IPE"), and one of that very
  // form only with a "$" of its own.
  if (text.find('$') == std::string_view::npos) {
    for (const std::string& name : machine.Names("C:\\WORK")) {
      Require(!IsPipeFileName(name), "no pipe file is left");
    }
  }
  Require(machine.FileBytes("C:\\KEEP\\SAFE.TXT") == "safe" ||
              text.find("KEEP") != std::string_view::npos,
          "a file the batch file does not name is untouched");
  return 0;
}
