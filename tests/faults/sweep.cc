#include "tests/faults/sweep.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/support/machine_faults.h"

namespace faults {

using platform::CriticalError;
using platform::testing::Fault;
using platform::testing::MachineFaults;
namespace ce = platform::critical_error;
namespace de = platform::dos_error;
namespace fe = frame::error;

namespace {

DosStatus DosError(std::uint16_t code) { return DosStatus::Error(code); }
DosStatus Disk(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, true});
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

struct Figures {
  int runs = 0;
  int faults_fired = 0;
  int longest_n = 0;
};

std::map<std::string, Figures>& AllFigures() {
  static std::map<std::string, Figures> figures;
  return figures;
}

constexpr int kMostCallsSwept = 20000;
constexpr int kProblemsShown = 8;

}  // namespace

DosStatus Device(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, false});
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
        InstallSuite(machine, tracker, scenario.interpreter);
        scenario.set_up(machine);
        faults.AddFault(Fault{.service = kind.service,
                              .nth = nth,
                              .persistent = persistent,
                              .status = kind.status,
                              .extended_error = kind.extended_error,
                              .short_write = kind.short_write});
        FaultRun run{kind, nth, persistent, {}, {}, machine, [&] {
                       faults.ClearFaults();
                       tracker.PowerBack();
                       return RunTool(machine, tracker, *scenario.program,
                                      scenario.tail);
                     }};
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
            run.outcome.end == TrackedOutcome::End::kReturned) {
          found.push_back(
              "the tracker counted " + std::to_string(run.struck.size()) +
              " struck calls, the fault plan " + std::to_string(fired));
        }
        switch (run.outcome.end) {
          case TrackedOutcome::End::kReturned: {
            auto more = scenario.check(run);
            found.insert(found.end(), more.begin(), more.end());
            break;
          }
          case TrackedOutcome::End::kRunaway:
            found.push_back("the run did not end (a hang)");
            break;
          case TrackedOutcome::End::kCrash:
            found.push_back("the run crashed: " + run.outcome.crash);
            break;
          case TrackedOutcome::End::kPowerCut:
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
                  << run.outcome.output << "\": ";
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

}  // namespace faults
