// Where a command word's program is found, on the simulated machine as DOS
// orders the search and, through a decorator that answers as a host does,
// in the host's order.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/interpreter.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/forwarding_services.h"

namespace interpreter {
namespace {

using platform::DosServices;
using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;
using Order = DosServices::ProgramSearch;

class HostOrder : public platform::testing::ForwardingServices {
 public:
  using ForwardingServices::ForwardingServices;
  ProgramSearch ProgramSearchOrder() override {
    return ProgramSearch::kSuiteDirectoryFirst;
  }
};

struct SearchCase {
  std::string name;
  // Every other file the machine holds; a directory ends in "\".
  std::vector<std::string> files;
  std::string word;
  std::optional<std::string> on_dos;   // what DOS's order finds
  std::optional<std::string> on_host;  // what a host's order finds
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class ProgramSearchTest : public ::testing::TestWithParam<SearchCase> {};

// C:\WORK is the current directory, C:\SUITE the suite's, and the PATH is
// C:\BIN;C:\MORE.
TEST_P(ProgramSearchTest, FindsWhatTheOrderFindsFirst) {
  const SearchCase& c = GetParam();
  SimulatedMachine machine;
  for (const char* directory :
       {"C:\\WORK", "C:\\SUITE", "C:\\BIN", "C:\\MORE"}) {
    machine.MakeDirectory(directory);
  }
  machine.SetCurrentDirectory('C', "WORK");
  for (const std::string& file : c.files) {
    if (file.back() == '\\') {
      machine.MakeDirectory(file.substr(0, file.size() - 1));
    } else {
      machine.PutFile(file, "");
    }
  }
  ProcessOptions options;
  options.environment = {"PATH=C:\\BIN;C:\\MORE"};
  auto process = machine.StartProcess(std::move(options));
  InterpreterSettings settings{{"C:\\SUITE"}};
  EXPECT_EQ(FindProgram(process->services(), settings, c.word), c.on_dos)
      << "DOS's order";
  HostOrder host(process->services());
  EXPECT_EQ(FindProgram(host, settings, c.word), c.on_host) << "a host's order";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramSearchTest,
    ::testing::Values(
        // The batch file SORVELIN wrote in the current directory is the one
        // that runs, not a stale one where the suite's programs are.
        SearchCase{"ABatchFileOfTheCurrentDirectoryBeforeTheSuites",
                   {"C:\\SUITE\\SORVELIN.BAT", "C:\\WORK\\SORVELIN.BAT"},
                   "SORVELIN.BAT",
                   "SORVELIN.BAT",
                   "SORVELIN.BAT"},
        // On a host the suite's own program comes first, whatever the
        // current directory holds.
        SearchCase{"TheSuitesProgramBeforeABatchFileOfItsName",
                   {"C:\\SUITE\\SORVELIN", "C:\\WORK\\SORVELIN.BAT"},
                   "sorvelin",
                   "sorvelin.BAT",
                   "C:\\SUITE\\SORVELIN"},
        SearchCase{"TheSuitesProgramBeforeOneOfTheCurrentDirectory",
                   {"C:\\SUITE\\PKUNZIP.EXE", "C:\\WORK\\PKUNZIP.EXE"},
                   "PKUNZIP",
                   "PKUNZIP.EXE",
                   "C:\\SUITE\\PKUNZIP.EXE"},
        // Any other word is looked for as DOS looks: the current directory,
        // then the PATH, with .COM, .EXE and .BAT in each, and never in the
        // suite's directory on a host.
        SearchCase{"NoOtherProgramFromTheSuitesDirectoryOnAHost",
                   {"C:\\SUITE\\TOOL.EXE"},
                   "TOOL",
                   "C:\\SUITE\\TOOL.EXE",
                   std::nullopt},
        SearchCase{"ABatchFileOfTheCurrentDirectoryBeforeAHostProgram",
                   {"C:\\BIN\\FOO", "C:\\WORK\\FOO.BAT"},
                   "FOO",
                   "FOO.BAT",
                   "FOO.BAT"},
        SearchCase{"AProgramOnThePathBeforeAHostProgramHere",
                   {"C:\\WORK\\FOO", "C:\\MORE\\FOO.EXE"},
                   "FOO",
                   "C:\\MORE\\FOO.EXE",
                   "C:\\MORE\\FOO.EXE"},
        SearchCase{"ComBeforeExeBeforeBatInOneDirectory",
                   {"C:\\BIN\\FOO.BAT", "C:\\BIN\\FOO.EXE", "C:\\BIN\\FOO.COM"},
                   "FOO",
                   "C:\\BIN\\FOO.COM",
                   "C:\\BIN\\FOO.COM"},
        SearchCase{"TheCurrentDirectoryBeforeThePath",
                   {"C:\\BIN\\FOO.COM", "C:\\WORK\\FOO.BAT"},
                   "FOO",
                   "FOO.BAT",
                   "FOO.BAT"},
        // A host program without an extension is found after every DOS
        // one; DOS runs no such file.
        SearchCase{"AHostProgramLast",
                   {"C:\\BIN\\LS"},
                   "ls",
                   std::nullopt,
                   "C:\\BIN\\ls"},
        SearchCase{"APathIsTakenAsItStands",
                   {"C:\\BIN\\LS", "C:\\BIN\\TOOL.EXE"},
                   "C:\\BIN\\TOOL",
                   "C:\\BIN\\TOOL.EXE",
                   "C:\\BIN\\TOOL.EXE"},
        SearchCase{"APathToAHostProgram",
                   {"C:\\BIN\\LS"},
                   "C:\\BIN\\LS",
                   std::nullopt,
                   "C:\\BIN\\LS"},
        SearchCase{"ADirectoryIsNoProgram",
                   {"C:\\WORK\\FOO.BAT\\"},
                   "FOO.BAT",
                   std::nullopt,
                   std::nullopt}),
    [](const ::testing::TestParamInfo<SearchCase>& row) {
      return row.param.name;
    });

}  // namespace
}  // namespace interpreter
