// Another writer acting between two DOS calls of a sweep or of COPY, held
// there by the simulated machine's call hook: the new file it brings, or the
// one it puts in place of another, is never deleted or replaced unseen.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "maldrek/maldrek.h"
#include "platform/dos_names.h"
#include "interpreter/interpreter.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/faults/tracking_services.h"
#include "tests/faults/world.h"

namespace faults {
namespace {

using platform::FileDateTime;
using platform::PackDate;
using platform::simulated::SimulatedMachine;
using Files = std::map<std::string, std::string>;

const FileDateTime kOld{PackDate(1990, 6, 1), 0};
const FileDateTime kNew{PackDate(1996, 2, 3), 0};

// Acts once, as the nth call of `service` made at `depth` begins (0 the
// program, 1 the interpreter it started; a program's Execute counts as the
// child's).
struct Trigger {
  platform::Service service;
  int depth = 0;
  int nth = 1;
  std::function<void(SimulatedMachine&)> act;
};

// Replaces a file as a producer does: the new version under another name,
// then renamed into place once the old one is gone.
void RenameOver(SimulatedMachine& m, const std::string& path,
                const std::string& bytes, FileDateTime stamp) {
  m.PutFile("C:\\OLD\\NEW.TMP", bytes, 0, stamp);
  auto other = m.StartProcess({});
  ASSERT_TRUE(other->DeleteFile(path).ok());
  ASSERT_TRUE(other->RenameFile("C:\\OLD\\NEW.TMP", path).ok());
}

struct RaceCase {
  const char* label;
  Files old_before;           // C:\OLD, all dated 1990 unless read-only
  bool read_only = false;     // the archives are read-only
  Files keep_before;          // C:\KEEP
  std::optional<Trigger> trigger;
  std::vector<int> exit_codes;  // one run each
  std::string line;             // a line every run prints; "" for none
  Files old_after;
  Files keep_after;
  Interpreter interpreter = Interpreter::kSuite;
  friend void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.label; }
};

Files Contents(const SimulatedMachine& m, const std::string& directory) {
  Files files;
  for (const std::string& name : m.Names(directory)) {
    files[name] = m.FileBytes(directory + "\\" + name).value_or("<dir>");
  }
  return files;
}

class MaldrekRaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(MaldrekRaceTest, LosesNoVersionOfAnArchive) {
  const RaceCase& c = GetParam();
  SimulatedMachine machine;
  Tracker tracker(machine);
  InstallSuite(machine, tracker, c.interpreter);
  machine.MakeDirectory("C:\\OLD");
  machine.MakeDirectory("C:\\KEEP");
  for (const auto& [name, bytes] : c.old_before) {
    machine.PutFile("C:\\OLD\\" + name, bytes,
                    c.read_only ? platform::attribute::kReadOnly : 0, kOld);
  }
  for (const auto& [name, bytes] : c.keep_before) {
    machine.PutFile("C:\\KEEP\\" + name, bytes, 0, kOld);
  }
  int seen = 0;
  bool fired = false;
  if (c.trigger) {
    machine.SetCallHook([&](platform::Service service) {
      if (fired || service != c.trigger->service ||
          tracker.depth != c.trigger->depth || ++seen != c.trigger->nth) {
        return;
      }
      fired = true;
      c.trigger->act(machine);
    });
  }
  for (std::size_t run = 0; run < c.exit_codes.size(); ++run) {
    TrackedOutcome outcome = RunTool(
        machine, tracker, maldrek::MaldrekProgram(), "c:\\old 1995 c:\\keep");
    ASSERT_EQ(outcome.end, TrackedOutcome::End::kReturned) << outcome.crash;
    EXPECT_EQ(outcome.exit_code, c.exit_codes[run]) << "run " << run + 1;
    if (c.line.empty()) {
      EXPECT_EQ(outcome.output, "") << "run " << run + 1;
    } else {
      EXPECT_EQ(outcome.output, c.line + "\r\n") << "run " << run + 1;
    }
  }
  if (c.trigger) {
    EXPECT_TRUE(fired) << "the other writer never acted";
  }
  EXPECT_EQ(Contents(machine, "C:\\OLD"), c.old_after);
  EXPECT_EQ(Contents(machine, "C:\\KEEP"), c.keep_after);
}

Trigger Put(platform::Service service, int depth, const std::string& path,
            const std::string& bytes) {
  return Trigger{service, depth, 1, [path, bytes](SimulatedMachine& m) {
                   m.PutFile(path, bytes, 0, kNew);
                 }};
}

INSTANTIATE_TEST_SUITE_P(
    Races, MaldrekRaceTest,
    ::testing::Values(
        RaceCase{"AnotherSweepPlacesTheTargetWhileTheCopyIsWritten",
                 {{"A.ZIP", "mine"}},
                 false,
                 {},
                 Put(platform::Service::kCopyFileContents, 1, "C:\\KEEP\\A.ZIP", "theirs"),
                 {0},
                 "MALDREK: the copy of A.ZIP did not arrive whole; it stays",
                 {{"A.ZIP", "mine"}},
                 {{"A.ZIP", "theirs"}}},
        RaceCase{"TheTargetAppearsJustBeforeTheCopyIsPlaced",
                 {{"A.ZIP", "mine"}},
                 false,
                 {},
                 Put(platform::Service::kPlaceFile, 1, "C:\\KEEP\\A.ZIP", "theirs"),
                 {0},
                 "MALDREK: the copy of A.ZIP did not arrive whole; it stays",
                 {{"A.ZIP", "mine"}},
                 {{"A.ZIP", "theirs"}}},
        RaceCase{"AnotherSweepPlacesTheTargetBeforeTheCopyStarts",
                 {{"A.ZIP", "mine"}},
                 false,
                 {},
                 Put(platform::Service::kExecute, 1, "C:\\KEEP\\A.ZIP", "theirs"),
                 {0},
                 "MALDREK: the copy of A.ZIP did not arrive whole; it stays",
                 {{"A.ZIP", "mine"}},
                 {{"A.ZIP", "theirs"}}},
        RaceCase{"AnIdenticalTargetIsSwappedForAnotherBeforeTheCopyStarts",
                 {{"A.ZIP", "mine"}},
                 false,
                 {{"A.ZIP", "mine"}},
                 Trigger{platform::Service::kExecute, 1, 1,
                         [](SimulatedMachine& m) {
                           auto other = m.StartProcess({});
                           ASSERT_TRUE(other->DeleteFile("C:\\KEEP\\A.ZIP").ok());
                           m.PutFile("C:\\KEEP\\A.ZIP", "theirs", 0, kNew);
                         }},
                 {0},
                 "MALDREK: the copy of A.ZIP did not arrive whole; it stays",
                 {{"A.ZIP", "mine"}},
                 {{"A.ZIP", "theirs"}}},
        RaceCase{"ANewVersionIsRenamedOverTheSourceAfterTheCheck",
                 {{"A.ZIP", "mine"}},
                 false,
                 {},
                 Trigger{platform::Service::kCommitFile, 0, 1,
                         [](SimulatedMachine& m) {
                           RenameOver(m, "C:\\OLD\\A.ZIP", "mine", kNew);
                         }},
                 {0},
                 "MALDREK: A.ZIP changed while it was copied; it stays",
                 {{"A.ZIP", "mine"}},
                 {}},
        RaceCase{"TheSourceGrowsAfterTheCheck",
                 {{"A.ZIP", "mine"}},
                 false,
                 {},
                 Trigger{platform::Service::kCommitFile, 0, 1,
                         [](SimulatedMachine& m) {
                           m.PutFile("C:\\OLD\\A.ZIP", "mine and more", 0, kOld);
                         }},
                 {0},
                 "MALDREK: A.ZIP changed while it was copied; it stays",
                 {{"A.ZIP", "mine and more"}},
                 {}},
        // What cannot leave the source is not copied, nor counted.
        RaceCase{"AReadOnlyArchiveIsNeitherCopiedNorCounted",
                 {{"A.ZIP", "mine"}},
                 true,
                 {},
                 std::nullopt,
                 {0, 0},
                 "MALDREK: A.ZIP is read-only and cannot leave the source; it "
                 "is not copied",
                 {{"A.ZIP", "mine"}},
                 {}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The same races through an interpreter whose COPY replaces its target:
// MALDREK copies to a scratch file of its own and renames it into place,
// never over another file.
RaceCase Replacing(RaceCase c) {
  c.interpreter = Interpreter::kReplacing;
  return c;
}

const char kPutMeanwhile[] =
    "MALDREK: A.ZIP was put in the destination by another run meanwhile; it "
    "stays";

INSTANTIATE_TEST_SUITE_P(
    ReplacingCopy, MaldrekRaceTest,
    ::testing::Values(
        Replacing({"AnotherSweepPlacesTheTargetWhileTheCopyIsWritten",
                   {{"A.ZIP", "mine"}},
                   false,
                   {},
                   Put(platform::Service::kWriteFile, 1, "C:\\KEEP\\A.ZIP",
                       "theirs"),
                   {0},
                   kPutMeanwhile,
                   {{"A.ZIP", "mine"}},
                   {{"A.ZIP", "theirs"}}}),
        Replacing({"TheTargetAppearsJustBeforeTheCopyIsPlaced",
                   {{"A.ZIP", "mine"}},
                   false,
                   {},
                   Put(platform::Service::kRenameFile, 0, "C:\\KEEP\\A.ZIP",
                       "theirs"),
                   {0},
                   kPutMeanwhile,
                   {{"A.ZIP", "mine"}},
                   {{"A.ZIP", "theirs"}}}),
        Replacing({"AnotherSweepPlacesTheTargetBeforeTheCopyStarts",
                   {{"A.ZIP", "mine"}},
                   false,
                   {},
                   Put(platform::Service::kExecute, 1, "C:\\KEEP\\A.ZIP",
                       "theirs"),
                   {0},
                   kPutMeanwhile,
                   {{"A.ZIP", "mine"}},
                   {{"A.ZIP", "theirs"}}}),
        Replacing({"AnotherRunTakesTheScratchNameFirst",
                   {{"A.ZIP", "mine"}},
                   false,
                   {},
                   Put(platform::Service::kCreateNewFile, 0,
                       "C:\\KEEP\\MALDREK.$$$", "theirs"),
                   {1},
                   "",
                   {},
                   {{"A.ZIP", "mine"}, {"MALDREK.$$$", "theirs"}}}),
        Replacing({"ANewVersionIsRenamedOverTheSourceAfterTheCheck",
                   {{"A.ZIP", "mine"}},
                   false,
                   {},
                   Trigger{platform::Service::kCommitFile, 0, 1,
                           [](SimulatedMachine& m) {
                             RenameOver(m, "C:\\OLD\\A.ZIP", "mine", kNew);
                           }},
                   {0},
                   "MALDREK: A.ZIP changed while it was copied; it stays",
                   {{"A.ZIP", "mine"}},
                   {}}),
        Replacing({"TheSourceGrowsAfterTheCheck",
                   {{"A.ZIP", "mine"}},
                   false,
                   {},
                   Trigger{platform::Service::kCommitFile, 0, 1,
                           [](SimulatedMachine& m) {
                             m.PutFile("C:\\OLD\\A.ZIP", "mine and more", 0,
                                       kOld);
                           }},
                   {0},
                   "MALDREK: A.ZIP changed while it was copied; it stays",
                   {{"A.ZIP", "mine and more"}},
                   {}}),
        Replacing({"TheSourceGrowsWhileTheCopyIsWritten",
                   {{"A.ZIP", std::string(20000, 'm')}},
                   false,
                   {},
                   Trigger{platform::Service::kWriteFile, 1, 2,
                           [](SimulatedMachine& m) {
                             m.PutFile("C:\\OLD\\A.ZIP",
                                       std::string(30000, 'n'), 0, kOld);
                           }},
                   {0},
                   "MALDREK: the copy of A.ZIP did not arrive whole; it stays",
                   {{"A.ZIP", std::string(30000, 'n')}},
                   {}}),
        Replacing({"AReadOnlyArchiveIsNeitherCopiedNorCounted",
                   {{"A.ZIP", "mine"}},
                   true,
                   {},
                   std::nullopt,
                   {0, 0},
                   "MALDREK: A.ZIP is read-only and cannot leave the source; "
                   "it is not copied",
                   {{"A.ZIP", "mine"}},
                   {}})),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// COPY run by itself: "copy C:\OLD\A.ZIP C:\KEEP" and the switches.
struct CopyCase {
  const char* label;
  Files keep_before;
  std::string switches;
  std::optional<Trigger> trigger;
  std::string screen;
  Files keep_after;
  friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.label; }
};

class CopyRaceTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyRaceTest, ReplacesOnlyTheFileThatStoodThere) {
  const CopyCase& c = GetParam();
  SimulatedMachine machine;
  Tracker tracker(machine);
  InstallSuite(machine, tracker);
  machine.MakeDirectory("C:\\OLD");
  machine.MakeDirectory("C:\\KEEP");
  machine.PutFile("C:\\OLD\\A.ZIP", "mine", 0, kOld);
  for (const auto& [name, bytes] : c.keep_before) {
    machine.PutFile("C:\\KEEP\\" + name, bytes, 0, kOld);
  }
  bool fired = false;
  if (c.trigger) {
    machine.SetCallHook([&](platform::Service service) {
      if (fired || service != c.trigger->service) return;
      fired = true;
      c.trigger->act(machine);
    });
  }
  std::size_t screen_before = machine.Screen().size();
  {
    auto process = machine.StartProcess(
        {.command_tail = " /C copy C:\\OLD\\A.ZIP C:\\KEEP" + c.switches});
    TrackingServices services(process->services(), tracker);
    interpreter::RunInterpreter(services, {{kProgramDirectory}});
  }
  if (c.trigger) {
    EXPECT_TRUE(fired);
  }
  EXPECT_EQ(machine.Screen().substr(screen_before), c.screen);
  EXPECT_EQ(Contents(machine, "C:\\KEEP"), c.keep_after);
  EXPECT_EQ(machine.FileBytes("C:\\OLD\\A.ZIP"), "mine");
}

INSTANTIATE_TEST_SUITE_P(
    Races, CopyRaceTest,
    ::testing::Values(
        CopyCase{"IntoAnEmptyDirectory", {}, "", std::nullopt,
                 "        1 file(s) copied\r\n", {{"A.ZIP", "mine"}}},
        CopyCase{"NotOverAFileUnasked", {{"A.ZIP", "older"}}, "", std::nullopt,
                 "File exists\r\n        0 file(s) copied\r\n",
                 {{"A.ZIP", "older"}}},
        CopyCase{"OverTheFileThatStoodThere", {{"A.ZIP", "older"}}, " /Y",
                 std::nullopt, "        1 file(s) copied\r\n",
                 {{"A.ZIP", "mine"}}},
        CopyCase{"TheTargetAppearsWhileTheCopyIsWritten", {}, " /Y",
                 Put(platform::Service::kCopyFileContents, 1, "C:\\KEEP\\A.ZIP", "theirs"),
                 "File exists\r\n        0 file(s) copied\r\n",
                 {{"A.ZIP", "theirs"}}},
        CopyCase{"TheTargetIsReplacedByAnotherWhileTheCopyIsWritten",
                 {{"A.ZIP", "older"}},
                 " /Y",
                 Trigger{platform::Service::kCopyFileContents, 1, 1,
                         [](SimulatedMachine& m) {
                           auto other = m.StartProcess({});
                           ASSERT_TRUE(other->DeleteFile("C:\\KEEP\\A.ZIP").ok());
                           m.PutFile("C:\\KEEP\\A.ZIP", "theirs", 0, kNew);
                         }},
                 "File exists\r\n        0 file(s) copied\r\n",
                 {{"A.ZIP", "theirs"}}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace faults
