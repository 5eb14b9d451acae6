// The line BRANTOLE and MALDREK put on standard error when a DOS call of
// the frame's failed and raised the error that ends them: what failed and
// why, in the words every tool of the suite uses, before the fatal report
// or MALDREK's trap line, which stay as they are. Where the command
// interpreter cannot start, the line names COMSPEC and its value.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "brantole/brantole.h"
#include "maldrek/maldrek.h"
#include "sorvelin/sorvelin.h"
#include "tests/faults/world.h"
#include "tests/support/machine_faults.h"
#include "tests/support/machine_run.h"

namespace faults {
namespace {

namespace de = platform::dos_error;
namespace ce = platform::critical_error;

using platform::DosStatus;
using platform::Service;
using platform::simulated::SimulatedMachine;
using platform::testing::Fault;
using platform::testing::MachineFaults;

std::string Sample() {
  std::ifstream in(std::string(LISTER_FIXTURE_DIR) + "/py_msdos_host.zip",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const frame::ProgramDefinition& Brantole() {
  return brantole::BrantoleProgram();
}
const frame::ProgramDefinition& Maldrek() { return maldrek::MaldrekProgram(); }

constexpr char kTrapLine[] =
    "Got an error while running MALDREK, Check your command line!\r\n";

struct LineCase {
  const char* name;
  const frame::ProgramDefinition& (*program)();
  // COMSPEC's whole entry; "" for an environment without it.
  std::string comspec = std::string("COMSPEC=") + kInterpreterPath;
  bool suite_installed = true;
  std::function<void(MachineFaults&)> faults = [](MachineFaults&) {};
  std::string line;  // on standard error, before what follows
  // What follows: the fatal report's message, or MALDREK's trap line.
  std::string report;
  bool trapped = false;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class HostFailureLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(HostFailureLineTest, NamesWhatFailedAndWhyBeforeTheReport) {
  const LineCase& c = GetParam();
  SimulatedMachine machine;
  MachineFaults faults(machine);
  Tracker tracker(machine);
  if (c.suite_installed) InstallSuite(machine, tracker);
  machine.PutFile("C:\\X.ZIP", Sample());
  SetUpSweep(machine);
  c.faults(faults);
  std::vector<std::string> environment;
  if (!c.comspec.empty()) environment.push_back(c.comspec);
  std::size_t before = machine.Screen().size();
  test_support::Outcome outcome = test_support::RunOnMachine(
      machine, c.program(),
      {.command_tail = c.program == Brantole ? "X.ZIP README" : kSweepTail,
       .environment = environment},
      [&tracker](platform::DosServices& process) {
        return std::make_unique<TrackingServices>(process, tracker);
      });
  std::string screen = machine.Screen().substr(before);
  ASSERT_TRUE(screen.starts_with(c.line + "\r\n")) << screen;
  std::string rest = screen.substr(c.line.size() + 2);
  if (c.trapped) {
    EXPECT_EQ(rest, c.report);
  } else {
    EXPECT_TRUE(std::regex_match(
        rest, std::regex("\r\n" + c.report +
                         " in module BRANTOLE at address 1000:[0-9A-F]{4}\r\n"
                         "(?:\r\nHit any key to return to system\r\n)?")))
        << rest;
  }
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(machine.Names("C:\\KEEP"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HostFailureLineTest,
    ::testing::Values(
        LineCase{.name = "BrantoleInterpreterMissing",
                 .program = Brantole,
                 .comspec = "COMSPEC=C:\\TOOLS\\SHELL.COM",
                 .line = "BRANTOLE: cannot start the command interpreter "
                         "COMSPEC=C:\\TOOLS\\SHELL.COM (path not found)",
                 .report = "Illegal function call"},
        LineCase{.name = "BrantoleWithoutComspec",
                 .program = Brantole,
                 .comspec = "",
                 .suite_installed = false,
                 .line = "BRANTOLE: cannot start the command interpreter "
                         "\\COMMAND.COM, there being no COMSPEC (file not "
                         "found)",
                 .report = "Illegal function call"},
        LineCase{.name = "BrantoleInterpreterWithoutMemory",
                 .program = Brantole,
                 .faults =
                     [](MachineFaults& f) {
                       f.AddFault(Fault{
                           .service = Service::kExecute,
                           .status = DosStatus::Error(de::kNotEnoughMemory)});
                     },
                 .line = "BRANTOLE: cannot start the command interpreter "
                         "COMSPEC=C:\\COMMAND.COM (not enough memory)",
                 .report = "Out of memory"},
        LineCase{.name = "BrantoleScratchRefused",
                 .program = Brantole,
                 .faults =
                     [](MachineFaults& f) {
                       f.AddFault(Fault{.service = Service::kCreateNewFile});
                     },
                 .line = "BRANTOLE: cannot make C:\\BRANTOLE.$$$ (access "
                         "denied)",
                 .report = "Path/File access error"},
        LineCase{.name = "BrantoleDriveNotReady",
                 .program = Brantole,
                 .faults =
                     [](MachineFaults& f) {
                       f.AddFault(Fault{
                           .service = Service::kCreateNewFile,
                           .status = DosStatus::Critical({ce::kNotReady})});
                     },
                 .line = "BRANTOLE: cannot make C:\\BRANTOLE.$$$ (not ready)",
                 .report = "Disk not ready"},
        LineCase{.name = "BrantoleScratchHeld",
                 .program = Brantole,
                 .faults =
                     [](MachineFaults& f) {
                       f.AddFault(Fault{
                           .service = Service::kDeleteFile,
                           .extended_error = de::kSharingViolation});
                     },
                 .line = "BRANTOLE: cannot delete C:\\BRANTOLE.$$$ (in use "
                         "by another program)",
                 .report = "Path/File access error"},
        LineCase{.name = "MaldrekInterpreterMissing",
                 .program = Maldrek,
                 .comspec = "COMSPEC=C:\\SHELL.COM",
                 .line = "MALDREK: cannot start the command interpreter "
                         "COMSPEC=C:\\SHELL.COM (file not found)",
                 .report = kTrapLine,
                 .trapped = true},
        LineCase{.name = "MaldrekInterpreterWithoutMemory",
                 .program = Maldrek,
                 .faults =
                     [](MachineFaults& f) {
                       f.AddFault(Fault{
                           .service = Service::kExecute,
                           .status = DosStatus::Error(de::kNotEnoughMemory)});
                     },
                 .line = "MALDREK: cannot start the command interpreter "
                         "COMSPEC=C:\\COMMAND.COM (not enough memory)",
                 .report = kTrapLine,
                 .trapped = true}),
    [](const auto& p) { return std::string(p.param.name); });

// An error that no DOS call raised has no line, and SORVELIN, whose report
// is all it says, adds none.
TEST(HostFailureLineScopeTest, OnlyAFailedCallOfBrantoleOrMaldrekHasALine) {
  SimulatedMachine machine;
  MachineFaults faults(machine);
  Tracker tracker(machine);
  InstallSuite(machine, tracker);
  TrackedOutcome single =
      RunTool(machine, tracker, brantole::BrantoleProgram(), "X.ZIP");
  EXPECT_TRUE(single.output.starts_with("\r\nIllegal function call in module "
                                        "BRANTOLE"))
      << single.output;
  faults.AddFault(Fault{.service = Service::kCreateFile});
  TrackedOutcome sorvelin =
      RunTool(machine, tracker, sorvelin::SorvelinProgram(), "C:\\A\\B.TXT");
  EXPECT_NE(sorvelin.output.find(" in module SORVELIN"), std::string::npos)
      << sorvelin.output;
  EXPECT_EQ(sorvelin.output.find("SORVELIN: cannot"), std::string::npos)
      << sorvelin.output;
}

}  // namespace
}  // namespace faults
