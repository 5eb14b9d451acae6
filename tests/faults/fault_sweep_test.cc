// Every DOS call of each program's main path made to fail in turn: the Nth
// call of any process, for N = 1, 2, ... until a run goes by with no fault
// fired, once with a fault that strikes only that call and once with one
// that strikes every call from it on, for every kind of failure a DOS call
// can report. Each run must end as the frame ends that failure, never crash
// or hang, and leave the drives as the program may leave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brantole/brantole.h"
#include "frame/frame.h"
#include "frame/run_time_error.h"
#include "maldrek/maldrek.h"
#include "platform/failure_words.h"
#include "platform/simulated/simulated_dos.h"
#include "sorvelin/sorvelin.h"
#include "tests/faults/tracking_services.h"
#include "tests/faults/world.h"
#include "tests/faults/sweep.h"
#include "tests/support/call_site.h"
#include "tests/support/machine_faults.h"

namespace faults {
namespace {

using platform::CriticalError;
using platform::DosStatus;
using platform::simulated::SimulatedMachine;
using platform::testing::Fault;
using platform::testing::MachineFaults;
namespace ce = platform::critical_error;
namespace de = platform::dos_error;
namespace fe = frame::error;

// The line BRANTOLE and MALDREK give before the report or the trap of an
// error that a failed call of the frame's raised: what failed, in the words
// of the fault, or of what the fault left behind (a file a child did not
// make).
std::string FailureLine(const std::string& program, const FaultKind& kind) {
  std::vector<std::string> causes = {
      platform::FailureWords(kind.status),
      platform::FailureWords(DosStatus::Error(de::kFileNotFound)),
      platform::FailureWords(DosStatus::Error(de::kPathNotFound))};
  if (kind.extended_error != 0) {
    causes.push_back(
        platform::FailureWords(DosStatus::Error(kind.extended_error)));
  }
  return Escape(program) +
         ": cannot (?:(?:open|make|read|write|delete) C:\\\\[^\\r\\n]*"
         "|start the command interpreter COMSPEC=C:\\\\COMMAND\\.COM) "
         "\\(" + Alternatives(causes) + "\\)";
}

// --- SORVELIN
// -----------------------------------------------------------------

struct SorvelinCase {
  std::string name;
  std::string tail;
  std::optional<std::string> old_batch;  // SORVELIN.BAT before the run
  std::string new_batch;
  std::string refusal;  // the line of a refused name; "" when none
  int exit_code;        // of a run that ended normally
};

void PrintTo(const SorvelinCase& c, std::ostream* os) { *os << c.name; }

class SorvelinSweep : public ::testing::TestWithParam<SorvelinCase> {};

TEST_P(SorvelinSweep, EndsAsTheFrameSaysAndLeavesOnlyAPrefix) {
  const SorvelinCase& c = GetParam();
  std::map<const FaultKind*, ScreenRules> rules;
  for (const FaultKind& kind : FaultKinds()) {
    std::set<int> errors = kind.errors;
    errors.insert(fe::kDeviceUnavailable);
    std::vector<std::string> lines;
    if (!c.refusal.empty()) lines.push_back(c.refusal);
    rules.emplace(&kind, ScreenRules("SORVELIN", lines, errors, false));
  }
  Scenario scenario{
      "SORVELIN " + c.name, &sorvelin::SorvelinProgram(), c.tail,
      [&](SimulatedMachine& m) {
        if (c.old_batch) m.PutFile("C:\\SORVELIN.BAT", *c.old_batch);
      },
      [&](const FaultRun& run) {
        std::vector<std::string> problems;
        std::string why = rules.at(&run.kind).Check(run);
        if (!why.empty()) problems.push_back(why);
        const std::string& screen = run.outcome.output;
        bool fatal = run.StruckScreen() ? run.StruckProgram()
                                        : ScreenRules::HasFatalReport(screen);
        std::optional<std::string> batch =
            run.machine.FileBytes("C:\\SORVELIN.BAT");
        bool whole = batch == c.new_batch;
        bool prefix = batch && c.new_batch.starts_with(*batch);
        bool old = batch && c.old_batch && *batch == *c.old_batch;
        if (!(whole || (fatal && (!batch || prefix || old)))) {
          problems.push_back("SORVELIN.BAT holds \"" +
                             batch.value_or("(none)") + "\"");
        }
        int exit = run.outcome.exit_code;
        if (run.StruckScreen()) {
          if (exit != 0 && exit != c.exit_code) {
            problems.push_back("exit code " + std::to_string(exit));
          }
          if (exit == c.exit_code && c.exit_code != 0 && !whole) {
            problems.push_back("a normal end without the whole batch file");
          }
        } else if (exit != (fatal ? 0 : c.exit_code)) {
          problems.push_back("exit code " + std::to_string(exit) +
                             (fatal ? " after a fatal report" : ""));
        }
        std::vector<std::string> names = run.machine.Names("C:\\");
        for (const std::string& n : names) {
          if (n != "SORVELIN.BAT" && n != "BIN" && n != "COMMAND.COM") {
            problems.push_back("a stray file " + n);
          }
        }
        return problems;
      }};
  Sweep(scenario);
}

const std::string kSorvelinRefusal =
    "SORVELIN: the file name holds <, >, |, &, ^, !, ?, * or a control character; "
    "TESTFILE is left empty";

INSTANTIATE_TEST_SUITE_P(
    Faults, SorvelinSweep,
    ::testing::Values(
        SorvelinCase{"NewBatchFile", "c:\\dir\\sub\\name.txt", std::nullopt,
                     "@ECHO OFF\r\nSET TESTFILE=NAME.TXT\r\n", "", 0},
        SorvelinCase{"ReplacesALongerOne", "C:\\X\\ABCDEFGH.TXT",
                     std::string(700, 'R') + "\r\n",
                     "@ECHO OFF\r\nSET TESTFILE=ABCDEFGH.TXT\r\n", "", 0},
        SorvelinCase{"RefusedName", "C:\\DIR\\A|B.TXT", std::nullopt,
                     "@ECHO OFF\r\nSET TESTFILE=\r\n", kSorvelinRefusal, 1}),
    [](const auto& p) { return p.param.name; });

// --- BRANTOLE
// -----------------------------------------------------------------

struct BrantoleCase {
  std::string name;
  std::string fixture;
  std::string wanted;
  int exit_code;  // of a run that ended normally with the whole listing
};

void PrintTo(const BrantoleCase& c, std::ostream* os) { *os << c.name; }

class BrantoleSweep : public ::testing::TestWithParam<BrantoleCase> {};

TEST_P(BrantoleSweep, EndsAsTheFrameSaysAndDeletesItsScratchFile) {
  const BrantoleCase& c = GetParam();
  const std::string archive = ReadFixture(c.fixture);
  std::map<const FaultKind*, ScreenRules> rules;
  for (const FaultKind& kind : FaultKinds()) {
    std::set<int> errors = kind.errors;
    // Whatever a child met, the scratch file may then be missing; a
    // shell command that cannot start raises 5 or 7.
    errors.insert({fe::kFileNotFound, fe::kDeviceUnavailable,
                   fe::kIllegalFunctionCall, fe::kOutOfMemory});
    // The lister's one line on standard error when it could not list.
    rules.emplace(&kind,
                  ScreenRules("BRANTOLE", {}, errors, true,
                              "(?:Archive not found|Cannot open archive \\(.*\\)"
                              "|Cannot read archive \\(.*\\)): X\\.ZIP",
                              FailureLine("BRANTOLE", kind)));
  }
  Scenario scenario{
      "BRANTOLE " + c.name, &brantole::BrantoleProgram(), "X.ZIP " + c.wanted,
      [&](SimulatedMachine& m) { m.PutFile("C:\\X.ZIP", archive); },
      [&](const FaultRun& run) {
        std::vector<std::string> problems;
        std::string why = rules.at(&run.kind).Check(run);
        if (!why.empty()) problems.push_back(why);
        // BRANTOLE writes nothing to the screen but a fatal report.
        bool fatal = run.StruckScreen() ||
                     ScreenRules::HasFatalReport(run.outcome.output);
        int exit = run.outcome.exit_code;
        if (fatal) {
          if (exit != 0) {
            problems.push_back("exit code " + std::to_string(exit) +
                               " after a fatal report");
          }
        } else {
          // A child that failed may have left less than the listing, which
          // the scan cannot tell from a listing without the text.
          bool may_miss = run.StruckChild() && c.exit_code == 1;
          if (exit != c.exit_code && !(may_miss && exit == 0)) {
            problems.push_back("exit code " + std::to_string(exit));
          }
          if (run.machine.Exists("C:\\BRANTOLE.$$$")) {
            problems.push_back("the scratch file stayed after a normal end");
          }
        }
        if (run.machine.FileBytes("C:\\X.ZIP") != archive) {
          problems.push_back("the archive changed");
        }
        for (const std::string& n : run.machine.Names("C:\\")) {
          if (n != "X.ZIP" && n != "BIN" && n != "COMMAND.COM" &&
              n != "BRANTOLE.$$$") {
            problems.push_back("a stray file " + n);
          }
        }
        return problems;
      }};
  Sweep(scenario);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrantoleSweep,
    ::testing::Values(
        BrantoleCase{"MemberFound", "py_msdos_host.zip", "readme", 1},
        BrantoleCase{"MemberMissing", "py_msdos_host.zip", "NOSUCH", 0},
        BrantoleCase{"EmptyArchive", "iz_empty.zip", "README", 0}),
    [](const auto& p) { return p.param.name; });

// --- MALDREK
// --------------------------------------------------------------------

// Whether a name in the destination is a scratch file of MALDREK's own,
// which a copy through a replacing interpreter may leave when it is cut
// short, and the next run removes.
bool IsScratchName(const std::string& name) {
  return name.starts_with("MALDR") && name.ends_with(".$$$");
}

Scenario MaldrekScenario(Interpreter interpreter) {
  const std::string kTrap =
      "Got an error while running MALDREK, Check your command line!";
  std::vector<std::string> lines = {kTrap};
  for (const SweptArchive& a : kSweptArchives) {
    // The causes a fault can give, and those of another run or writer.
    std::set<std::uint16_t> errors = {de::kFileNotFound, de::kSharingViolation,
                                      de::kLockViolation};
    for (const FaultKind& kind : FaultKinds()) {
      if (kind.status.error() != 0) errors.insert(kind.status.error());
    }
    for (std::uint16_t error : errors) {
      std::string cause = platform::FailureWords(DosStatus::Error(error));
      lines.push_back("MALDREK: " + a.name + " cannot be read (" + cause +
                      "); it stays");
      lines.push_back("MALDREK: " + a.name +
                      " cannot be deleted from the source (" + cause +
                      "); it is not copied");
      lines.push_back("MALDREK: " + a.name + " could not be deleted (" +
                      cause + "); it stays in the source");
    }
    lines.push_back("MALDREK: " + a.name +
                    " clashes with a directory of that name in the "
                    "destination; it stays");
    lines.push_back("MALDREK: " + a.name +
                    " could not be copied into the destination (access "
                    "denied or disk full); it stays");
    lines.push_back("MALDREK: " + a.name + " is its own destination; it stays");
    lines.push_back("MALDREK: " + a.name +
                    " stands in the destination with other contents; it stays");
    lines.push_back("MALDREK: the copy of " + a.name +
                    " did not arrive whole; it stays");
    lines.push_back("MALDREK: " + a.name +
                    " changed while it was copied; it stays");
    lines.push_back("MALDREK: " + a.name +
                    " is read-only and cannot leave the source; it is not "
                    "copied");
    lines.push_back("MALDREK: " + a.name +
                    " is being moved by another run; it stays");
    lines.push_back("MALDREK: " + a.name + " is still being written; it stays");
    lines.push_back("MALDREK: " + a.name +
                    " is no longer in the source; its copy stays in the "
                    "destination");
    lines.push_back("MALDREK: " + a.name +
                    " could not be deleted; it stays in the source");
    if (interpreter == Interpreter::kReplacing) {
      lines.push_back("MALDREK: " + a.name +
                      " could not be copied into the destination (no scratch "
                      "file could be made there); it stays");
      lines.push_back("MALDREK: " + a.name +
                      " was put in the destination by another run meanwhile; "
                      "it stays");
    }
  }
  lines.push_back(
      "MALDREK: the destination is not an existing directory; the sweep "
      "stopped");
  auto rules = std::make_shared<std::map<const FaultKind*, ScreenRules>>();
  for (const FaultKind& kind : FaultKinds()) {
    // Only an error inside the trap handler reaches a fatal report.
    rules->emplace(&kind, ScreenRules("MALDREK ", lines, kind.errors, true,
                                      "", FailureLine("MALDREK", kind)));
  }
  auto check = [rules, interpreter](const FaultRun& run) {
    std::vector<std::string> problems;
    std::string why = rules->at(&run.kind).Check(run);
    if (!why.empty()) problems.push_back(why);
    const SimulatedMachine& m = run.machine;
    int left = 0;
    int in_both = 0;
    int old_in_source = 0;
    for (const SweptArchive& a : kSweptArchives) {
      const std::string& bytes = ArchiveBytes(a);
      auto in_source = m.FileBytes("C:\\OLD\\" + a.name);
      auto in_destination = m.FileBytes("C:\\KEEP\\" + a.name);
      if (in_source && *in_source != bytes) {
        problems.push_back(a.name + " changed in the source");
      }
      if (in_destination && *in_destination != bytes) {
        problems.push_back(a.name + " is damaged in the destination");
      }
      if (in_source != bytes && in_destination != bytes) {
        problems.push_back(a.name + " is lost");
      }
      if (!in_source && m.CommittedBytes("C:\\KEEP\\" + a.name) != bytes) {
        problems.push_back(a.name +
                           " left the source before its copy was on the "
                           "disk");
      }
      if (a.year >= kLimitYear && (!in_source || in_destination)) {
        problems.push_back(a.name + " is new and was moved");
      }
      if (!in_source) ++left;
      if (in_source == bytes && in_destination == bytes) ++in_both;
      if (in_source && a.year < kLimitYear) ++old_in_source;
    }
    if (m.FileBytes("C:\\OLD\\E.TXT") != "text") {
      problems.push_back("E.TXT changed");
    }
    auto known = [](const std::string& n) {
      return std::any_of(kSweptArchives.begin(), kSweptArchives.end(),
                         [&](const auto& a) { return a.name == n; });
    };
    for (const std::string& n : m.Names("C:\\OLD")) {
      if (n != "E.TXT" && !known(n)) {
        problems.push_back("a stray file OLD\\" + n);
      }
    }
    for (const std::string& n : m.Names("C:\\KEEP")) {
      // A copy cut short leaves no file of its own behind, or, through a
      // replacing interpreter, a scratch file that the next run removes.
      bool scratch =
          interpreter == Interpreter::kReplacing && IsScratchName(n);
      if (!known(n) && !scratch) {
        problems.push_back("a stray file KEEP\\" + n);
      }
    }
    // The count is taken once the copy is confirmed and before the
    // delete command, so an archive whose delete failed (or could not
    // be started) is counted and stays whole in both places.
    int exit = run.outcome.exit_code;
    bool counted_right = exit >= left && exit <= left + in_both;
    if (run.StruckScreen()) {
      if (exit != 0 && !counted_right) {
        problems.push_back("exit code " + std::to_string(exit) + " with " +
                           std::to_string(left) + " moved");
      }
    } else if (ScreenRules::HasFatalReport(run.outcome.output)) {
      if (exit != 0) {
        problems.push_back("exit code " + std::to_string(exit) +
                           " after a fatal report");
      }
    } else if (!counted_right) {
      problems.push_back("exit code " + std::to_string(exit) + " with " +
                         std::to_string(left) + " moved and " +
                         std::to_string(in_both) + " in both places");
    }
    if (!problems.empty()) return problems;

    // A run without the fault finishes the sweep and leaves nothing else.
    TrackedOutcome second = run.rerun();
    if (second.end != TrackedOutcome::End::kReturned ||
        second.exit_code != old_in_source || !second.output.empty()) {
      problems.push_back("the rerun ended with exit code " +
                         std::to_string(second.exit_code) + " and \"" +
                         second.output + "\", " +
                         std::to_string(old_in_source) + " to move");
    }
    std::vector<std::string> old_after = {"B.ZIP", "E.TXT"};
    std::vector<std::string> keep_after = {"A.ZIP", "C.ZIP", "D.ZIP"};
    if (m.Names("C:\\OLD") != old_after ||
        m.Names("C:\\KEEP") != keep_after) {
      std::string names;
      for (const std::string& n : m.Names("C:\\OLD")) names += " OLD\\" + n;
      for (const std::string& n : m.Names("C:\\KEEP")) names += " KEEP\\" + n;
      problems.push_back("after the rerun the directories hold" + names);
    }
    for (const SweptArchive& a : kSweptArchives) {
      if (a.year < kLimitYear &&
          m.FileBytes("C:\\KEEP\\" + a.name) != ArchiveBytes(a)) {
        problems.push_back(a.name + " is not whole after the rerun");
      }
    }
    return problems;
  };
  Scenario scenario{"MALDREK four archives", &maldrek::MaldrekProgram(),
                    kSweepTail, SetUpSweep, check};
  scenario.interpreter = interpreter;
  return scenario;
}

TEST(MaldrekSweep, EndsAsTheFrameSaysAndLosesNoArchive) {
  Scenario scenario = MaldrekScenario(Interpreter::kSuite);
  Sweep(scenario);
  // MALDREK's own commit must stand in for a COPY that does not commit.
  scenario.name = "MALDREK four archives, COPY not committing";
  scenario.child_commits = false;
  Sweep(scenario);
}

// Through an interpreter whose COPY replaces its target and leaves partial
// files, which MALDREK has copy to a scratch file of its own.
TEST(MaldrekSweep, ThroughAReplacingCopyLosesNoArchiveAndLeavesNothingElse) {
  Scenario scenario = MaldrekScenario(Interpreter::kReplacing);
  scenario.name = "MALDREK four archives, a replacing COPY";
  Sweep(scenario);
}

// MALDREK's own module name has seven letters: the report fills it up to
// eight. The trap line's first character fails, so the handler's
// ScreenWriteLine raises an error that no trap takes.
TEST(MaldrekReportTest, NamesThePaddedModuleAndTheHandlersCall) {
  SimulatedMachine machine;
  MachineFaults faults(machine);
  Tracker tracker(machine);
  InstallSuite(machine, tracker);
  SetUpSweep(machine);
  faults.AddFault(Fault{.service = platform::Service::kDirectConsoleOutput,
                        .nth = 1,
                        .status = Device(ce::kNotReady)});
  // Without a year, reading it for the first archive raises error 9.
  TrackedOutcome out =
      RunTool(machine, tracker, maldrek::MaldrekProgram(), "c:\\old");
  EXPECT_EQ(out.output,
            "\r\nDevice timeout in module MALDREK  at address " +
                test_support::CallSiteAddress(
                    "1000", "maldrek/maldrek.cc", "ScreenWriteLine(",
                    "\"Got an error while running MALDREK") +
                "\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(out.exit_code, 0);
}

}  // namespace
}  // namespace faults
