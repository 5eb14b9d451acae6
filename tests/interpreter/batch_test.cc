// Batch files run in process on the simulated DOS machine: the table of
// cases, and what only the simulated machine can reach (faults, a DOS line
// length, Ctrl-C).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/interpreter.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/interpreter/batch_cases.h"
#include "tests/support/machine_faults.h"

namespace interpreter {
namespace {

using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::kStandardInput;
using platform::kStandardOutput;
namespace critical_error = platform::critical_error;

using batch_cases::BatchCase;
using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;
using platform::simulated::SimulatedProcess;
using platform::testing::Fault;
using platform::testing::FaultPlan;
using platform::testing::MachineFaults;

constexpr char kWork[] = "C:\\WORK\\";

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Tail(DosServices& child) {
  std::string tail = child.CommandTailBytes();
  if (!tail.empty() && tail.back() == '\r') tail.pop_back();
  std::size_t start = tail.find_first_not_of(' ');
  return start == std::string::npos ? "" : tail.substr(start);
}

// The machine the cases run on: C:\WORK current, the programs in C:\BIN on
// the PATH, the interpreter as C:\COMMAND.COM.
class BatchMachine {
 public:
  BatchMachine() {
    machine_.MakeDirectory("C:\\WORK");
    machine_.MakeDirectory("C:\\BIN");
    machine_.MakeDirectory("C:\\INPUT");
    machine_.SetCurrentDirectory('C', "WORK");
    machine_.InstallProgram("C:\\BIN\\SETLEVEL.EXE", [this](DosServices& c) {
      machine_.SetReturnCode(
          static_cast<std::uint8_t>(std::atoi(Tail(c).c_str())));
    });
    machine_.InstallProgram("C:\\BIN\\PICK.EXE", [](DosServices& c) {
      std::string text = Tail(c);
      std::string input;
      std::uint8_t buffer[512];
      while (true) {
        DosResult<std::size_t> read = c.ReadFile(kStandardInput, buffer);
        if (!read.ok() || read.value == 0) break;
        input.append(reinterpret_cast<const char*>(buffer), read.value);
      }
      for (std::size_t at = 0; at < input.size();) {
        std::size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1;
        std::string line = input.substr(at, end - at);
        if (line.find(text) != std::string::npos) {
          c.WriteFile(kStandardOutput, Bytes(line));
        }
        at = end;
      }
    });
    machine_.InstallProgram("C:\\BIN\\SHOWENV.EXE", [](DosServices& c) {
      std::string name = Tail(c) + "=";
      for (const std::string& entry : c.EnvironmentStrings()) {
        if (entry.starts_with(name)) {
          c.WriteFile(kStandardOutput, Bytes(entry + "\r\n"));
        }
      }
    });
  }

  SimulatedMachine& machine() { return machine_; }
  FaultPlan& faults() { return faults_; }

  int Interpret(const std::string& tail, const std::string& input = "") {
    ProcessOptions options;
    options.command_tail = tail;
    options.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\BIN"};
    machine_.PutFile("C:\\INPUT\\KEYS.TXT", input);
    options.standard_input_file = "C:\\INPUT\\KEYS.TXT";
    process_ = machine_.StartProcess(std::move(options));
    return RunInterpreter(process_->services(),
                          InterpreterSettings{{"C:\\SUITE"}});
  }

  SimulatedProcess& process() { return *process_; }

