// Failing calls by plan over the simulated machine: what a fault counts, what
// a faulted call does and leaves behind, and how one plan reaches a program
// and the children it runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/fault_injection.h"
#include "tests/support/machine_faults.h"

namespace platform::testing {
namespace {

using simulated::SimulatedMachine;
using simulated::SimulatedProcess;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

DosStatus DosError(std::uint16_t code) { return DosStatus::Error(code); }
DosStatus DiskError(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, true});
}

class MachineFaultsTest : public ::testing::Test {
 protected:
  MachineFaultsTest() {
    machine_.MakeDirectory("C:\\WORK");
    machine_.SetCurrentDirectory('C', "WORK");
    process_ = machine_.StartProcess({});
  }

  DosServices& dos() { return process_->services(); }

  SimulatedMachine machine_;
  MachineFaults faults_{machine_};
  std::unique_ptr<SimulatedProcess> process_;
};

TEST_F(MachineFaultsTest, AFaultCountsTheCallsOfItsService) {
  machine_.PutFile("A.TXT", "a");
  faults_.AddFault({Service::kOpenFile, 2, false,
                    DosError(dos_error::kSharingViolation), 0, {}});
  std::vector<std::uint16_t> errors;
  for (int i = 0; i < 4; ++i) {
    auto r = dos().OpenFile("A.TXT", OpenAccess::kRead);
    errors.push_back(r.status.error());
    if (r.ok()) dos().CloseFile(r.value);
  }
  EXPECT_EQ(errors, (std::vector<std::uint16_t>{0, 0x20, 0, 0}));
  EXPECT_EQ(faults_.FaultsFired(), 1);

  faults_.ClearFaults();
  faults_.AddFault(
      {std::nullopt, 3, true, DiskError(critical_error::kGeneralFailure), 0,
       {}});
  std::vector<bool> ok;
  ok.push_back(dos().GetFileAttributes("A.TXT").ok());
  dos().Version();  // reports no status: neither counted nor failed
  ok.push_back(dos().CurrentDirectory(2).ok());
  ok.push_back(dos().FindFirst("*.*", 0).ok());
  ok.push_back(dos().DeleteFile("A.TXT").ok());
  EXPECT_EQ(ok, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(machine_.Exists("A.TXT"));
  EXPECT_EQ(faults_.FaultsFired(), 3);
  EXPECT_EQ(dos().ExtendedError(), 0x13 + critical_error::kGeneralFailure);
}

TEST_F(MachineFaultsTest, OnePlanCountsTheCallsOfChildrenToo) {
  int child_creates = 0;
  machine_.InstallProgram("C:\\CHILD.EXE", [&](DosServices& child) {
    EXPECT_EQ(child.CreateFile("C:\\MADE.TXT", 0).status.error(),
              dos_error::kCannotMake);
    EXPECT_TRUE(child.CreateFile("C:\\MADE.TXT", 0).ok());
    // Room for the grandchild, whose call is the plan's fourth.
    EXPECT_TRUE(child.ResizeProgramMemory(0x100).ok());
    EXPECT_TRUE(child.Execute("C:\\GRAND.EXE", "").ok());
    child_creates += 2;
  });
  machine_.InstallProgram("C:\\GRAND.EXE", [](DosServices& grandchild) {
    EXPECT_EQ(grandchild.CreateFile("C:\\DEEP.TXT", 0).status.error(),
              dos_error::kAccessDenied);
  });
  faults_.AddFault({Service::kCreateFile, 2, false,
                    DosError(dos_error::kCannotMake), 0, {}});
  faults_.AddFault({Service::kCreateFile, 4, false,
                    DosError(dos_error::kAccessDenied), 0, {}});
  EXPECT_TRUE(dos().CreateFile("FIRST.TXT", 0).ok());
  EXPECT_TRUE(dos().Execute("C:\\CHILD.EXE", "").ok());
  EXPECT_EQ(child_creates, 2);
  EXPECT_EQ(faults_.FaultsFired(), 2);
  EXPECT_TRUE(machine_.Exists("C:\\MADE.TXT"));
  EXPECT_FALSE(machine_.Exists("C:\\DEEP.TXT"));
}

TEST_F(MachineFaultsTest, AFaultedExecuteStartsNothing) {
  bool ran = false;
  machine_.InstallProgram("C:\\CHILD.EXE", [&](DosServices&) { ran = true; });
  faults_.AddFault({.service = Service::kExecute,
                    .status = DosError(dos_error::kNotEnoughMemory)});
  EXPECT_EQ(dos().Execute("C:\\CHILD.EXE", "").error(),
            dos_error::kNotEnoughMemory);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(machine_.Executions().empty());
}

TEST(MachineFaultsLifeTest, ReachesTheProcessesStartedWhileItLives) {
  SimulatedMachine machine;
  machine.PutFile("C:\\A.TXT", "a");
  auto before = machine.StartProcess({});
  std::optional<MachineFaults> faults;
  faults.emplace(machine);
  faults->AddFault({.service = Service::kOpenFile, .persistent = true});
  auto during = machine.StartProcess({});
  const std::string path = "C:\\A.TXT";
  EXPECT_TRUE(before->services().OpenFile(path, OpenAccess::kRead).ok());
  EXPECT_FALSE(during->services().OpenFile(path, OpenAccess::kRead).ok());
  // A program runs on its process's services, not on the process.
  EXPECT_TRUE(during->OpenFile(path, OpenAccess::kRead).ok());
  during.reset();
  faults.reset();
  auto after = machine.StartProcess({});
  EXPECT_TRUE(after->services().OpenFile(path, OpenAccess::kRead).ok());
}

// Failing the Nth call for N = 1, 2, ... until no fault fires reaches every
// call that can fail, and each run sees its failure.
TEST(MachineFaultSweepTest, EveryCallOfASequenceCanBeFailed) {
  auto run = [](SimulatedMachine& machine) {
    auto process = machine.StartProcess({});
    DosServices& dos = process->services();
    int failures = 0;
    auto count = [&failures](const DosStatus& s) {
      if (!s.ok()) ++failures;
    };
    auto created = dos.CreateFile("C:\\NEW.TXT", 0);
    count(created.status);
    DosHandle h = created.ok() ? created.value : DosHandle{19};
    count(dos.WriteFile(h, Bytes("data")).status);
    count(dos.CommitFile(h));
    count(dos.CloseFile(h));
    count(dos.RenameFile("C:\\NEW.TXT", "C:\\DONE.TXT"));
    dos.Version();
    count(dos.FindFirst("C:\\*.*", 0));
    return failures;
  };
  int n = 1;
  for (;; ++n) {
    SimulatedMachine machine;
    MachineFaults faults(machine);
    faults.AddFault(
        {std::nullopt, n, false, DosError(dos_error::kAccessDenied), 0, {}});
    int failures = run(machine);
    if (faults.FaultsFired() == 0) {
      EXPECT_EQ(failures, 0);
      break;
    }
    EXPECT_GE(failures, 1) << "call " << n;
    ASSERT_LT(n, 50);
  }
  EXPECT_EQ(n, 7);
}

TEST_F(MachineFaultsTest, AFaultThatCouldNeverFireIsRefused) {
  EXPECT_THROW(faults_.AddFault({.service = Service::kVersion}),
               std::invalid_argument);
  EXPECT_THROW(faults_.AddFault({.service = Service::kWaitForKey}),
               std::invalid_argument);
  EXPECT_THROW(
      faults_.AddFault({.service = Service::kReadFile, .short_write = 1}),
      std::invalid_argument);
  EXPECT_NO_THROW(
      faults_.AddFault({.service = Service::kWriteFile, .short_write = 1}));
}

TEST_F(MachineFaultsTest, AFaultedCallChangesNothing) {
  machine_.PutFile("A.TXT", "abc");
  struct Case {
    Service service;
    std::function<DosStatus(DosServices&)> call;
  };
  const std::vector<Case> cases = {
      {Service::kDeleteFile,
       [](DosServices& d) { return d.DeleteFile("A.TXT"); }},
      {Service::kRenameFile,
       [](DosServices& d) { return d.RenameFile("A.TXT", "B.TXT"); }},
      {Service::kCreateFile,
       [](DosServices& d) { return d.CreateFile("A.TXT", 0).status; }},
      {Service::kSetFileAttributes,
       [](DosServices& d) { return d.SetFileAttributes("A.TXT", 1); }},
  };
  for (const Case& c : cases) {
    std::size_t logged = machine_.CallLog().size();
    faults_.AddFault({c.service, 1, false, DosError(5), 0, {}});
    EXPECT_EQ(c.call(dos()).error(), 5) << ServiceName(c.service);
    EXPECT_EQ(machine_.FileBytes("A.TXT"), "abc") << ServiceName(c.service);
    EXPECT_EQ(machine_.Attributes("A.TXT"), 0) << ServiceName(c.service);
    EXPECT_EQ(machine_.CallLog().size(), logged) << ServiceName(c.service);
  }
  EXPECT_EQ(faults_.FaultsFired(), 4);
}

TEST_F(MachineFaultsTest, AShortWriteWritesWhatItSays) {
  DosHandle h = dos().CreateFile("A.TXT", 0).value;
  faults_.AddFault({Service::kWriteFile, 2, false, DosStatus::Ok(), 0, 3});
  EXPECT_EQ(dos().WriteFile(h, Bytes("12345")).value, 5u);
  auto short_write = dos().WriteFile(h, Bytes("67890"));
  EXPECT_TRUE(short_write.ok());
  EXPECT_EQ(short_write.value, 3u);
  EXPECT_EQ(dos().WriteFile(h, Bytes("!")).value, 1u);
  EXPECT_EQ(machine_.FileBytes("A.TXT"), "12345678!");
}

TEST_F(MachineFaultsTest, AFailedResizeKeepsTheBlockAndOffersIt) {
  for (std::uint16_t code : {7, 8, 9}) {
    faults_.AddFault({Service::kResizeProgramMemory, 1, false,
                      DosStatus::Error(code), 0, {}});
    auto r = dos().ResizeProgramMemory(0x800);
    EXPECT_EQ(r.status.error(), code);
    EXPECT_EQ(r.value, SimulatedProcess::kProgramParagraphs);
    EXPECT_EQ(dos().ProgramMemory(), SimulatedProcess::kProgramParagraphs);
  }
}

struct ExtendedCase {
  const char* label;
  DosVersion version;
  Fault fault;  // of ReadFile
  std::uint16_t extended;
  friend void PrintTo(const ExtendedCase& c, std::ostream* os) {
    *os << c.label;
  }
};

class FaultExtendedErrorTest
    : public MachineFaultsTest,
      public ::testing::WithParamInterface<ExtendedCase> {};

TEST_P(FaultExtendedErrorTest, ReportsTheFaultsUntilTheNextFailure) {
  const ExtendedCase& c = GetParam();
  machine_.SetVersion(c.version);
  Fault fault = c.fault;
  fault.service = Service::kReadFile;
  faults_.AddFault(fault);
  std::uint8_t b[1];
  EXPECT_FALSE(dos().ReadFile(0, b).ok()) << c.label;
  EXPECT_EQ(dos().ExtendedError(), c.extended) << c.label;
  // A later success leaves it as it was; a later failure tells its own.
  EXPECT_TRUE(dos().CurrentDirectory(2).ok());
  EXPECT_EQ(dos().ExtendedError(), c.extended) << c.label;
  EXPECT_FALSE(dos().OpenFile("NONE.TXT", OpenAccess::kRead).ok());
  EXPECT_EQ(dos().ExtendedError(),
            c.version.major < 3 ? 0 : dos_error::kFileNotFound)
      << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultExtendedErrorTest,
    ::testing::Values(
        ExtendedCase{"its own code",
                     {5, 0},
                     {.status = DosError(dos_error::kAccessDenied),
                      .extended_error = dos_error::kLockViolation},
                     dos_error::kLockViolation},
        ExtendedCase{"from its DOS error",
                     {5, 0},
                     {.status = DosError(dos_error::kAccessDenied)},
                     dos_error::kAccessDenied},
        ExtendedCase{"from its critical error",
                     {3, 30},
                     {.status = DiskError(critical_error::kNotReady)},
                     0x13 + critical_error::kNotReady},
        ExtendedCase{"none before DOS 3",
                     {2, 10},
                     {.status = DosError(dos_error::kAccessDenied),
                      .extended_error = dos_error::kLockViolation},
                     0}));

// The decorator over one implementation, as a test of the host uses it.
TEST(FaultInjectingServicesTest, CountsOnlyItsOwnCalls) {
  SimulatedMachine machine;
  machine.PutFile("C:\\A.TXT", "a");
  auto process = machine.StartProcess({});
  FaultInjectingServices faulty(*process);
  faulty.AddFault({.service = Service::kOpenFile, .nth = 2});
  EXPECT_TRUE(faulty.OpenFile("C:\\A.TXT", OpenAccess::kRead).ok());
  EXPECT_TRUE(process->OpenFile("C:\\A.TXT", OpenAccess::kRead).ok());
  EXPECT_FALSE(faulty.OpenFile("C:\\A.TXT", OpenAccess::kRead).ok());
  EXPECT_EQ(faulty.FaultsFired(), 1);
}

}  // namespace
}  // namespace platform::testing
