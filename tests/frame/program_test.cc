// The program frame: command tail, exit status, fatal report, key prompt,
// error trap, start and end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "tests/frame/harness.h"

namespace frame::testing {
namespace {

using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// --- Command tail ----------------------------------------------------------

struct TailCase {
  std::string raw;       // the bytes DOS put after the program name
  std::string expected;  // what CommandTail delivers
  friend void PrintTo(const TailCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.raw);
  }
};

class CommandTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTest, DeliversTheTailWithoutLeadingBlanks) {
  SimulatedMachine machine;
  std::string seen;
  RunOnMachine(machine, TestProgram([&](Frame& f) { seen = f.CommandTail().str(); }),
      ProcessOptions{.command_tail = GetParam().raw});
  EXPECT_EQ(seen, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    ::testing::Values(TailCase{"   A.ZIP  X  ", "A.ZIP  X  "},
                      TailCase{"\tlower case", "\tlower case"},
                      TailCase{"", ""}, TailCase{"    ", ""},
                      TailCase{std::string("AB\0CD", 5), "AB"},
                      TailCase{" one two", "one two"}));

// --- Exit status -------------------------------------------------------------

struct ExitCase {
  const char* name;
  std::function<void(Frame&)> body;
  int expected;
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class ExitStatusTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatusTest, IsTheLastRecordedByte) {
  SimulatedMachine machine;
  Outcome out = RunOnMachine(machine, TestProgram(GetParam().body));
  EXPECT_EQ(out.exit_code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ExitStatusTest,
    ::testing::Values(
        ExitCase{"NoCodeEndProgram", [](Frame& f) { f.EndProgram(); }, 0},
        ExitCase{"RunsOffItsEnd", [](Frame&) {}, 0},
        ExitCase{"OneThenZero",
                 [](Frame& f) {
                   f.SetExitCode(1);
                   f.SetExitCode(0);
                   f.EndProgram();
                 },
                 0},
        ExitCase{"Wraps300", [](Frame& f) { f.SetExitCode(300); }, 44},
        ExitCase{"MinusOne", [](Frame& f) { f.SetExitCode(-1); }, 255},
        ExitCase{"FatalWithoutCode",
                 [](Frame&) { RaiseRuntimeError(error::kFileNotFound); }, 0},
        ExitCase{"FatalAfterCode",
                 [](Frame& f) {
                   f.SetExitCode(1);
                   RaiseRuntimeError(error::kFileNotFound);
                 },
                 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Fatal report and key prompt -----------------------------------------------

constexpr const char* kReportPattern =
    "\r\nFile not found in module TESTPROG at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

TEST(FatalReportTest, OnTheConsoleIsFollowedByTheKeyPrompt) {
  SimulatedMachine machine;
  machine.TypeAhead("xyz");  // typed before the prompt: must not satisfy it
  Outcome out = RunOnMachine(machine, TestProgram([](Frame&) {
                      RaiseRuntimeError(error::kFileNotFound);
                    }));
  EXPECT_TRUE(std::regex_match(
      out.output, std::regex(std::string(kReportPattern) +
                             "\r\nHit any key to return to system\r\n")))
      << out.output;
  EXPECT_EQ(machine.KeyWaits(), 1);
  EXPECT_EQ(out.exit_code, 0);
}

TEST(FatalReportTest, FollowsRedirectedOutputWithoutWaiting) {
  for (bool redirect_input : {false, true}) {
    SimulatedMachine machine;
    machine.PutFile("C:\\IN.TXT", "");
    ProcessOptions options;
    options.standard_output_file = "C:\\OUT.TXT";
    if (redirect_input) {
      options = ProcessOptions{};
      options.standard_input_file = "C:\\IN.TXT";
    }
    Outcome out = RunOnMachine(machine,
                      TestProgram([](Frame&) {
                        RaiseRuntimeError(error::kFileNotFound);
                      }),
                      options);
    EXPECT_EQ(machine.KeyWaits(), 0);
    std::string report =
        redirect_input ? out.output : machine.FileBytes("C:\\OUT.TXT").value();
    EXPECT_TRUE(std::regex_match(report, std::regex(kReportPattern))) << report;
  }
}

TEST(FatalReportTest, NamesTheModuleWhoseCodeFailed) {
  SimulatedMachine machine;
  Outcome out = RunOnMachine(machine, TestProgram([](Frame&) {
                      RaiseInOtherModule(error::kSubscriptOutOfRange);
                    }),
                    ProcessOptions{.standard_output_file = "C:\\OUT.TXT"});
  EXPECT_THAT(machine.FileBytes("C:\\OUT.TXT").value(),
              HasSubstr("Subscript out of range in module OTHERMOD at address "));
}

TEST(FatalReportTest, AnErrorWithoutMessageIsUnprintable) {
  SimulatedMachine machine;
  Outcome out = RunOnMachine(machine, TestProgram([](Frame&) { RaiseRuntimeError(200); }));
  EXPECT_TRUE(std::regex_search(
      out.output,
      std::regex("^\r\nUnprintable error in module TESTPROG at address "
                 "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << out.output;
}

// The address is the calling module's segment (1000 for the main module,
// 1100 for the first one linked to it) and the line of the failing call.
std::string Address(unsigned segment, int line) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment,
                static_cast<unsigned>(line));
  return text;
}

TEST(FatalReportTest, GivesTheSegmentOfTheModuleAndTheLineOfTheCall) {
  SimulatedMachine machine;
  int line = 0;
  RunOnMachine(machine, TestProgram([&](Frame&) {
                 line = __LINE__ + 1;
                 RaiseRuntimeError(error::kFileNotFound);
               }),
               ProcessOptions{.standard_output_file = "C:\\OUT.TXT"});
  EXPECT_EQ(machine.FileBytes("C:\\OUT.TXT").value(),
            "\r\nFile not found in module TESTPROG at address " +
                Address(0x1000, line) + "\r\n");

  SimulatedMachine other;
  RunOnMachine(other, TestProgram([](Frame&) {
                 RaiseInOtherModule(error::kSubscriptOutOfRange);
               }),
               ProcessOptions{.standard_output_file = "C:\\OUT.TXT"});
  EXPECT_EQ(other.FileBytes("C:\\OUT.TXT").value(),
            "\r\nSubscript out of range in module OTHERMOD at address " +
                Address(0x1100, kOtherModuleRaiseLine) + "\r\n");
}

TEST(FatalReportTest, FillsAShortModuleNameUpToEightCharacters) {
  SimulatedMachine machine;
  ProgramDefinition program =
      TestProgram([](Frame&) { RaiseRuntimeError(error::kFileNotFound); });
  program.main_module = "SHORT";
  RunOnMachine(machine, program,
               ProcessOptions{.standard_output_file = "C:\\OUT.TXT"});
  EXPECT_THAT(machine.FileBytes("C:\\OUT.TXT").value(),
              HasSubstr(" in module SHORT    at address "));
}

TEST(FatalReportTest, FaultsWithoutLocationGiveNoKeyPrompt) {
  SimulatedMachine machine;
  Outcome out = RunOnMachine(machine, TestProgram([](Frame&) {
                      RaiseFault(Fault::kFarHeapCorrupt);
                    }));
  EXPECT_EQ(out.output, "\r\nFar heap corrupt\r\n");
  EXPECT_EQ(machine.KeyWaits(), 0);
}

// --- Error trap --------------------------------------------------------------

TEST(ErrorTrapTest, AnErrorInAnotherModuleReachesTheHandler) {
  SimulatedMachine machine;
  int reached = 0;
  Outcome out = RunOnMachine(machine, TestProgram([&](Frame& f) {
                      f.SetErrorTrap([&] {
                        ++reached;
                        f.ScreenWriteLine(f.MakeText("trapped"));
                        f.SetExitCode(7);
                        f.EndProgram();
                      });
                      RaiseInOtherModule(error::kSubscriptOutOfRange);
                    }));
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(out.output, "trapped\r\n");
  EXPECT_EQ(out.exit_code, 7);
  EXPECT_EQ(machine.KeyWaits(), 0);
}

TEST(ErrorTrapTest, AnErrorInsideTheHandlerGivesTheFatalReport) {
  SimulatedMachine machine;
  Outcome out = RunOnMachine(machine, TestProgram([&](Frame& f) {
                      f.SetErrorTrap([&] {
                        f.SetExitCode(3);
                        RaiseRuntimeError(error::kOverflow);
                      });
                      RaiseRuntimeError(error::kFileNotFound);
                    }));
  EXPECT_THAT(out.output, HasSubstr("\r\nOverflow in module TESTPROG"));
  EXPECT_THAT(out.output, ::testing::Not(HasSubstr("File not found")));
  EXPECT_EQ(out.exit_code, 3);
}

TEST(ErrorTrapTest, FaultsAreNeverTrapped) {
  SimulatedMachine machine;
  bool reached = false;
  Outcome out = RunOnMachine(machine, TestProgram([&](Frame& f) {
                      f.SetErrorTrap([&] { reached = true; });
                      RaiseFault(Fault::kStringSpaceCorrupt);
                    }));
  EXPECT_FALSE(reached);
  EXPECT_THAT(out.output, HasSubstr("String space corrupt in module TESTPROG"));
}

// --- Start and end -----------------------------------------------------------

TEST(StartTest, Dos20GivesTheVersionFaultAndExitZero) {
  SimulatedMachine machine;
  machine.SetVersion({2, 0});
  bool ran = false;
  Outcome out = RunOnMachine(machine, TestProgram([&](Frame& f) {
                      ran = true;
                      f.SetExitCode(5);
                    }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.output, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(machine.KeyWaits(), 0);
}

TEST(StartTest, Dos1EndsWithoutAnyOutput) {
  SimulatedMachine machine;
  machine.SetVersion({1, 25});
  bool ran = false;
  Outcome out = RunOnMachine(machine, TestProgram([&](Frame&) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.output, "");
  EXPECT_EQ(out.exit_code, 0);
}

TEST(StartTest, Dos210Runs) {
  SimulatedMachine machine;
  machine.SetVersion({2, 10});
  bool ran = false;
  RunOnMachine(machine, TestProgram([&](Frame&) { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(EndTest, PutsBackBreakCheckingAndTheHandlers) {
  SimulatedMachine machine;
  auto process = machine.StartProcess({});
  process->SetBreakChecking(true);
  platform::InterruptVector before = process->GetInterruptVector(0x24);
  bool break_inside = true;
  platform::InterruptVector inside = 0;
  RunProgram(*process, TestProgram([&](Frame&) {
               break_inside = process->BreakChecking();
               inside = process->GetInterruptVector(0x24);
             }));
  EXPECT_FALSE(break_inside);
  EXPECT_NE(inside, before);
  EXPECT_TRUE(process->BreakChecking());
  EXPECT_EQ(process->GetInterruptVector(0x24), before);
}

TEST(EndTest, ADiskFullWhileClosingGivesTheReportAndStillEnds) {
  SimulatedMachine machine;
  machine.SetDiskFullAfter('C', 3);
  auto process = machine.StartProcess({});
  const std::vector<platform::DosHandle> before = process->OpenHandles();
  std::size_t open_inside = 0;
  int exit_status = RunProgram(*process, TestProgram([&](Frame& f) {
                      f.OpenTextFile(f.MakeText("A.TXT"), 1, -1,
                                     ChannelMode::kOutput);
                      f.OpenTextFile(f.MakeText("B.TXT"), 2, -1,
                                     ChannelMode::kOutput);
                      open_inside = process->OpenHandles().size();
                      f.WriteLine(1, f.MakeText("hello"));
                      f.WriteLine(2, f.MakeText("x"));
                      f.SetExitCode(9);
                      f.EndProgram();
                    }));
  EXPECT_THAT(machine.Screen(), HasSubstr("\r\nDisk full in module TESTPROG"));
  EXPECT_EQ(exit_status, 9);
  // The end sequence went on after the failing channel: every handle the
  // program opened is closed again.
  EXPECT_EQ(open_inside, before.size() + 2);
  EXPECT_EQ(process->OpenHandles(), before);
  EXPECT_EQ(machine.FileBytes("C:\\A.TXT").value(), "hel");
}

TEST(ScreenWriteLineTest, GoesToRedirectedOutputWithItsLineEnd) {
  SimulatedMachine machine;
  RunOnMachine(machine,
      TestProgram([](Frame& f) { f.ScreenWriteLine(f.MakeText("a line")); }),
      ProcessOptions{.standard_output_file = "C:\\OUT.TXT"});
  EXPECT_EQ(machine.FileBytes("C:\\OUT.TXT").value(), "a line\r\n");
  EXPECT_EQ(machine.Screen(), "");
}

}  // namespace
}  // namespace frame::testing
