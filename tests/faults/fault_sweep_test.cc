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
#include "platform/simulated/simulated_dos.h"
#include "sorvelin/sorvelin.h"
#include "tests/faults/tracking_services.h"
#include "tests/faults/world.h"
#include "tests/programs/call_site.h"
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

// --- The faults -------------------------------------------------------------

struct FaultKind {
  std::string name;
  // None counts every call that reports a status; a short write can only
  // strike WriteFile, so its sweep counts those.
  std::optional<platform::Service> service;
  DosStatus status;
  std::uint16_t extended_error = 0;
  std::optional<std::size_t> short_write;
  // The run-time errors that a fatal report may give for this fault, beyond
  // the ones every kind may give (a child that failed leaves no listing).
  std::set<int> errors;
};

DosStatus DosError(std::uint16_t code) { return DosStatus::Error(code); }
DosStatus Disk(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, true});
}
DosStatus Device(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, false});
}

// What a DOS error from an open, a create, a read, a write, a close, a
// search or a delete becomes in the frame's text files.
const std::set<int> kDosErrorRows = {fe::kFileNotFound, fe::kTooManyFiles,
                                     fe::kPathFileAccessError,
                                     fe::kPathNotFound, fe::kDeviceUnavailable};

std::set<int> Plus(std::set<int> errors, int more) {
  errors.insert(more);
  return errors;
}

const std::vector<FaultKind>& FaultKinds() {
  static const std::vector<FaultKind> kinds = {
      {"FileNotFound", std::nullopt, DosError(de::kFileNotFound), 0, {}, kDosErrorRows},
      {"PathNotFound", std::nullopt, DosError(de::kPathNotFound), 0, {}, kDosErrorRows},
      {"TooManyOpenFiles",
       std::nullopt,
       DosError(de::kTooManyOpenFiles),
       0,
       {},
       kDosErrorRows},
      {"AccessDenied", std::nullopt, DosError(de::kAccessDenied), 0, {}, kDosErrorRows},
      {"InvalidHandle", std::nullopt, DosError(de::kInvalidHandle), 0, {}, kDosErrorRows},
      {"NotEnoughMemory",
       std::nullopt,
       DosError(de::kNotEnoughMemory),
       0,
       {},
       kDosErrorRows},
      {"InvalidDrive", std::nullopt, DosError(de::kInvalidDrive), 0, {}, kDosErrorRows},
      {"NoMoreFiles", std::nullopt, DosError(de::kNoMoreFiles), 0, {}, kDosErrorRows},
      // An open, a read or a write refused so gives 70; a create gives 75,
      // as any create refused for another reason than a full directory.
      {"SharingViolation",
       std::nullopt,
       DosError(de::kAccessDenied),
       de::kSharingViolation,
       {},
       Plus(kDosErrorRows, fe::kPermissionDenied)},
      {"WriteProtected",
       std::nullopt,
       Disk(ce::kWriteProtected),
       0,
       {},
       {fe::kPermissionDenied}},
      {"UnknownUnit",
       std::nullopt,
       Disk(ce::kUnknownUnit),
       0,
       {},
       {fe::kDeviceUnavailable}},
      {"DiskNotReady", std::nullopt, Disk(ce::kNotReady), 0, {}, {fe::kDiskNotReady}},
      {"DeviceNotReady",
       std::nullopt,
       Device(ce::kNotReady),
       0,
       {},
       {fe::kDeviceTimeout}},
      {"UnknownMedia",
       std::nullopt,
       Disk(ce::kUnknownMedia),
       0,
       {},
       {fe::kDiskMediaError}},
      {"OutOfPaper", std::nullopt, Device(ce::kOutOfPaper), 0, {}, {fe::kOutOfPaper}},
      {"WriteFault", std::nullopt, Disk(ce::kWriteFault), 0, {}, {fe::kDeviceFault}},
      {"GeneralFailureOnDisk",
       std::nullopt,
       Disk(ce::kGeneralFailure),
       0,
       {},
       {fe::kDeviceIoError}},
      {"GeneralFailureOnDevice",
       std::nullopt,
       Device(ce::kGeneralFailure),
       0,
       {},
       {fe::kDeviceIoError}},
      {"ShortWrite", platform::Service::kWriteFile, DosStatus::Ok(), 0, 1, {fe::kDiskFull}},
  };
  return kinds;
}

