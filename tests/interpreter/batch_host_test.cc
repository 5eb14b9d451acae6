// The table of batch files run by the built cmdinterp on the host, with
// shell scripts as the helper programs.
#include <gtest/gtest.h>

#include <string>

#include "tests/interpreter/batch_cases.h"
#include "tests/interpreter/batch_run.h"

namespace batch_cases {
namespace {

class BatchHostTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchHostTest, PrintsAndEndsAsDosDoes) {
  const BatchCase& c = GetParam();
  Scratch scratch;
  // A program gets the command tail as one argument, its blank in front.
  scratch.PutScript("setlevel", "set -- $1\nexit \"$1\"\n");
  scratch.PutScript("pick", "set -- $1\nexec grep -F -- \"$1\"\n");
  scratch.PutScript("showenv",
                    "set -- $1\nenv | grep \"^$1=\" | while read -r l; do "
                    "printf '%s\\r\\n' \"$l\"; done\n");
  for (const auto& [name, bytes] : c.files) {
    WriteAll(HostName(scratch.work(), name), bytes);
  }
  // The case's command is a DOS command line: it goes after "/C" as one
  // argument, as the tools hand cmdinterp theirs.
  Outcome run =
      scratch.Run(Quoted(CMDINTERP_PATH) + " " + Quoted("/C " + c.command),
                  c.input);
  EXPECT_EQ(run.exit_code, c.errorlevel);
  EXPECT_EQ(run.output, c.output);
  for (const auto& [name, bytes] : c.after) {
    EXPECT_EQ(scratch.Get(name), bytes) << name;
  }
  for (const auto& entry : fs::directory_iterator(scratch.work())) {
    std::string name = entry.path().filename().string();
    if (HadFile(c, name)) continue;
    EXPECT_NE(name.rfind("%PIPE", 0), 0u) << entry.path();
  }
}

std::string CaseName(const ::testing::TestParamInfo<BatchCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchHostTest, ::testing::ValuesIn(Cases()),
                         CaseName);

// Started with its arguments one by one, as a shell starts it, a batch file
// takes each as one parameter.
TEST(BatchHostRunTest, EachArgumentIsOneParameter) {
  Scratch scratch;
  WriteAll(scratch.work() / "T.BAT", "@ECHO OFF\r\nECHO [%0] [%1] [%2] [%3]\r\n");
  Outcome run =
      scratch.Run(Quoted(CMDINTERP_PATH) + " T a,b " + Quoted("c d") + " ''", "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "[T] [a,b] [c d] []\r\n");
}

TEST(BatchHostRunTest, ALongLineIsKeptWholeOnTheHost) {
  Scratch scratch;
  std::string text(300, 'x');
  WriteAll(scratch.work() / "T.BAT", "@ECHO OFF\r\nECHO " + text + "\r\n");
  Outcome run = scratch.Run(Quoted(CMDINTERP_PATH) + " T.BAT", "");
  EXPECT_EQ(run.output, text + "\r\n");
}

// A line is read whole up to the host's longest command line, far past one
// read of the file; a longer one is cut there and the cut said.
TEST(BatchHostRunTest, ALineIsReadWholeToTheLimitAndTheCutSaid) {
  Scratch scratch;
  std::string whole(100000, 'w');
  WriteAll(scratch.work() / "T.BAT", "@ECHO OFF\r\nECHO " + whole +
                                         "\r\nECHO " + std::string(300000, 'c') +
                                         "\rECHO next\r\n");
  Outcome run = scratch.Run(Quoted(CMDINTERP_PATH) + " T.BAT", "");
  ASSERT_EQ(run.output.substr(0, whole.size() + 2), whole + "\r\n");
  std::string rest = run.output.substr(whole.size() + 2);
  const std::string said = "Batch line too long, cut at ";
  ASSERT_EQ(rest.substr(0, said.size()), said);
  std::size_t limit = std::stoul(rest.substr(said.size()));
  EXPECT_GT(limit, 100000u);
  std::size_t line_end = rest.find("\r\n");
  EXPECT_EQ(rest.substr(said.size(), line_end - said.size()),
            std::to_string(limit) + " characters");
  rest = rest.substr(line_end + 2);
  // "ECHO " and what is left of the line, then the next line.
  EXPECT_EQ(rest, std::string(limit - 5, 'c') + "\r\nnext\r\n");
}

// With a small stack Linux lets a new program have 128 KiB of arguments
// and environment together: a program that the environment leaves no room
// cannot start, and the interpreter says why.
TEST(BatchHostRunTest, AProgramThatCannotStartForTheEnvironmentSaysSo) {
  Scratch scratch;
  WriteAll(scratch.work() / "T.BAT",
           "@ECHO OFF\r\nSET A=" + std::string(120000, 'a') + "\r\n/bin/true " +
               std::string(20000, 'b') + "\r\nECHO after\r\n");
  Outcome run =
      scratch.Run("ulimit -s 256 && " + Quoted(CMDINTERP_PATH) + " T.BAT", "");
  EXPECT_EQ(run.output, "Out of environment space\r\nafter\r\n");
}

TEST(BatchHostRunTest, CtrlCAsksWhetherToEndTheBatch) {
  Scratch scratch;
  // What the terminal does on Ctrl-C: SIGINT to the whole foreground group.
  scratch.PutScript("interrupt", "kill -INT 0\n");
  WriteAll(scratch.work() / "T.BAT",
           "@ECHO OFF\r\nINTERRUPT\r\nECHO after\r\n");
  // A group of its own, so that the signal reaches nothing else.
  Outcome yes =
      scratch.Run("setsid -w " + Quoted(CMDINTERP_PATH) + " T.BAT", "y\n");
  EXPECT_EQ(yes.output, "Terminate batch job (Y/N)? \r\n");
  Outcome no =
      scratch.Run("setsid -w " + Quoted(CMDINTERP_PATH) + " T.BAT", "n\n");
  EXPECT_EQ(no.output, "Terminate batch job (Y/N)? \r\nafter\r\n");
}

TEST(BatchHostRunTest, ARunWithoutABatchFileKeepsTheCommandsSuccessAsItsCode) {
  Scratch scratch;
  Outcome run = scratch.Run(Quoted(CMDINTERP_PATH) + " /C NOSUCHPROG", "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Bad command or file name\r\n");
}

}  // namespace
}  // namespace batch_cases
