// The engine of the fault sweeps: every kind of failure a DOS call can
// report, what one run under a fault showed, the screens a program may
// leave, and the sweep of a scenario over N = 1, 2, ... until no fault
// fires. The sweeps of the three programs (fault_sweep_test.cc) are
// scenarios over it.
#ifndef TESTS_FAULTS_SWEEP_H_
#define TESTS_FAULTS_SWEEP_H_

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "frame/run_time_error.h"
#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/faults/tracking_services.h"
#include "tests/faults/world.h"

namespace faults {

using platform::DosStatus;
using platform::simulated::SimulatedMachine;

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

// Every kind, in the order the sweeps try them.
const std::vector<FaultKind>& FaultKinds();

platform::DosStatus Device(std::uint8_t code);  // a character device's

struct FaultRun {
  const FaultKind& kind;
  int nth = 0;
  bool persistent = false;
  TrackedOutcome outcome;
  // The calls the fault struck.
  std::vector<Tracker::Call> struck;
  SimulatedMachine& machine;
  // Runs the program again on what this run left, with no fault planned
  // and the power on.
  std::function<TrackedOutcome()> rerun;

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

// The text as a regular expression that matches it alone.
std::string Escape(std::string_view text);
// A regular expression that matches any one of the texts.
std::string Alternatives(const std::vector<std::string>& texts);

inline const std::string kKeyPrompt = "Hit any key to return to system";
inline const std::vector<std::string> kFrameFaults = {"DOS memory-arena error",
                                               "Far heap corrupt"};
// What the interpreter says on the console when it cannot make the
// redirection that would have caught its messages, or, on standard error,
// when it cannot put a standard handle back.
inline const std::vector<std::string> kInterpreterLines = {
    "File creation error", "File not found",
    "Cannot restore the standard handles"};

// The screen a program may leave: lines of its own (or of the interpreter,
// when a child's call failed), then at most one fatal report, which names
// the main module's segment: no error of another module goes untrapped. `relaxed`
// holds for runs whose fault struck a write to the screen, which may then
// lose characters: each line must then be one of the allowed lines with
// characters left out.
class ScreenRules {
 public:
  // `child_line`: a pattern for further lines that a child may write when
  // a call of its failed; `failure_line`: a pattern for the program's own
  // line that names a failed call of the frame's.
  ScreenRules(std::string module, std::vector<std::string> own_lines,
              std::set<int> errors, bool shell_commands,
              std::string child_line = "", std::string failure_line = "")
      : module_(std::move(module)),
        own_lines_(std::move(own_lines)),
        child_line_(std::move(child_line)),
        failure_line_(std::move(failure_line)) {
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
      if (!failure_line_.empty()) {
        alternatives = alternatives.empty()
                           ? "(?:" + failure_line_ + ")"
                           : "(?:" + alternatives + "|" + failure_line_ + ")";
      }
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
    const std::string& screen = run.outcome.output;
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
    // The failure line is written at once: a struck write leaves a piece
    // of its start.
    std::string failure_start =
        module_.substr(0, module_.find_last_not_of(' ') + 1) + ": cannot ";
    std::regex failure_line(failure_line_.empty() ? "$^" : failure_line_);
    auto line_allowed = [&](const std::string& text) {
      if (std::regex_match(text, child_line)) return true;
      if (!failure_line_.empty() &&
          (std::regex_match(text, failure_line) ||
           failure_start.starts_with(text) || text.starts_with(failure_start))) {
        return true;
      }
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
  std::string failure_line_;
  std::vector<std::string> messages_;
  std::vector<std::string> faults_;
  std::regex own_only_;
  std::regex with_child_;
  mutable std::map<std::string, bool> seen_own_only_;
  mutable std::map<std::string, bool> seen_with_child_;
};

struct Scenario {
  std::string name;
  const frame::ProgramDefinition* program;
  std::string tail;
  std::function<void(SimulatedMachine&)> set_up;
  // The problems a run shows; empty when it ended as it may.
  std::function<std::vector<std::string>(const FaultRun&)> check;
  // false: the interpreter's COPY leaves what it wrote uncommitted.
  bool child_commits = true;
  Interpreter interpreter = Interpreter::kSuite;
};

// Runs the scenario under every fault kind, transient and persistent, for
// N = 1, 2, ... until no fault fires; each run that ended as it may not is
// a failure of the test.
void Sweep(const Scenario& scenario);

// The bytes of a fixture archive of the lister's tests.
std::string ReadFixture(const std::string& name);

}  // namespace faults

#endif  // TESTS_FAULTS_SWEEP_H_
