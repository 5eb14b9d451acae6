// Every SORVELIN.BAT that the injection rows make is called from a batch
// file, under the suite's interpreter and under Wine's cmd.exe: the caller
// sets TESTFILE to a sentinel, CALLs SORVELIN.BAT and prints TESTFILE. The
// value printed must be the name the row expects (its "%%" read back as
// "%"), empty for a refused name, and no file or directory may appear: a
// batch file EVIL.BAT and a program "evil" wait in the directory and leave a
// mark when they run. Under cmd.exe the caller shows TESTFILE with SET
// (Wine's cmd.exe expands what "%TESTFILE%" gives a second time, which
// Windows' does not), and a second caller prints it with delayed expansion
// on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/injection/cases.h"
#include "tests/support/files.h"
#include "tests/support/outcome.h"
#include "tests/support/shell.h"
#include "tests/support/wine_cmd.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::WriteAll;
using test_support::Quoted;
using test_support::ScratchDirectory;
using test_support::Shell;
using test_support::WineCmd;
using injection::Case;
using injection::Program;

std::vector<Case> SorvelinRows() {
  std::vector<Case> rows;
  for (Case& c : injection::Cases()) {
    if (c.program == Program::kSorvelin) rows.push_back(std::move(c));
  }
  return rows;
}

// What TESTFILE holds once SORVELIN.BAT has run.
std::string ValueOf(const Case& c) {
  std::string value;
  const std::string& written = c.testfile.value_or("");
  for (std::size_t i = 0; i < written.size(); ++i) {
    value.push_back(written[i]);
    if (written[i] == '%' && i + 1 < written.size() && written[i + 1] == '%') {
      ++i;
    }
  }
  return value;
}

const char kCaller[] =
    "@ECHO OFF\r\nSET TESTFILE=SENTINEL\r\nCALL SORVELIN.BAT\r\n"
    "ECHO [%TESTFILE%]\r\n";
const char kShowingCaller[] =
    "@ECHO OFF\r\nSET TESTFILE=SENTINEL\r\nCALL SORVELIN.BAT\r\n"
    "SET TESTFILE\r\n";
const char kDelayedCaller[] =
    "@ECHO OFF\r\nSETLOCAL ENABLEDELAYEDEXPANSION\r\nSET TESTFILE=SENTINEL\r\n"
    "CALL SORVELIN.BAT\r\nECHO [!TESTFILE!]\r\n";

// A scratch directory in which SORVELIN has run for one row, with the
// callers and the marks' makers beside SORVELIN.BAT.
class CallScratch {
 public:
  CallScratch() {
    fs::create_directory(work());
    WriteAll(work() / "CALLER.BAT", kCaller);
    WriteAll(work() / "SHOWN.BAT", kShowingCaller);
    WriteAll(work() / "DELAYED.BAT", kDelayedCaller);
    WriteAll(work() / "EVIL.BAT", "@ECHO OFF\r\nMD EVILRAN\r\n");
    WriteAll(work() / "evil", "#!/bin/sh\nmkdir evil.ran\n");
    fs::permissions(work() / "evil", fs::perms::owner_all);
  }
  fs::path work() const { return root_ / "work"; }

  int RunSorvelin(const Case& c) {
    std::string command = "cd " + Quoted(work().string()) +
                          " && env -i PATH=/usr/bin:/bin " SORVELIN_PATH;
    for (const std::string& arg : c.args) command += " " + Quoted(arg);
    return Shell(command + " >/dev/null 2>&1");
  }

  // Every name below the work directory.
  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(work())) {
      listing[fs::relative(entry.path(), work()).string()] =
          entry.is_directory() ? "<directory>" : ReadAll(entry.path());
    }
    return listing;
  }

 private:
  ScratchDirectory root_{"batch-call"};
};


std::string RowName(const ::testing::TestParamInfo<Case>& row) {
  return row.param.name;
}

// Whether the suite's interpreter carries out a CALL of a batch file.
bool SuiteRunsBatchFiles() {
  CallScratch probe;
  WriteAll(probe.work() / "SORVELIN.BAT", "@ECHO OFF\r\nSET TESTFILE=PROBE\r\n");
  std::string out = (probe.work() / "out").string();
  Shell("cd " + Quoted(probe.work().string()) +
        " && env -i PATH=/usr/bin:/bin timeout 20 " CMDINTERP_PATH
        " '/C CALLER.BAT' > " + Quoted(out) + " 2>&1");
  return ReadAll(out) == "[PROBE]\r\n";
}

class SuiteInterpreter : public ::testing::TestWithParam<Case> {};

TEST_P(SuiteInterpreter, SetsTestfileAndRunsNothingElse) {
  static const bool runs_batch_files = SuiteRunsBatchFiles();
  if (!runs_batch_files) {
    GTEST_SKIP() << "the suite's interpreter does not run batch files";
  }
  const Case& c = GetParam();
  CallScratch scratch;
  ASSERT_EQ(scratch.RunSorvelin(c), c.exit_code);
  auto before = scratch.Listing();
  fs::path out = scratch.work().parent_path() / "out";
  Shell("cd " + Quoted(scratch.work().string()) + " && env -i PATH=" +
        Quoted(scratch.work().string()) + ":/usr/bin:/bin timeout 60 "
        CMDINTERP_PATH " '/C CALLER.BAT' > " + Quoted(out.string()) + " 2>&1");
  EXPECT_EQ(ReadAll(out), "[" + ValueOf(c) + "]\r\n");
  EXPECT_EQ(scratch.Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, SuiteInterpreter,
                         ::testing::ValuesIn(SorvelinRows()), RowName);

class CmdExe : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { wine_ = WineCmd::Start(why_not_); }
  static void TearDownTestSuite() { wine_.reset(); }
  static std::unique_ptr<WineCmd> wine_;
  static std::string why_not_;
};
std::unique_ptr<WineCmd> CmdExe::wine_;
std::string CmdExe::why_not_;

TEST_P(CmdExe, SetsTestfileAndRunsNothingElse) {
  if (!wine_) GTEST_SKIP() << why_not_;
  const Case& c = GetParam();
  CallScratch scratch;
  ASSERT_EQ(scratch.RunSorvelin(c), c.exit_code);
  auto before = scratch.Listing();
  std::string value = ValueOf(c);
  // SET names an empty variable on standard error only.
  std::string shown = value.empty() ? "" : "TESTFILE=" + value + "\r\n";
  for (auto [caller, output] :
       {std::pair<const char*, std::string>{"SHOWN.BAT", shown},
        {"DELAYED.BAT", "[" + value + "]\r\n"}}) {
    SCOPED_TRACE(caller);
    test_support::Outcome result = wine_->Run(scratch.work(), caller);
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(scratch.Listing(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CmdExe, ::testing::ValuesIn(SorvelinRows()),
                         RowName);

// The harness sees what it looks for: a name that is not refused does run
// EVIL.BAT under cmd.exe.
TEST(CmdExeHarness, AnAmpersandInTheBatchFileRunsTheOtherCommand) {
  std::string why_not;
  auto wine = WineCmd::Start(why_not);
  if (!wine) GTEST_SKIP() << why_not;
  CallScratch scratch;
  WriteAll(scratch.work() / "SORVELIN.BAT",
           "@ECHO OFF\r\nSET TESTFILE=X&EVIL\r\n");
  test_support::Outcome result = wine->Run(scratch.work(), "CALLER.BAT");
  EXPECT_EQ(result.output, "[X]\r\n");
  EXPECT_TRUE(fs::is_directory(scratch.work() / "EVILRAN"));
}

}  // namespace
