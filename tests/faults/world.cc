#include "tests/faults/world.h"

#include <exception>
#include <map>
#include <memory>

#include "interpreter/interpreter.h"
#include "lister/lister.h"
#include "platform/dos_names.h"
#include "tests/support/machine_run.h"
#include "tests/support/replacing_interpreter.h"

namespace faults {

using platform::simulated::SimulatedMachine;
using platform::DosServices;

void InstallSuite(SimulatedMachine& machine, Tracker& tracker,
                  Interpreter interpreter) {
  machine.MakeDirectory(kProgramDirectory);
  if (interpreter == Interpreter::kReplacing) {
    machine.SetInterpreterKind(platform::InterpreterKind::kDos);
    machine.InstallProgram(kInterpreterPath, [&tracker](DosServices& child) {
      TrackingServices services(child, tracker);
      test_support::RunReplacingInterpreter(services);
    });
  } else {
    machine.InstallProgram(kInterpreterPath, [&tracker](DosServices& child) {
      TrackingServices services(child, tracker);
      interpreter::RunInterpreter(services, {{kProgramDirectory}});
    });
  }
  machine.InstallProgram(kListerPath, [&tracker](DosServices& child) {
    TrackingServices services(child, tracker);
    lister::RunLister(services);
  });
}

TrackedOutcome RunTool(SimulatedMachine& machine, Tracker& tracker,
                       const frame::ProgramDefinition& program,
                       const std::string& tail) {
  std::size_t screen_before = machine.Screen().size();
  TrackedOutcome outcome;
  try {
    static_cast<test_support::Outcome&>(outcome) = test_support::RunOnMachine(
        machine, program,
        {.command_tail = tail,
         .environment = {std::string("COMSPEC=") + kInterpreterPath}},
        [&tracker](DosServices& process) {
          return std::make_unique<TrackingServices>(process, tracker);
        });
  } catch (const PowerCut&) {
    outcome.end = TrackedOutcome::End::kPowerCut;
  } catch (const Runaway&) {
    outcome.end = TrackedOutcome::End::kRunaway;
  } catch (const std::exception& e) {
    outcome.end = TrackedOutcome::End::kCrash;
    outcome.crash = e.what();
  } catch (...) {
    outcome.end = TrackedOutcome::End::kCrash;
    outcome.crash = "an exception of an unknown type";
  }
  if (outcome.end != TrackedOutcome::End::kReturned) {
    outcome.output = machine.Screen().substr(screen_before);
  }
  return outcome;
}

const std::vector<SweptArchive> kSweptArchives = {
    {"A.ZIP", 1990, 3000},
    {"B.ZIP", 1997, 700},
    // Larger than one block of the interpreter's copy.
    {"C.ZIP", 1993, 40000},
    {"D.ZIP", 1988, 1},
};
const std::string kSweepTail =
    "c:\\old " + std::to_string(kLimitYear) + " c:\\keep";

const std::string& ArchiveBytes(const SweptArchive& archive) {
  // Made once: every run of a sweep sets them up and checks them.
  static std::map<std::string, std::string> made;
  auto [entry, added] = made.try_emplace(archive.name);
  if (added) {
    std::string& bytes = entry->second;
    bytes = "PK\x03\x04" + archive.name;
    for (std::size_t i = 0; bytes.size() < archive.size; ++i) {
      bytes += static_cast<char>('a' + (i * 7 + archive.year) % 26);
    }
    bytes.resize(archive.size);
  }
  return entry->second;
}

void SetUpSweep(SimulatedMachine& machine) {
  machine.MakeDirectory("C:\\OLD");
  machine.MakeDirectory("C:\\KEEP");
  for (const SweptArchive& a : kSweptArchives) {
    machine.PutFile(
        "C:\\OLD\\" + a.name, ArchiveBytes(a), 0,
        platform::FileDateTime{platform::PackDate(a.year, 6, 1), 0});
  }
  machine.PutFile("C:\\OLD\\E.TXT", "text", 0,
                  platform::FileDateTime{platform::PackDate(1985, 1, 1), 0});
}

}  // namespace faults