// --- What a run showed
// --------------------------------------------------------

struct FaultRun {
  const FaultKind& kind;
  int nth = 0;
  bool persistent = false;
  Outcome outcome;
  // The calls the fault struck.
  std::vector<Tracker::Call> struck;
  SimulatedMachine& machine;

  bool StruckScreen() const {
    return std::any_of(struck.begin(), struck.end(), [](const auto& c) {
      return c.screen && (c.depth == 0 || c.service == platform::Service::kDirectConsoleOutput);
    });
  }
  bool StruckChild() const {
    return std::any_of(struck.begin(), struck.end(),
                       [](const auto& c) { return c.depth > 0; });
  }
  bool StruckProgram() const {
    return std::any_of(struck.begin(), struck.end(),
                       [](const auto& c) { return c.depth == 0; });
  }
};

std::string Escape(std::string_view text) {
  static const std::string kSpecial = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : text) {
    if (kSpecial.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string Alternatives(const std::vector<std::string>& texts) {
  std::string out = "(?:";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += '|';
    out += Escape(texts[i]);
  }
  return out + ")";
}

const std::string kKeyPrompt = "Hit any key to return to system";
const std::vector<std::string> kFrameFaults = {"DOS memory-arena error",
                                               "Far heap corrupt"};
// What the interpreter says on the console when it cannot make the
// redirection that would have caught its messages.
const std::vector<std::string> kInterpreterLines = {"File creation error",
                                                    "File not found"};

// The screen a program may leave: lines of its own (or of the interpreter,
// when a child's call failed), then at most one fatal report, which names
// the main module's segment: no error of another module goes untrapped. `relaxed`
// holds for runs whose fault struck a write to the screen, which may then
// lose characters: each line must then be one of the allowed lines with
// characters left out.
class ScreenRules {
 public:
  // `child_line`: a pattern for further lines that a child may write when
  // a call of its failed.
  ScreenRules(std::string module, std::vector<std::string> own_lines,
              std::set<int> errors, bool shell_commands,
              std::string child_line = "")
      : module_(std::move(module)),
        own_lines_(std::move(own_lines)),
        child_line_(std::move(child_line)) {
    for (int n : errors) messages_.emplace_back(frame::ErrorMessage(n));
    faults_ = shell_commands ? kFrameFaults : std::vector<std::string>{};
    std::string report = "\\r\\n" + Alternatives(messages_) + " in module " +
                         Escape(module_) +
                         " at address 1000:[0-9A-F]{4}\\r\\n";
    std::string fatal =
        "(?:(?:" + report + ")+\\r\\n" + Escape(kKeyPrompt) + "\\r\\n";
    if (!faults_.empty()) fatal += "|\\r\\n" + Alternatives(faults_) + "\\r\\n";
    fatal += ")";
    auto grammar = [&](bool child) {
      std::vector<std::string> lines = own_lines_;
      if (child) {
        lines.insert(lines.end(), kInterpreterLines.begin(),
                     kInterpreterLines.end());
      }
      std::string alternatives = lines.empty() ? "" : Alternatives(lines);
      if (child && !child_line_.empty()) {
        alternatives = alternatives.empty()
                           ? "(?:" + child_line_ + ")"
                           : "(?:" + alternatives + "|" + child_line_ + ")";
      }
      std::string line_part =
          alternatives.empty() ? "" : "(?:" + alternatives + "\\r\\n)*";
      return std::regex(line_part + "(?:" + fatal + ")?");
    };
    own_only_ = grammar(false);
    with_child_ = grammar(true);
  }

  // Why the screen is not one the program may leave; "" when it is.
  std::string Check(const FaultRun& run) const {
    const std::string& screen = run.outcome.screen;
    if (!run.StruckScreen()) {
      bool child = run.StruckChild();
      // Most runs leave one of a few screens; matching is the slow part.
      auto& seen = child ? seen_with_child_ : seen_own_only_;
      auto known = seen.find(screen);
      if (known == seen.end()) {
        known =
            seen.emplace(screen, std::regex_match(
                                     screen, child ? with_child_ : own_only_))
                .first;
      }
      if (known->second) return "";
      return "a screen the program may not leave";
    }
    std::vector<std::string> allowed = own_lines_;
    allowed.insert(allowed.end(), kInterpreterLines.begin(),
                   kInterpreterLines.end());
    allowed.insert(allowed.end(), faults_.begin(), faults_.end());
    allowed.push_back(kKeyPrompt);
    for (const std::string& m : messages_) {
      allowed.push_back(m + " in module " + module_ + " at address 1000:####");
    }
    std::string line;
    std::regex child_line(child_line_.empty() ? "$^" : child_line_);
    auto line_allowed = [&](const std::string& text) {
      if (std::regex_match(text, child_line)) return true;
      return std::any_of(
          allowed.begin(), allowed.end(),
          [&](const std::string& p) { return LeavesOut(text, p); });
    };
    for (char c : screen + "\n") {
      if (c != '\r' && c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty() && !line_allowed(line)) {
        return "the screen line \"" + line + "\" is none the program writes";
      }
      line.clear();
    }
    return "";
  }

  // Whether a fatal report stands on the screen (of a run whose screen
  // lost nothing).
  static bool HasFatalReport(const std::string& screen) {
    return screen.find(" in module ") != std::string::npos ||
           std::any_of(kFrameFaults.begin(), kFrameFaults.end(),
                       [&](const std::string& f) {
                         return screen.find(f) != std::string::npos;
                       });
  }

 private:
  // Whether `text` is `pattern` with characters left out; "#" in the
  // pattern stands for one hexadecimal digit. Taking each character at the
  // first place that fits never misses a fit.
  static bool LeavesOut(std::string_view text, std::string_view pattern) {
    std::size_t p = 0;
    for (char c : text) {
      while (p < pattern.size() &&
             !(pattern[p] == c ||
               (pattern[p] == '#' &&
                std::isxdigit(static_cast<unsigned char>(c)) &&
                !std::islower(static_cast<unsigned char>(c))))) {
        ++p;
      }
      if (p == pattern.size()) return false;
      ++p;
    }
    return true;
  }

  std::string module_;
  std::vector<std::string> own_lines_;
  std::string child_line_;
  std::vector<std::string> messages_;
  std::vector<std::string> faults_;
  std::regex own_only_;
  std::regex with_child_;
  mutable std::map<std::string, bool> seen_own_only_;
  mutable std::map<std::string, bool> seen_with_child_;
};

// --- The sweep
// ----------------------------------------------------------------

struct Figures {
  int runs = 0;
  int faults_fired = 0;
  int longest_n = 0;
};

std::map<std::string, Figures>& AllFigures() {
  static std::map<std::string, Figures> figures;
  return figures;
}

struct Scenario {
  std::string name;
  const frame::ProgramDefinition* program;
  std::string tail;
  std::function<void(SimulatedMachine&)> set_up;
  // The problems a run shows; empty when it ended as it may.
  std::function<std::vector<std::string>(const FaultRun&)> check;
  // false: the interpreter's COPY leaves what it wrote uncommitted.
  bool child_commits = true;
};

constexpr int kMostCallsSwept = 20000;
constexpr int kProblemsShown = 8;

// Runs the scenario under every fault kind, transient and persistent, for
// N = 1, 2, ... until no fault fires.
void Sweep(const Scenario& scenario) {
  Figures& figures = AllFigures()[scenario.name];
  std::vector<std::string> problems;
  int problem_runs = 0;
  for (const FaultKind& kind : FaultKinds()) {
    for (bool persistent : {false, true}) {
      for (int nth = 1;; ++nth) {
        if (nth > kMostCallsSwept) {
          problems.push_back(kind.name + ": still firing after " +
                             std::to_string(kMostCallsSwept) + " calls");
          break;
        }
        SimulatedMachine machine;
        MachineFaults faults(machine);
        Tracker tracker(machine);
        tracker.skip_child_commits = !scenario.child_commits;
        InstallSuite(machine, tracker);
        scenario.set_up(machine);
        faults.AddFault(Fault{.service = kind.service,
                              .nth = nth,
                              .persistent = persistent,
                              .status = kind.status,
                              .extended_error = kind.extended_error,
                              .short_write = kind.short_write});
        FaultRun run{kind, nth, persistent, {}, {}, machine};
        run.outcome =
            RunTool(machine, tracker, *scenario.program, scenario.tail);
        int fired = faults.FaultsFired();
        ++figures.runs;
        figures.faults_fired += fired;
        figures.longest_n = std::max(figures.longest_n, nth);

        std::vector<Tracker::Call> counted;
        for (const Tracker::Call& c : tracker.failable) {
          if (!kind.service || c.service == *kind.service) {
            counted.push_back(c);
          }
        }
        for (std::size_t i = nth - 1; i < counted.size(); ++i) {
          run.struck.push_back(counted[i]);
          if (!persistent) break;
        }
        std::vector<std::string> found;
        if (static_cast<int>(run.struck.size()) != fired &&
            run.outcome.end == Outcome::End::kReturned) {
          found.push_back(
              "the tracker counted " + std::to_string(run.struck.size()) +
              " struck calls, the fault plan " + std::to_string(fired));
        }
        switch (run.outcome.end) {
          case Outcome::End::kReturned: {
            auto more = scenario.check(run);
            found.insert(found.end(), more.begin(), more.end());
            break;
          }
          case Outcome::End::kRunaway:
            found.push_back("the run did not end (a hang)");
            break;
          case Outcome::End::kCrash:
            found.push_back("the run crashed: " + run.outcome.crash);
            break;
          case Outcome::End::kPowerCut:
            found.push_back("a power cut in a fault sweep");
            break;
        }
        if (!found.empty()) {
          ++problem_runs;
          if (static_cast<int>(problems.size()) < kProblemsShown) {
            std::ostringstream where;
            where << kind.name << (persistent ? " from" : " at") << " call "
                  << nth;
            if (!run.struck.empty()) {
              where << " (" << platform::ServiceName(run.struck.front().service)
                    << " at depth "
                    << run.struck.front().depth << ")";
            }
            where << ", exit code " << run.outcome.exit_code << ", screen \""
                  << run.outcome.screen << "\": ";
            for (const std::string& f : found) where << f << "; ";
            problems.push_back(where.str());
          }
        }
        if (fired == 0) break;
      }
    }
  }
  for (const std::string& p : problems) ADD_FAILURE() << p;
  EXPECT_EQ(problem_runs, 0) << "runs that ended as they may not";
  // A sweep that fires nothing proves nothing.
  EXPECT_GT(figures.faults_fired, 0);
  std::cout << "[ figures  ] " << scenario.name << ": " << figures.runs
            << " runs, " << figures.faults_fired << " faults fired, N up to "
            << figures.longest_n << "\n";
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(LISTER_FIXTURE_DIR) + "/" + name,
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) ADD_FAILURE() << "cannot read the fixture " << name;
  return bytes.str();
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
        const std::string& screen = run.outcome.screen;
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
                              "|Cannot read archive \\(.*\\)): X\\.ZIP"));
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
                     ScreenRules::HasFatalReport(run.outcome.screen);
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