 private:
  SimulatedMachine machine_;
  MachineFaults faults_{machine_};
  std::unique_ptr<SimulatedProcess> process_;
};

class BatchTableTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchTableTest, PrintsAndEndsAsDosDoes) {
  const BatchCase& c = GetParam();
  BatchMachine m;
  for (const auto& [name, bytes] : c.files) {
    std::string path = kWork + name;
    std::size_t last = path.rfind('\\');
    m.machine().MakeDirectory(path.substr(0, last));
    m.machine().PutFile(path, bytes);
  }
  EXPECT_EQ(m.Interpret(c.command, c.input), c.errorlevel);
  EXPECT_EQ(m.machine().Screen(), c.output);
  for (const auto& [name, bytes] : c.after) {
    EXPECT_EQ(m.machine().FileBytes(kWork + name), bytes) << name;
  }
  for (const std::string& name : m.machine().Names("C:\\WORK")) {
    if (batch_cases::HadFile(c, name)) continue;
    EXPECT_FALSE(name.starts_with("%PIPE")) << name;
  }
}

std::string CaseName(const ::testing::TestParamInfo<BatchCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchTableTest,
                         ::testing::ValuesIn(batch_cases::Cases()), CaseName);

TEST(BatchTest, ALineLongerThanDosTakesIsCutThereAndSaidSo) {
  BatchMachine m;
  std::string text(200, 'x');
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nECHO " + text + "\r\nECHO next\r\n");
  EXPECT_EQ(m.Interpret("T.BAT"), 0);
  EXPECT_EQ(m.machine().Screen(),
            "Batch line too long, cut at 127 characters\r\n" +
                std::string(122, 'x') + "\r\nnext\r\n");
}

TEST(BatchTest, ABatchFileThatCannotBeReadMidRunEndsWithAMessage) {
  BatchMachine m;
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nSETLEVEL 4\r\nECHO never\r\n");
  // The first read is the file's only one until SETLEVEL has run; the
  // second, after it, fails.
  m.faults().AddFault(
      Fault{.service = platform::Service::kReadFile,
            .nth = 2,
            .persistent = true,
            .status = DosStatus::Critical({critical_error::kReadFault, true})});
  EXPECT_EQ(m.Interpret("T.BAT"), 4);
  EXPECT_EQ(m.machine().Screen(), "Cannot read batch file C:\\WORK\\T.BAT\r\n");
}

TEST(BatchTest, EveryFailingCallWhileABatchRunsEndsInAMessageNotACrash) {
  const std::string batch =
      "@ECHO OFF\r\nSET A=1\r\nSETLEVEL 2\r\nECHO x> O.TXT\r\nTYPE O.TXT\r\n"
      "IF EXIST O.TXT ECHO y| PICK y\r\nFOR %%F IN (*.TXT) DO ECHO %%F\r\n"
      "CALL SUB.BAT\r\nGOTO END\r\n:END\r\n";
  int reached = 0;
  for (int nth = 1; nth < 400; ++nth) {
    BatchMachine m;
    m.machine().PutFile("C:\\WORK\\T.BAT", batch);
    m.machine().PutFile("C:\\WORK\\SUB.BAT", "ECHO sub\r\n");
    m.faults().AddFault(Fault{.nth = nth});
    int code = m.Interpret("T.BAT");
    // 1: the batch file could not be looked up to start it.
    EXPECT_TRUE(code == 0 || code == 1 || code == 2) << nth << ": " << code;
    // A redirection left in place makes a file feed itself without end.
    EXPECT_LT(m.machine().CallLog().size(), 1000u) << nth;
    // A standard handle left on a file is said, on the screen, last.
    std::optional<std::string> output =
        m.process().HandleName(platform::kStandardOutput);
    if (output != "CON") {
      EXPECT_TRUE(m.machine().Screen().ends_with(
          "Cannot restore the standard handles\r\n"))
          << nth << ": " << output.value_or("closed") << ": "
          << m.machine().Screen();
    }
    if (m.faults().FaultsFired() == 0) break;
    ++reached;
  }
  EXPECT_GT(reached, 20);
}

// The one call that puts standard output back fails: the file keeps the
// handle, the message is said on the screen, and no later line runs into
// the file.
TEST(BatchTest, AStandardHandleThatCannotBePutBackEndsTheBatch) {
  BatchMachine m;
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nECHO x> O.TXT\r\nECHO after\r\n");
  // The first forced duplicate puts the file on handle 1, the second would
  // put the console back.
  m.faults().AddFault(
      Fault{.service = platform::Service::kForceDuplicateHandle, .nth = 2});
  EXPECT_EQ(m.Interpret("T.BAT"), 0);
  EXPECT_EQ(m.machine().Screen(), "Cannot restore the standard handles\r\n");
  EXPECT_EQ(m.machine().FileBytes("C:\\WORK\\O.TXT"), "x\r\n");
}

// A doubling loop stops growing at the limit, 32,768 bytes on DOS: each
// SET past it says so and changes nothing.
TEST(BatchTest, TheEnvironmentStopsAtItsLimit) {
  BatchMachine m;
  std::size_t length = 0;
  m.machine().InstallProgram("C:\\BIN\\LENGTH.EXE", [&length](DosServices& c) {
    for (const std::string& entry : c.EnvironmentStrings()) {
      if (entry.starts_with("A=")) length = entry.size() - 2;
    }
  });
  std::string set;
  for (int n = 1; n <= 20; ++n) set += " " + std::to_string(n);
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nSET A=x\r\nFOR %%N IN (" + set +
                          ") DO CALL D.BAT\r\nLENGTH\r\n");
  m.machine().PutFile("C:\\WORK\\D.BAT", "@SET A=%A%%A%\r\n");
  EXPECT_EQ(m.Interpret("T.BAT"), 0);
  // COMSPEC=C:\COMMAND.COM and PATH=C:\BIN hold 32 bytes, A= and the
  // block's end 4 more: 16,384 is the longest value that still fits.
  EXPECT_EQ(length, 16384u);
  std::string said;
  for (int n = 15; n <= 20; ++n) said += "Out of environment space\r\n";
  EXPECT_EQ(m.machine().Screen(), said);
}

// COMSPEC and PATH take 36 bytes with the block's end; each SET below
// another 103.
TEST(BatchTest, ASmallerEnvironmentIsAskedForWithE) {
  const std::string batch = "@SET X=" + std::string(100, 'x') +
                            "\r\n@SET Y=" + std::string(100, 'y') + "\r\n";
  BatchMachine m;
  m.machine().PutFile("C:\\WORK\\T.BAT", batch);
  EXPECT_EQ(m.Interpret("/E:200 /C T.BAT"), 0);
  EXPECT_EQ(m.machine().Screen(), "Out of environment space\r\n");
  BatchMachine fits;
  fits.machine().PutFile("C:\\WORK\\T.BAT", batch);
  EXPECT_EQ(fits.Interpret("/e:250 /c T.BAT"), 0);
  EXPECT_EQ(fits.machine().Screen(), "");
}

TEST(BatchTest, CtrlCAsksAndYesEndsEveryBatchFile) {
  BatchMachine m;
  m.machine().InstallProgram(
      "C:\\BIN\\CTRLC.EXE",
      [&m](platform::DosServices&) { m.machine().PressBreak(); });
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nCALL SUB.BAT\r\nECHO caller\r\n");
  m.machine().PutFile("C:\\WORK\\SUB.BAT",
                      "@ECHO OFF\r\nCTRLC\r\nECHO after\r\n");
  EXPECT_EQ(m.Interpret("T.BAT", "y\r\n"), 0);
  EXPECT_EQ(m.machine().Screen(), "Terminate batch job (Y/N)? \r\n");
}

TEST(BatchTest, CtrlCAnsweredNoGoesOn) {
  BatchMachine m;
  m.machine().InstallProgram(
      "C:\\BIN\\CTRLC.EXE",
      [&m](platform::DosServices&) { m.machine().PressBreak(); });
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nCTRLC\r\nECHO after\r\n");
  EXPECT_EQ(m.Interpret("T.BAT", "maybe\r\nn\r\n"), 0);
  EXPECT_EQ(m.machine().Screen(),
            "Terminate batch job (Y/N)? \r\nTerminate batch job (Y/N)? \r\n"
            "after\r\n");
}

TEST(BatchTest, CtrlCJustBeforeABatchFileStartsIsStillAsked) {
  BatchMachine m;
  m.machine().InstallProgram(
      "C:\\BIN\\CTRLC.EXE",
      [&m](platform::DosServices&) { m.machine().PressBreak(); });
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nFOR %%A IN (CTRLC SUB.BAT) DO %%A\r\n");
  m.machine().PutFile("C:\\WORK\\SUB.BAT", "@ECHO OFF\r\nECHO sub\r\n");
  EXPECT_EQ(m.Interpret("T.BAT", "y\r\n"), 0);
  EXPECT_EQ(m.machine().Screen(), "Terminate batch job (Y/N)? \r\n");
}

TEST(BatchTest, CtrlCWithNoOneToAnswerEndsTheBatch) {
  BatchMachine m;
  m.machine().InstallProgram(
      "C:\\BIN\\CTRLC.EXE",
      [&m](platform::DosServices&) { m.machine().PressBreak(); });
  m.machine().PutFile("C:\\WORK\\T.BAT",
                      "@ECHO OFF\r\nCTRLC\r\nECHO after\r\n");
  EXPECT_EQ(m.Interpret("T.BAT"), 0);
  EXPECT_EQ(m.machine().Screen(), "Terminate batch job (Y/N)? \r\n");
}

TEST(BatchTest, TheCurrentDirectoryIsSearchedBeforeTheSuitesAsOnDos) {
  BatchMachine m;
  m.machine().MakeDirectory("C:\\SUITE");
  std::vector<std::string> ran;
  for (const char* path : {"C:\\SUITE\\PKUNZIP.EXE", "C:\\WORK\\PKUNZIP.EXE"}) {
    m.machine().InstallProgram(
        path, [&ran, path](platform::DosServices&) { ran.push_back(path); });
  }
  EXPECT_EQ(m.Interpret("/C PKUNZIP -V X.ZIP"), 0);
  EXPECT_EQ(ran, std::vector<std::string>{"C:\\WORK\\PKUNZIP.EXE"});
}

TEST(BatchTest, ABatchFileIsFoundAfterTheProgramsOfItsDirectory) {
  BatchMachine m;
  m.machine().PutFile("C:\\BIN\\SETLEVEL.BAT", "ECHO batch\r\n");
  m.machine().PutFile("C:\\WORK\\T.BAT", "@ECHO OFF\r\nSETLEVEL 5\r\n");
  EXPECT_EQ(m.Interpret("T.BAT"), 5);
  EXPECT_EQ(m.machine().Screen(), "");
}

}  // namespace
}  // namespace interpreter
