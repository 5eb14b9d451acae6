// Shell commands: the interpreter's tail, COMSPEC, the hand-over to the
// child and its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "frame/frame.h"
#include "tests/frame/harness.h"
#include "tests/support/machine_faults.h"

namespace frame::testing {
namespace {

using platform::DosStatus;
using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;
using platform::testing::Fault;

// The number of the error that the program's main routine raised, or 0.
int RunCatching(SimulatedMachine& machine, std::function<void(Frame&)> body,
                ProcessOptions options = {}, bool uses_text_files = true) {
  int raised = 0;
  RunOnMachine(machine,
      TestProgram(
          [&](Frame& f) {
            f.SetErrorTrap([&] { f.EndProgram(); });
            try {
              body(f);
            } catch (const RuntimeError& e) {
              raised = e.number();
              throw;
            }
          },
          uses_text_files),
      std::move(options));
  return raised;
}

class ShellCommandTest : public ::testing::Test {
 protected:
  ShellCommandTest() {
    machine_.PutFile("C:\\COMMAND.COM", "interpreter");
    machine_.InstallProgram("C:\\COMMAND.COM",
                            [this](platform::DosServices& child) { ++runs_; (void)child; });
  }
  SimulatedMachine machine_;
  platform::testing::MachineFaults faults_{machine_};
  int runs_ = 0;
};

TEST_F(ShellCommandTest, BuildsTheInterpreterTail) {
  RunCatching(machine_, [](Frame& f) {
    f.RunShellCommand(f.MakeText("PKUNZIP -V X.ZIP > BRANTOLE.$$$"));
  });
  ASSERT_EQ(machine_.Executions().size(), 1u);
  EXPECT_EQ(machine_.Executions()[0].tail,
            std::string("\x22/C PKUNZIP -V X.ZIP > BRANTOLE.$$$\r"));
  EXPECT_EQ(machine_.Executions()[0].tail[0], 34);
}

TEST_F(ShellCommandTest, TakesCommandsUpTo124Characters) {
  std::string longest(124, 'x');
  EXPECT_EQ(RunCatching(machine_, [&](Frame& f) {
              f.RunShellCommand(f.MakeText(longest));
            }),
            0);
  ASSERT_EQ(machine_.Executions().size(), 1u);
  EXPECT_EQ(static_cast<unsigned char>(machine_.Executions()[0].tail[0]), 127u);
  EXPECT_EQ(RunCatching(machine_, [&](Frame& f) {
              f.RunShellCommand(f.MakeText(longest + "x"));
            }),
            error::kIllegalFunctionCall);
  EXPECT_EQ(machine_.Executions().size(), 1u);
}

TEST_F(ShellCommandTest, AnEmptyCommandGivesAnEmptyTail) {
  RunCatching(machine_, [](Frame& f) { f.RunShellCommand(Text(f.texts())); });
  ASSERT_EQ(machine_.Executions().size(), 1u);
  EXPECT_EQ(machine_.Executions()[0].tail, std::string("\0\r", 2));
  EXPECT_EQ(runs_, 1);
}

struct ComspecCase {
  const char* name;
  std::vector<std::string> environment;
  std::string started;  // the program that must have run
  friend void PrintTo(const ComspecCase& c, std::ostream* os) { *os << c.name; }
};

class ComspecTest : public ::testing::TestWithParam<ComspecCase> {};

TEST_P(ComspecTest, FindsTheInterpreter) {
  SimulatedMachine machine;
  machine.MakeDirectory("C:\\DOS");
  for (const char* path : {"C:\\COMMAND.COM", "C:\\DOS\\SHELL.COM", "C:\\B.COM"}) {
    machine.PutFile(path, "program");
    machine.InstallProgram(path, [](platform::DosServices&) {});
  }
  RunCatching(
      machine, [](Frame& f) { f.RunShellCommand(f.MakeText("DIR")); },
      ProcessOptions{.environment = GetParam().environment});
  ASSERT_EQ(machine.Executions().size(), 1u);
  EXPECT_EQ(machine.Executions()[0].program, GetParam().started);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ComspecTest,
    ::testing::Values(
        ComspecCase{"None", {"PATH=C:\\DOS"}, "C:\\COMMAND.COM"},
        ComspecCase{"Set", {"PATH=C:\\", "COMSPEC=C:\\DOS\\SHELL.COM"}, "C:\\DOS\\SHELL.COM"},
        ComspecCase{"FirstWins", {"COMSPEC=C:\\B.COM", "COMSPEC=C:\\DOS\\SHELL.COM"}, "C:\\B.COM"},
        ComspecCase{"LowerCaseIgnored", {"comspec=C:\\B.COM"}, "C:\\COMMAND.COM"},
        ComspecCase{"PrefixOnly", {"COMSPECX=C:\\B.COM"}, "C:\\COMMAND.COM"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ShellCommandTest, AMissingInterpreterRaises5AfterTheRestore) {
  auto process = machine_.StartProcess(
      ProcessOptions{.environment = {"COMSPEC=C:\\NONE.COM"}});
  process->SetBreakChecking(true);
  platform::InterruptVector original = process->GetInterruptVector(0x24);
  int raised = 0;
  bool break_when_raised = true;
  platform::InterruptVector vector_when_raised = original;
  RunProgram(process->services(), TestProgram([&](Frame& f) {
               try {
                 f.RunShellCommand(f.MakeText("DIR"));
               } catch (const RuntimeError& e) {
                 raised = e.number();
                 break_when_raised = process->BreakChecking();
                 vector_when_raised = process->GetInterruptVector(0x24);
               }
             }));
  EXPECT_EQ(raised, error::kIllegalFunctionCall);
  EXPECT_FALSE(break_when_raised);
  EXPECT_NE(vector_when_raised, original);
  EXPECT_EQ(runs_, 0);
}

TEST_F(ShellCommandTest, LackOfMemoryRaises7) {
  faults_.AddFault(Fault{.service = platform::Service::kExecute, .status = DosStatus::Error(8)});
  EXPECT_EQ(RunCatching(machine_, [](Frame& f) {
              f.RunShellCommand(f.MakeText("DIR"));
            }),
            error::kOutOfMemory);
}

TEST_F(ShellCommandTest, TheChildFindsTheUserSettingsAndTheOriginalHandlers) {
  auto process = machine_.StartProcess({});
  process->SetBreakChecking(true);
  platform::InterruptVector original = process->GetInterruptVector(0x24);
  bool child_break = false;
  platform::InterruptVector child_vector = 0;
  machine_.InstallProgram("C:\\COMMAND.COM", [&](platform::DosServices& child) {
    child_break = child.BreakChecking();
    child_vector = child.GetInterruptVector(0x24);
  });
  bool break_after = true;
  platform::InterruptVector vector_after = 0;
  RunProgram(process->services(), TestProgram([&](Frame& f) {
               f.RunShellCommand(f.MakeText("DIR"));
               break_after = process->BreakChecking();
               vector_after = process->GetInterruptVector(0x24);
             }));
  EXPECT_TRUE(child_break);
  EXPECT_EQ(child_vector, original);
  EXPECT_FALSE(break_after);
  EXPECT_NE(vector_after, original);
}

TEST_F(ShellCommandTest, AProgramWithoutTextFilesKeepsItsHandlersForTheChild) {
  auto process = machine_.StartProcess({});
  platform::InterruptVector original = process->GetInterruptVector(0x24);
  platform::InterruptVector child_vector = original;
  machine_.InstallProgram("C:\\COMMAND.COM", [&](platform::DosServices& child) {
    child_vector = child.GetInterruptVector(0x24);
  });
  RunProgram(process->services(), TestProgram(
                           [&](Frame& f) { f.RunShellCommand(f.MakeText("DIR")); },
                           /*uses_text_files=*/false));
  EXPECT_NE(child_vector, original);
}

TEST_F(ShellCommandTest, OutputStillBufferedIsNotInTheFileWhileTheChildRuns) {
  std::optional<std::string> seen_by_child;
  machine_.InstallProgram("C:\\COMMAND.COM", [&](platform::DosServices&) {
    seen_by_child = machine_.FileBytes("C:\\OUT.TXT");
  });
  RunOnMachine(machine_, TestProgram([](Frame& f) {
        f.OpenTextFile(f.MakeText("OUT.TXT"), 1, -1, ChannelMode::kOutput);
        f.WriteLine(1, f.MakeText("pending"));
        f.RunShellCommand(f.MakeText("TYPE OUT.TXT"));
        f.CloseAllFiles();
      }));
  EXPECT_EQ(seen_by_child.value(), "");
  EXPECT_EQ(machine_.FileBytes("C:\\OUT.TXT").value(), "pending\r\n");
}

TEST_F(ShellCommandTest, ACommandAfterTheExitCodeTakesTheHookAway) {
  Outcome out = RunOnMachine(machine_, TestProgram([](Frame& f) {
                      f.SetExitCode(5);
                      f.RunShellCommand(f.MakeText("DIR"));
                    }));
  EXPECT_EQ(out.exit_code, 0);
}

TEST_F(ShellCommandTest, TheCursorIsShownForTheChildAndHiddenAfter) {
  auto process = machine_.StartProcess({});
  platform::CursorShape start = process->GetCursorShape();
  platform::CursorShape during{}, after{};
  machine_.InstallProgram("C:\\COMMAND.COM", [&](platform::DosServices& child) {
    during = child.GetCursorShape();
    child.SetCursorPosition({10, 4});
  });
  platform::CursorPosition position_after{};
  RunProgram(process->services(), TestProgram([&](Frame& f) {
               f.RunShellCommand(f.MakeText("DIR"));
               after = process->GetCursorShape();
               position_after = process->GetCursorPosition();
             }));
  EXPECT_EQ(during, (platform::CursorShape{7, 7}));
  EXPECT_EQ(after.start_line, 0x20);
  EXPECT_EQ(position_after, (platform::CursorPosition{10, 4}));
  EXPECT_EQ(process->GetCursorShape(), start);
}

}  // namespace
}  // namespace frame::testing