class MaldrekSweep : public ::testing::Test {};

TEST_F(MaldrekSweep, EndsAsTheFrameSaysAndLosesNoArchive) {
  const std::string kTrap =
      "Got an error while running MALDREK, Check your command line!";
  std::vector<std::string> lines = {kTrap};
  for (const SweptArchive& a : kSweptArchives) {
    for (const char* cause :
         {"access denied", "in use by another program", "locked",
          "no longer there", "too many files open"}) {
      lines.push_back("MALDREK: " + a.name + " cannot be read (" + cause +
                      "); it stays");
    }
    for (int error = 1; error < 0x100; ++error) {
      lines.push_back("MALDREK: " + a.name + " cannot be read (DOS error " +
                      std::to_string(error) + "); it stays");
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
  }
  lines.push_back(
      "MALDREK: the destination is not an existing directory; the sweep "
      "stopped");
  std::map<const FaultKind*, ScreenRules> rules;
  for (const FaultKind& kind : FaultKinds()) {
    // Only an error inside the trap handler reaches a fatal report.
    rules.emplace(&kind, ScreenRules("MALDREK ", lines, kind.errors, true));
  }
  Scenario scenario{
      "MALDREK four archives", &maldrek::MaldrekProgram(), kSweepTail,
      SetUpSweep, [&](const FaultRun& run) {
        std::vector<std::string> problems;
        std::string why = rules.at(&run.kind).Check(run);
        if (!why.empty()) problems.push_back(why);
        const SimulatedMachine& m = run.machine;
        int left = 0;
        int in_both = 0;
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
          if (!in_source &&
              m.CommittedBytes("C:\\KEEP\\" + a.name) != bytes) {
            problems.push_back(a.name +
                               " left the source before its copy was on the "
                               "disk");
          }
          if (a.year >= kLimitYear && (!in_source || in_destination)) {
            problems.push_back(a.name + " is new and was moved");
          }
          if (!in_source) ++left;
          if (in_source == bytes && in_destination == bytes) ++in_both;
        }
        if (m.FileBytes("C:\\OLD\\E.TXT") != "text") {
          problems.push_back("E.TXT changed");
        }
        for (const std::string& n : m.Names("C:\\OLD")) {
          bool known = n == "E.TXT" ||
                       std::any_of(kSweptArchives.begin(), kSweptArchives.end(),
                                   [&](const auto& a) { return a.name == n; });
          if (!known) problems.push_back("a stray file OLD\\" + n);
        }
        for (const std::string& n : m.Names("C:\\KEEP")) {
          // A copy cut short leaves no file of its own behind.
          bool known = std::any_of(kSweptArchives.begin(), kSweptArchives.end(),
                                   [&](const auto& a) { return a.name == n; });
          if (!known) problems.push_back("a stray file KEEP\\" + n);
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
        } else if (ScreenRules::HasFatalReport(run.outcome.screen)) {
          if (exit != 0) {
            problems.push_back("exit code " + std::to_string(exit) +
                               " after a fatal report");
          }
        } else if (!counted_right) {
          problems.push_back("exit code " + std::to_string(exit) + " with " +
                             std::to_string(left) + " moved and " +
                             std::to_string(in_both) + " in both places");
        }
        return problems;
      }};
  Sweep(scenario);
  // MALDREK's own commit must stand in for a COPY that does not commit.
  scenario.name = "MALDREK four archives, COPY not committing";
  scenario.child_commits = false;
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
  Outcome out =
      RunTool(machine, tracker, maldrek::MaldrekProgram(), "c:\\old");
  EXPECT_EQ(out.screen,
            "\r\nDevice timeout in module MALDREK  at address " +
                programs::testing::CallSiteAddress(
                    "1000", "maldrek/maldrek.cc", "ScreenWriteLine(",
                    "\"Got an error while running MALDREK") +
                "\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(out.exit_code, 0);
}

}  // namespace
}  // namespace faults
