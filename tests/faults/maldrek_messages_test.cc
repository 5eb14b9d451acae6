// The line MALDREK prints for an archive that stays names the cause that it
// can see: one row per cause, on the sweep of world.h (A.ZIP, C.ZIP and
// D.ZIP old, B.ZIP new).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "maldrek/maldrek.h"
#include "tests/faults/world.h"
#include "tests/support/machine_faults.h"

namespace faults {
namespace {

using platform::simulated::SimulatedMachine;
using platform::testing::Fault;
using platform::testing::MachineFaults;

struct MessageCase {
  std::string name;
  // After the sweep's own.
  std::function<void(SimulatedMachine&, MachineFaults&)> set_up;
  std::string screen;
  int exit_code;
  std::vector<std::string> keep_after;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MaldrekMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MaldrekMessageTest, NamesTheCause) {
  const MessageCase& c = GetParam();
  SimulatedMachine machine;
  MachineFaults faults(machine);
  Tracker tracker(machine);
  InstallSuite(machine, tracker);
  SetUpSweep(machine);
  c.set_up(machine, faults);
  TrackedOutcome outcome =
      RunTool(machine, tracker, maldrek::MaldrekProgram(), kSweepTail);
  EXPECT_EQ(outcome.output, c.screen);
  EXPECT_EQ(outcome.exit_code, c.exit_code);
  EXPECT_EQ(machine.Names("C:\\KEEP"), c.keep_after);
  for (const SweptArchive& a : kSweptArchives) {
    EXPECT_TRUE(machine.FileBytes("C:\\OLD\\" + a.name) == ArchiveBytes(a) ||
                machine.FileBytes("C:\\KEEP\\" + a.name) == ArchiveBytes(a))
        << a.name << " is lost";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, MaldrekMessageTest,
    ::testing::Values(
        MessageCase{"ArchiveInUse",
                    [](SimulatedMachine&, MachineFaults& faults) {
                      faults.AddFault(Fault{
                          .service = platform::Service::kOpenFile,
                          .status = platform::DosStatus::Error(
                              platform::dos_error::kSharingViolation)});
                    },
                    "MALDREK: A.ZIP cannot be read (in use by another "
                    "program); it stays\r\n",
                    2,
                    {"C.ZIP", "D.ZIP"}},
        MessageCase{"ArchiveDenied",
                    [](SimulatedMachine&, MachineFaults& faults) {
                      faults.AddFault(
                          Fault{.service = platform::Service::kOpenFile});
                    },
                    "MALDREK: A.ZIP cannot be read (access denied); it "
                    "stays\r\n",
                    2,
                    {"C.ZIP", "D.ZIP"}},
        MessageCase{"ArchiveHeldAtTheDel",
                    [](SimulatedMachine&, MachineFaults& faults) {
                      auto in_use = platform::DosStatus::Error(
                          platform::dos_error::kSharingViolation);
                      faults.AddFault(
                          Fault{.service = platform::Service::kDeleteFile,
                                .status = in_use});
                      // The first asks before A.ZIP's copy, the second after
                      // its del.
                      faults.AddFault(
                          Fault{.service = platform::Service::kCheckDeletable,
                                .nth = 2,
                                .status = in_use});
                    },
                    "MALDREK: A.ZIP could not be deleted (in use by another "
                    "program); it stays in the source\r\n",
                    2,
                    {"A.ZIP", "C.ZIP", "D.ZIP"}},
        MessageCase{"DirectoryOfTheSameName",
                    [](SimulatedMachine& m, MachineFaults&) {
                      m.MakeDirectory("C:\\KEEP\\C.ZIP");
                    },
                    "MALDREK: C.ZIP clashes with a directory of that name in "
                    "the destination; it stays\r\n",
                    2,
                    {"A.ZIP", "C.ZIP", "D.ZIP"}},
        MessageCase{"DiskFull",
                    [](SimulatedMachine& m, MachineFaults&) {
                      m.SetDiskFullAfter('C', 0);
                    },
                    "MALDREK: A.ZIP could not be copied into the destination "
                    "(access denied or disk full); it stays\r\n"
                    "MALDREK: C.ZIP could not be copied into the destination "
                    "(access denied or disk full); it stays\r\n"
                    "MALDREK: D.ZIP could not be copied into the destination "
                    "(access denied or disk full); it stays\r\n",
                    0,
                    {}}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace faults
