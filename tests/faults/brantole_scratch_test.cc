// Which scratch file BRANTOLE lists the archive into, on the simulated DOS
// machine: BRANTOLE.$$$ when the name is free, else the first free of
// BRANTOL1.$$$, BRANTOL2.$$$, ...; under DOS before 3.0 BRANTOLE.$$$ as the
// interpreter's redirection makes it. Whatever lay under those names before
// is there afterwards, untouched, but under the old DOS.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "brantole/brantole.h"
#include "tests/faults/world.h"

namespace faults {
namespace {

using platform::simulated::SimulatedMachine;

std::string Sample() {
  std::ifstream in(std::string(LISTER_FIXTURE_DIR) + "/py_msdos_host.zip",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ScratchCase {
  const char* name;
  int dos_major;
  std::vector<std::string> before;  // files there, each holding "user's"
  std::string wanted;
  int exit_code;
  std::string redirected_to;  // the scratch name in the interpreter's tail
  bool before_kept = true;
  friend void PrintTo(const ScratchCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class BrantoleScratchName : public ::testing::TestWithParam<ScratchCase> {};

TEST_P(BrantoleScratchName, IsTheFirstFreeAndLeavesOthersAlone) {
  const ScratchCase& c = GetParam();
  SimulatedMachine machine;
  machine.SetVersion({static_cast<std::uint8_t>(c.dos_major), 10});
  Tracker tracker(machine);
  InstallSuite(machine, tracker);
  machine.PutFile("C:\\X.ZIP", Sample());
  for (const std::string& name : c.before) {
    machine.PutFile("C:\\" + name, "user's");
  }
  std::vector<std::string> names_before = machine.Names("C:\\");

  TrackedOutcome outcome = RunTool(
      machine, tracker, brantole::BrantoleProgram(), "X.ZIP " + c.wanted);
  EXPECT_EQ(outcome.end, TrackedOutcome::End::kReturned);
  EXPECT_EQ(outcome.exit_code, c.exit_code);
  EXPECT_EQ(outcome.output, "");
  ASSERT_FALSE(machine.Executions().empty());
  const std::string& tail = machine.Executions().front().tail;
  EXPECT_EQ(tail.substr(tail.size() - c.redirected_to.size() - 4),
            " > " + c.redirected_to + "\r");
  if (c.before_kept) {
    EXPECT_EQ(machine.Names("C:\\"), names_before);
    for (const std::string& name : c.before) {
      EXPECT_EQ(machine.FileBytes("C:\\" + name), "user's") << name;
    }
  } else {
    EXPECT_FALSE(machine.Exists("C:\\BRANTOLE.$$$"));
  }
}

std::vector<std::string> Taken(int last) {
  std::vector<std::string> names{"BRANTOLE.$$$"};
  for (int n = 1; n <= last; ++n) {
    std::string digits = std::to_string(n);
    names.push_back(std::string("BRANTOLE").substr(0, 8 - digits.size()) +
                    digits + ".$$$");
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Names, BrantoleScratchName,
    ::testing::Values(
        ScratchCase{"Free", 5, {}, "README", 1, "BRANTOLE.$$$"},
        ScratchCase{"Taken", 5, {"BRANTOLE.$$$"}, "README", 1, "BRANTOL1.$$$"},
        ScratchCase{"TakenAndNotFound", 5, {"BRANTOLE.$$$"}, "NOSUCH", 0,
                    "BRANTOL1.$$$"},
        ScratchCase{"NineTaken", 5, Taken(9), "README", 1, "BRANTO10.$$$"},
        ScratchCase{"GapIsUsed", 5, {"BRANTOLE.$$$", "BRANTOL2.$$$"}, "README",
                    1, "BRANTOL1.$$$"},
        ScratchCase{"DosThree", 3, {"BRANTOLE.$$$"}, "README", 1,
                    "BRANTOL1.$$$"},
        ScratchCase{"OldDosFree", 2, {}, "README", 1, "BRANTOLE.$$$"},
        // Before 3.0 nothing can be made only when new: the old name, as
        // the interpreter's redirection overwrites it.
        ScratchCase{"OldDosTaken", 2, {"BRANTOLE.$$$"}, "README", 1,
                    "BRANTOLE.$$$", false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace faults
