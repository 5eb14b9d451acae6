// The simulated machine that the fault runs use: the suite's interpreter as
// C:\COMMAND.COM (or a stand-in for DOS's own, whose COPY replaces its
// target) and its lister as C:\BIN\PKUNZIP.EXE, each started through the
// tracker, and a way to run one of the three programs on it.
#ifndef TESTS_FAULTS_WORLD_H_
#define TESTS_FAULTS_WORLD_H_

#include <cstddef>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/faults/tracking_services.h"
#include "tests/support/outcome.h"

namespace faults {

inline constexpr char kInterpreterPath[] = "C:\\COMMAND.COM";
inline constexpr char kProgramDirectory[] = "C:\\BIN";
inline constexpr char kListerPath[] = "C:\\BIN\\PKUNZIP.EXE";

enum class Interpreter {
  kSuite,
  // tests/support/replacing_interpreter.h, taken for DOS's own.
  kReplacing,
};

void InstallSuite(platform::simulated::SimulatedMachine& machine,
                  Tracker& tracker,
                  Interpreter interpreter = Interpreter::kSuite);

// A run's outcome (its output: what it sent to the console), and how it
// ended.
struct TrackedOutcome : test_support::Outcome {
  enum class End { kReturned, kPowerCut, kRunaway, kCrash };
  End end = End::kReturned;
  std::string crash;  // what escaped the program, for kCrash
};

// Runs the program with the tail from the machine's current directory, with
// standard input and output on the console and COMSPEC naming the
// interpreter. Each program runs on the services the machine's decorator
// (MachineFaults, when there is one) gives its process, under the tracker.
TrackedOutcome RunTool(platform::simulated::SimulatedMachine& machine,
                       Tracker& tracker,
                       const frame::ProgramDefinition& program,
                       const std::string& tail);

// The sweep that MALDREK's runs share: the archives of kSweptArchives in
// C:\OLD, three of them dated before kLimitYear and one after it, a text
// file E.TXT beside them, and the destination C:\KEEP; kSweepTail moves
// the old ones there.
struct SweptArchive {
  std::string name;
  int year;
  std::size_t size;
};
inline constexpr int kLimitYear = 1995;
extern const std::vector<SweptArchive> kSweptArchives;
extern const std::string kSweepTail;
const std::string& ArchiveBytes(const SweptArchive& archive);
void SetUpSweep(platform::simulated::SimulatedMachine& machine);

}  // namespace faults

#endif  // TESTS_FAULTS_WORLD_H_
