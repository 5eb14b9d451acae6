// MALDREK's sweep with the power cut after every DOS call in turn, and
// killed after every call in turn: what the disks keep must hold every
// archive whole in the source or the destination, and a second run must
// finish the sweep and leave nothing else. Under the suite's interpreter and
// under a stand-in for DOS's, whose COPY replaces its target and leaves
// partial files.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

#include "maldrek/maldrek.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/faults/tracking_services.h"
#include "tests/faults/world.h"

namespace faults {
namespace {

using platform::simulated::SimulatedMachine;

int OldArchives() {
  int old = 0;
  for (const SweptArchive& a : kSweptArchives) old += a.year < kLimitYear;
  return old;
}

// How the run is stopped.
enum class Stop {
  kPowerCut,  // what was not committed is gone
  kKill,      // what was written stays
};

// What the disks hold at a path after the stop.
std::optional<std::string> Kept(const SimulatedMachine& m, Stop stop,
                                const std::string& path) {
  return stop == Stop::kPowerCut ? m.CommittedBytes(path) : m.FileBytes(path);
}

// The archives that no disk holds whole any more.
std::vector<std::string> LostArchives(const SimulatedMachine& m, Stop stop) {
  std::vector<std::string> lost;
  for (const SweptArchive& a : kSweptArchives) {
    const std::string& bytes = ArchiveBytes(a);
    if (Kept(m, stop, "C:\\OLD\\" + a.name) != bytes &&
        Kept(m, stop, "C:\\KEEP\\" + a.name) != bytes) {
      lost.push_back(a.name);
    }
  }
  return lost;
}

bool IsArchiveName(const std::string& name) {
  return std::any_of(kSweptArchives.begin(), kSweptArchives.end(),
                     [&](const SweptArchive& a) { return a.name == name; });
}

// How many calls the whole sweep makes without a cut.
long CallsOfAWholeSweep(Interpreter interpreter) {
  SimulatedMachine machine;
  Tracker tracker(machine);
  InstallSuite(machine, tracker, interpreter);
  SetUpSweep(machine);
  TrackedOutcome outcome =
      RunTool(machine, tracker, maldrek::MaldrekProgram(), kSweepTail);
  EXPECT_EQ(outcome.end, TrackedOutcome::End::kReturned);
  EXPECT_EQ(outcome.exit_code, OldArchives());
  EXPECT_EQ(outcome.output, "");
  return tracker.calls;
}

struct CutFigures {
  long cut_points = 0;
  long points_losing_an_archive = 0;
  long points_leaving_a_scratch_copy = 0;
};

// Whose CommitFile calls reach the disk.
enum class Commits { kAll, kMaldrekOnly, kNone };

struct Cuts {
  Commits commits = Commits::kAll;
  bool check_second_run = true;
  Interpreter interpreter = Interpreter::kSuite;
  Stop stop = Stop::kPowerCut;
};

// Stops the sweep after each of its calls in turn and checks what the
// disks kept.
CutFigures CutEverywhere(const Cuts& cuts) {
  const long calls = CallsOfAWholeSweep(cuts.interpreter);
  EXPECT_GT(calls, 100);
  CutFigures figures;
  int problems = 0;
  for (long cut = 1; cut <= calls; ++cut) {
    SimulatedMachine machine;
    Tracker tracker(machine);
    InstallSuite(machine, tracker, cuts.interpreter);
    SetUpSweep(machine);
    tracker.cut_after = cut;
    tracker.kill_only = cuts.stop == Stop::kKill;
    tracker.skip_commit = cuts.commits == Commits::kNone;
    tracker.skip_child_commits = cuts.commits == Commits::kMaldrekOnly;
    TrackedOutcome outcome =
        RunTool(machine, tracker, maldrek::MaldrekProgram(), kSweepTail);
    ++figures.cut_points;
    std::string where = std::string(cuts.stop == Stop::kKill ? "killed"
                                                             : "power cut") +
                        " after call " + std::to_string(cut) + ": ";
    // After the last call the program has nothing left to be stopped in.
    bool met = outcome.end == TrackedOutcome::End::kPowerCut ||
               (cut == calls && outcome.end == TrackedOutcome::End::kReturned);
    if (!met) {
      ADD_FAILURE() << where << "the run did not meet the cut";
      if (++problems > 5) break;
      continue;
    }
    std::vector<std::string> lost = LostArchives(machine, cuts.stop);
    if (!lost.empty()) ++figures.points_losing_an_archive;
    for (const std::string& name : machine.Names("C:\\KEEP")) {
      if (!IsArchiveName(name)) {
        ++figures.points_leaving_a_scratch_copy;
        break;
      }
    }
    if (!cuts.check_second_run) continue;
    for (const std::string& name : lost) {
      ADD_FAILURE() << where << name << " is lost";
      ++problems;
    }
    for (const SweptArchive& a : kSweptArchives) {
      auto kept = Kept(machine, cuts.stop, "C:\\KEEP\\" + a.name);
      if (kept && *kept != ArchiveBytes(a)) {
        ADD_FAILURE() << where << a.name
                      << " stands damaged in the destination";
        ++problems;
      }
    }

    // The power is back; nothing fails now.
    int still_there = 0;
    for (const SweptArchive& a : kSweptArchives) {
      still_there +=
          a.year < kLimitYear && machine.Exists("C:\\OLD\\" + a.name);
    }
    tracker.PowerBack();
    TrackedOutcome second =
        RunTool(machine, tracker, maldrek::MaldrekProgram(), kSweepTail);
    if (second.end != TrackedOutcome::End::kReturned ||
        second.exit_code != still_there || second.output != "") {
      ADD_FAILURE() << where << "the second run ended with exit code "
                    << second.exit_code << " and the screen \"" << second.output
                    << "\"; " << still_there << " archives were left to move";
      ++problems;
    }
    for (const SweptArchive& a : kSweptArchives) {
      const std::string& bytes = ArchiveBytes(a);
      bool old = a.year < kLimitYear;
      auto in_source = machine.FileBytes("C:\\OLD\\" + a.name);
      auto in_destination = machine.CommittedBytes("C:\\KEEP\\" + a.name);
      if (old && (in_source || in_destination != bytes)) {
        ADD_FAILURE() << where << a.name
                      << " was not moved whole by the second run";
        ++problems;
      }
      if (!old && (in_source != bytes || in_destination)) {
        ADD_FAILURE() << where << a.name << " is new and was touched";
        ++problems;
      }
    }
    for (const std::string& name : machine.Names("C:\\KEEP")) {
      if (!IsArchiveName(name)) {
        ADD_FAILURE() << where << "KEEP\\" << name
                      << " stays after the second run";
        ++problems;
      }
    }
    if (problems > 5) break;
  }
  return figures;
}

TEST(PowerCut, EveryCutLeavesEveryArchiveWholeAndASecondRunFinishes) {
  CutFigures figures = CutEverywhere({});
  EXPECT_EQ(figures.points_losing_an_archive, 0);
  std::cout << "[ figures  ] power cut: " << figures.cut_points
            << " cut points, " << figures.points_leaving_a_scratch_copy
            << " of them leave a scratch copy in the destination\n";
}

// Under an interpreter whose COPY leaves its file uncommitted, MALDREK's own
// commit is what makes each copy durable before the delete. A cut between
// the two leaves a copy that lost its bytes, which the next run refuses as
// another file (the archive stays in the source), so only losses count.
TEST(PowerCut, MaldreksOwnCommitIsEnoughWhenTheCopyDoesNotCommit) {
  CutFigures figures = CutEverywhere(
      {.commits = Commits::kMaldrekOnly, .check_second_run = false});
  EXPECT_EQ(figures.points_losing_an_archive, 0);
  std::cout << "[ figures  ] power cut, COPY not committing: "
            << figures.cut_points << " cut points, "
            << figures.points_losing_an_archive << " of them lose an archive\n";
}

// The check above must be able to fail: a sweep whose copies never reach
// the disk loses archives when the power goes after a delete.
TEST(PowerCut, TheCheckCatchesASweepThatSkipsTheCommit) {
  CutFigures figures =
      CutEverywhere({.commits = Commits::kNone, .check_second_run = false});
  EXPECT_GT(figures.points_losing_an_archive, 0);
  std::cout << "[ figures  ] power cut without commits: " << figures.cut_points
            << " cut points, " << figures.points_losing_an_archive
            << " of them lose an archive\n";
}

// A replacing COPY, which never commits what it wrote: the scratch file
// it wrote into is MALDREK's to commit, to place and, once a cut left it,
// to remove on the next run.
TEST(PowerCut, ThroughAReplacingCopyEveryCutLeavesEveryArchiveWhole) {
  CutFigures figures = CutEverywhere({.interpreter = Interpreter::kReplacing});
  EXPECT_EQ(figures.points_losing_an_archive, 0);
  EXPECT_GT(figures.points_leaving_a_scratch_copy, 0);
  std::cout << "[ figures  ] power cut, a replacing COPY: "
            << figures.cut_points << " cut points, "
            << figures.points_leaving_a_scratch_copy
            << " of them leave a scratch copy in the destination\n";
}

TEST(Kill, EveryKillLeavesEveryArchiveWholeAndASecondRunFinishes) {
  for (Interpreter interpreter : {Interpreter::kSuite, Interpreter::kReplacing}) {
    CutFigures figures =
        CutEverywhere({.interpreter = interpreter, .stop = Stop::kKill});
    EXPECT_EQ(figures.points_losing_an_archive, 0);
    std::cout << "[ figures  ] killed"
              << (interpreter == Interpreter::kReplacing
                      ? ", a replacing COPY: "
                      : ": ")
              << figures.cut_points << " points, "
              << figures.points_leaving_a_scratch_copy
              << " of them leave a scratch copy in the destination\n";
  }
}

}  // namespace
}  // namespace faults
