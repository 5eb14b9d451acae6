// MALDREK's sweep with the power cut after every DOS call in turn: what the
// disks keep must hold every archive whole in the source or the
// destination, and a second run must finish the sweep.
#include <gtest/gtest.h>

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

// The archives that no disk holds whole any more.
std::vector<std::string> LostArchives(const SimulatedMachine& m) {
  std::vector<std::string> lost;
  for (const SweptArchive& a : kSweptArchives) {
    const std::string& bytes = ArchiveBytes(a);
    if (m.CommittedBytes("C:\\OLD\\" + a.name) != bytes &&
        m.CommittedBytes("C:\\KEEP\\" + a.name) != bytes) {
      lost.push_back(a.name);
    }
  }
  return lost;
}

// How many calls the whole sweep makes without a cut.
long CallsOfAWholeSweep() {
  SimulatedMachine machine;
  Tracker tracker(machine);
  InstallSuite(machine, tracker);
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

// Cuts the power after each call of the sweep in turn and checks what the
// disks kept.
CutFigures CutEverywhere(Commits commits, bool check_second_run) {
  const long calls = CallsOfAWholeSweep();
  EXPECT_GT(calls, 100);
  CutFigures figures;
  int problems = 0;
  for (long cut = 1; cut <= calls; ++cut) {
    SimulatedMachine machine;
    Tracker tracker(machine);
    InstallSuite(machine, tracker);
    SetUpSweep(machine);
    tracker.cut_after = cut;
    tracker.skip_commit = commits == Commits::kNone;
    tracker.skip_child_commits = commits == Commits::kMaldrekOnly;
    TrackedOutcome outcome =
        RunTool(machine, tracker, maldrek::MaldrekProgram(), kSweepTail);
    ++figures.cut_points;
    std::string where = "power cut after call " + std::to_string(cut) + ": ";
    // After the last call the program has nothing left to be stopped in.
    bool met = outcome.end == TrackedOutcome::End::kPowerCut ||
               (cut == calls && outcome.end == TrackedOutcome::End::kReturned);
    if (!met) {
      ADD_FAILURE() << where << "the run did not meet the cut";
      if (++problems > 5) break;
      continue;
    }
    std::vector<std::string> lost = LostArchives(machine);
    if (!lost.empty()) ++figures.points_losing_an_archive;
    for (const std::string& name : machine.Names("C:\\KEEP")) {
      if (name.starts_with("COPY")) {
        ++figures.points_leaving_a_scratch_copy;
        break;
      }
    }
    if (!check_second_run) continue;
    for (const std::string& name : lost) {
      ADD_FAILURE() << where << name << " is lost";
      ++problems;
    }
    for (const SweptArchive& a : kSweptArchives) {
      auto kept = machine.CommittedBytes("C:\\KEEP\\" + a.name);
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
    if (problems > 5) break;
  }
  return figures;
}

TEST(PowerCut, EveryCutLeavesEveryArchiveWholeAndASecondRunFinishes) {
  CutFigures figures = CutEverywhere(Commits::kAll, /*check_second_run=*/true);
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
  CutFigures figures =
      CutEverywhere(Commits::kMaldrekOnly, /*check_second_run=*/false);
  EXPECT_EQ(figures.points_losing_an_archive, 0);
  std::cout << "[ figures  ] power cut, COPY not committing: "
            << figures.cut_points << " cut points, "
            << figures.points_losing_an_archive << " of them lose an archive\n";
}

// The check above must be able to fail: a sweep whose copies never reach
// the disk loses archives when the power goes after a delete.
TEST(PowerCut, TheCheckCatchesASweepThatSkipsTheCommit) {
  CutFigures figures = CutEverywhere(Commits::kNone,
                                     /*check_second_run=*/false);
  EXPECT_GT(figures.points_losing_an_archive, 0);
  std::cout << "[ figures  ] power cut without commits: " << figures.cut_points
            << " cut points, " << figures.points_losing_an_archive
            << " of them lose an archive\n";
}

}  // namespace
}  // namespace faults
