// "/?" or "--help" as the whole command tail: the program prints its usage
// text and ends with 0, and does nothing else; any other tail is a tail.
#include "platform/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brantole/brantole.h"
#include "maldrek/maldrek.h"
#include "sorvelin/sorvelin.h"
#include "tests/frame/harness.h"

namespace frame::testing {
namespace {

using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;

struct UsageCase {
  std::string name;
  const ProgramDefinition* program;
  std::string program_name;
  std::string tail;
  // The usage text's first line; "" when the tail is an ordinary one.
  std::string usage_line;
  // The files of C:\ afterwards.
  std::vector<std::string> files_after;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, PrintsTheUsageTextAndDoesNothingElse) {
  const UsageCase& c = GetParam();
  SimulatedMachine machine;
  machine.PutFile("C:\\X.ZIP", "not an archive");
  machine.MakeDirectory("C:\\OLD");
  machine.PutFile("C:\\OLD\\A.ZIP", "a", 0,
                  platform::FileDateTime{.date = (10 << 9) | (1 << 5) | 1});
  Outcome outcome =
      RunOnMachine(machine, *c.program, ProcessOptions{.command_tail = c.tail});
  EXPECT_EQ(machine.Names("C:\\"), c.files_after);
  if (c.usage_line.empty()) {
    EXPECT_EQ(outcome.output.find("Usage:"), std::string::npos);
    return;
  }
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output.substr(0, c.usage_line.size() + 2),
            c.usage_line + "\r\n");
  // The last line says where the program's documentation is.
  std::string documentation = platform::DocumentationLine(c.program_name);
  documentation.insert(documentation.size() - 1, "\r");
  ASSERT_GE(outcome.output.size(), documentation.size());
  EXPECT_EQ(outcome.output.substr(outcome.output.size() - documentation.size()),
            documentation);
  EXPECT_TRUE(machine.Executions().empty());
  EXPECT_EQ(machine.Names("C:\\OLD"), std::vector<std::string>{"A.ZIP"});
}

const std::vector<std::string> kBefore = {"OLD", "X.ZIP"};
const std::vector<std::string> kWithBatchFile = {"OLD", "SORVELIN.BAT",
                                                 "X.ZIP"};

INSTANTIATE_TEST_SUITE_P(
    Tails, UsageTest,
    ::testing::Values(
        UsageCase{"SorvelinSlashQuestion", &sorvelin::SorvelinProgram(),
                  "sorvelin", "/?", "Usage: sorvelin PATH", kBefore},
        UsageCase{"SorvelinHelp", &sorvelin::SorvelinProgram(), "sorvelin",
                  " --help", "Usage: sorvelin PATH", kBefore},
        UsageCase{"SorvelinHelpUpper", &sorvelin::SorvelinProgram(), "sorvelin",
                  "   --HELP", "Usage: sorvelin PATH", kBefore},
        UsageCase{"SorvelinHelpAndMore", &sorvelin::SorvelinProgram(),
                  "sorvelin", " --help X", "", kWithBatchFile},
        UsageCase{"SorvelinTrailingBlank", &sorvelin::SorvelinProgram(),
                  "sorvelin", "/? ", "", kWithBatchFile},
        UsageCase{"SorvelinSingleDash", &sorvelin::SorvelinProgram(),
                  "sorvelin", "-help", "", kWithBatchFile},
        UsageCase{"BrantoleSlashQuestion", &brantole::BrantoleProgram(),
                  "brantole", "/?", "Usage: brantole ARCHIVE TEXT", kBefore},
        UsageCase{"BrantoleHelp", &brantole::BrantoleProgram(), "brantole",
                  "--help", "Usage: brantole ARCHIVE TEXT", kBefore},
        UsageCase{"MaldrekSlashQuestion", &maldrek::MaldrekProgram(), "maldrek",
                  "/?", "Usage: maldrek SOURCE YEAR DESTINATION", kBefore},
        UsageCase{"MaldrekHelp", &maldrek::MaldrekProgram(), "maldrek",
                  " --Help", "Usage: maldrek SOURCE YEAR DESTINATION",
                  kBefore}),
    [](const auto& p) { return p.param.name; });

// What SORVELIN's text says of the separators and of the longest name is
// what SORVELIN does on the platform it runs on: on DOS "/" is a letter of
// the name and a name has at most twelve characters.
TEST(UsageTest, SorvelinsTextSaysWhatHoldsOnDos) {
  SimulatedMachine machine;
  Outcome usage = RunOnMachine(machine, sorvelin::SorvelinProgram(),
                               ProcessOptions{.command_tail = "/?"});
  EXPECT_NE(usage.output.find("(after its last \"\\\" or \":\")"),
            std::string::npos)
      << usage.output;
  EXPECT_NE(usage.output.find("a name of up to 12\r\ncharacters is kept whole"),
            std::string::npos)
      << usage.output;
  EXPECT_EQ(usage.output.find('%'), std::string::npos) << usage.output;
  RunOnMachine(machine, sorvelin::SorvelinProgram(),
               ProcessOptions{.command_tail = "C:\\DIR\\SUB/ABCDEFGH.TXTXYZ"});
  EXPECT_EQ(machine.FileBytes("C:\\SORVELIN.BAT"),
            "@ECHO OFF\r\nSET TESTFILE=SUB/ABCDEFGH\r\n");
}

// The marks, and a "%" that is none, as the text holds them.
TEST(UsageTest, TheMarksAreFilledInAndNothingElseChanges) {
  SimulatedMachine machine;
  ProgramDefinition program = TestProgram([](Frame&) {});
  program.usage = "100% of %SEPARATORS%,\n%NAMELENGTH%; %NAME%\n";
  Outcome outcome =
      RunOnMachine(machine, program, ProcessOptions{.command_tail = "/?"});
  EXPECT_TRUE(outcome.output.starts_with(
      "100% of \"\\\" or \":\",\r\n12; %NAME%\r\n"))
      << outcome.output;
}

TEST(UsageTest, AProgramWithoutAUsageTextTakesTheTailAsItIs) {
  SimulatedMachine machine;
  std::string seen;
  ProgramDefinition program = TestProgram(
      [&](Frame& f) { seen = std::string(f.CommandTail().view()); });
  Outcome outcome =
      RunOnMachine(machine, program, ProcessOptions{.command_tail = "/?"});
  EXPECT_EQ(seen, "/?");
  EXPECT_EQ(outcome.output, "");
}

}  // namespace
}  // namespace frame::testing
