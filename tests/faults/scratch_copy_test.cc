// MALDREK through an interpreter whose COPY replaces its target, on the
// simulated machine: the commands it hands over for each DOS version, and
// the scratch files in the destination that it takes, leaves or removes.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "maldrek/maldrek.h"
#include "platform/dos_names.h"
#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/faults/tracking_services.h"
#include "tests/faults/world.h"

namespace faults {
namespace {

using platform::DosVersion;
using platform::FileDateTime;
using platform::PackDate;
using platform::simulated::SimulatedMachine;

const FileDateTime kOld{PackDate(1990, 6, 1), 0};

// The text of each command tail MALDREK handed to the interpreter.
std::vector<std::string> Commands(const SimulatedMachine& m) {
  std::vector<std::string> commands;
  for (const auto& e : m.Executions()) {
    // The count byte, the text, the CR.
    commands.push_back(e.tail.substr(1, e.tail.size() - 2));
  }
  return commands;
}

struct VersionCase {
  const char* label;
  DosVersion version;
  std::string copy;  // the copy command's tail
  friend void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.label;
  }
};

class MaldrekCopySwitchTest : public ::testing::TestWithParam<VersionCase> {};

// DOS's COPY asks before it replaces a file from 6.20 on, unless told "/Y",
// which earlier versions refuse as an invalid switch; the scratch file it
// copies onto exists, since MALDREK made it.
TEST_P(MaldrekCopySwitchTest, SaysYesToReplacingTheScratchFileWhereDosAsks) {
  const VersionCase& c = GetParam();
  SimulatedMachine machine;
  machine.SetVersion(c.version);
  Tracker tracker(machine);
  InstallSuite(machine, tracker, Interpreter::kReplacing);
  machine.MakeDirectory("C:\\OLD");
  machine.MakeDirectory("C:\\KEEP");
  machine.PutFile("C:\\OLD\\A.ZIP", "archive", 0, kOld);
  TrackedOutcome outcome = RunTool(machine, tracker, maldrek::MaldrekProgram(),
                                   "c:\\old 1995 c:\\keep");
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(Commands(machine),
            (std::vector<std::string>{c.copy, "/C del C:\\OLD\\A.ZIP >NUL"}));
  EXPECT_EQ(machine.KeyWaits(), 0) << "COPY waited for an answer";
  EXPECT_EQ(machine.FileBytes("C:\\KEEP\\A.ZIP"), "archive");
  EXPECT_EQ(machine.Names("C:\\KEEP"), std::vector<std::string>{"A.ZIP"});
  EXPECT_FALSE(machine.Exists("C:\\OLD\\A.ZIP"));
}

const std::string kPlain = "/C copy C:\\OLD\\A.ZIP C:\\KEEP\\MALDREK.$$$ >NUL";
const std::string kYes = "/C copy /Y C:\\OLD\\A.ZIP C:\\KEEP\\MALDREK.$$$ >NUL";

INSTANTIATE_TEST_SUITE_P(
    Versions, MaldrekCopySwitchTest,
    ::testing::Values(VersionCase{"Dos330", {3, 30}, kPlain},
                      VersionCase{"Dos50", {5, 0}, kPlain},
                      VersionCase{"Dos60", {6, 0}, kPlain},
                      VersionCase{"Dos620", {6, 20}, kYes},
                      VersionCase{"Dos622", {6, 22}, kYes},
                      VersionCase{"Dos710", {7, 10}, kYes}),
    [](const auto& p) { return std::string(p.param.label); });

// The stand-in's question is what the switch is for: without it a COPY of
// DOS 6.22 waits, and nothing is moved.
TEST(ReplacingInterpreterTest, AsksBeforeReplacingFromDos620WithoutTheSwitch) {
  SimulatedMachine machine;
  machine.SetVersion({6, 22});
  Tracker tracker(machine);
  InstallSuite(machine, tracker, Interpreter::kReplacing);
  machine.PutFile("C:\\A.ZIP", "new");
  machine.PutFile("C:\\B.ZIP", "old");
  auto process = machine.StartProcess({});
  ASSERT_TRUE(process->Execute(faults::kInterpreterPath,
                               "\x17/C copy C:\\A.ZIP C:\\B.ZIP >NUL\r")
                  .ok());
  EXPECT_EQ(machine.KeyWaits(), 1);
  EXPECT_EQ(machine.FileBytes("C:\\B.ZIP"), "old");
  ASSERT_TRUE(process->Execute(faults::kInterpreterPath,
                               "\x1A/C copy /Y C:\\A.ZIP C:\\B.ZIP >NUL\r")
                  .ok());
  EXPECT_EQ(machine.KeyWaits(), 1);
  EXPECT_EQ(machine.FileBytes("C:\\B.ZIP"), "new");
}

// Scratch files in the destination before the sweep: one a killed run left
// (nobody holds it), one another run holds now, and a file of someone
// else's whose name the pattern of scratch names takes in.
TEST(MaldrekScratchFilesTest, RemovesOnlyItsOwnThatNoRunHolds) {
  SimulatedMachine machine;
  Tracker tracker(machine);
  InstallSuite(machine, tracker, Interpreter::kReplacing);
  machine.MakeDirectory("C:\\OLD");
  machine.MakeDirectory("C:\\KEEP");
  machine.PutFile("C:\\OLD\\A.ZIP", "archive", 0, kOld);
  machine.PutFile("C:\\KEEP\\MALDREK.$$$", "left by a killed run");
  machine.PutFile("C:\\KEEP\\MALDREK1.$$$", "held by another run");
  machine.PutFile("C:\\KEEP\\MALDRIVE.$$$", "someone else's");
  auto other = machine.StartProcess({});
  auto held = other->OpenFile("C:\\KEEP\\MALDREK1.$$$",
                              platform::OpenAccess::kRead);
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(other->LockFileRegion(held.value, 0x7FFFFFF0, 1, true).ok());

  TrackedOutcome outcome = RunTool(machine, tracker, maldrek::MaldrekProgram(),
                                   "c:\\old 1995 c:\\keep");
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(machine.Names("C:\\KEEP"),
            (std::vector<std::string>{"A.ZIP", "MALDREK1.$$$", "MALDRIVE.$$$"}));
  EXPECT_EQ(machine.FileBytes("C:\\KEEP\\A.ZIP"), "archive");
  EXPECT_EQ(machine.FileBytes("C:\\KEEP\\MALDRIVE.$$$"), "someone else's");
  EXPECT_EQ(machine.Names("C:\\OLD"), std::vector<std::string>{});
}

}  // namespace
}  // namespace faults
