// A batch file that strings the suite's programs together, run in place by
// the suite's interpreter as the README shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/suite_binaries.h"

namespace programs::testing {
namespace {

using test_support::Outcome;
using test_support::Program;
using test_support::ReadIfThere;
using test_support::RunProgram;
using test_support::ScratchDirectory;
using test_support::WriteAll;

TEST(BatchFileTest, SorvelinsResultIsCalledAndBrantolesAnswerIsTested) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "X.ZIP");
  WriteAll(dir / "EXAMPLE.BAT",
           "@ECHO OFF\r\nSET TESTFILE=before\r\nSORVELIN %1\r\n"
           "CALL SORVELIN.BAT\r\nECHO %TESTFILE%\r\nBRANTOLE X.ZIP README\r\n"
           "IF ERRORLEVEL 1 ECHO found\r\n");
  Outcome result =
      RunProgram({Program("cmdinterp"), "EXAMPLE.BAT", "C:\\DATA\\REPORT.TXT"},
                 dir.path());
  EXPECT_EQ(result.output, "REPORT.TXT\r\nfound\r\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(ReadIfThere(dir / "SORVELIN.BAT"),
            "@ECHO OFF\r\nSET TESTFILE=REPORT.TXT\r\n");
}

TEST(BatchFileTest, TheExitCodeIsTheLastProgramsAnswer) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "X.ZIP");
  WriteAll(dir / "T.BAT", "@BRANTOLE X.ZIP NOSUCH\r\n");
  Outcome result = RunProgram({Program("cmdinterp"), "T"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  WriteAll(dir / "T.BAT", "@BRANTOLE X.ZIP README\r\n@ECHO done\r\n");
  result = RunProgram({Program("cmdinterp"), "/C", "T"}, dir.path());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "done\r\n");
}

}  // namespace
}  // namespace programs::testing
