// A batch file that strings the suite's programs together, run in place by
// the suite's interpreter as the README shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// The batch file of the README's "Running DOS batch files on Linux", as it
// stands there, answered 1, 2 and 3.
TEST(BatchFileTest, TheReadmesMenuBacksUpChecksAndMoves) {
  std::ifstream readme(README_PATH);
  std::string line, batch;
  bool found = false, inside = false;
  while (std::getline(readme, line)) {
    if (line.rfind("<!-- The demo runs this batch file", 0) == 0) found = true;
    if (found && !inside && line == "```bat") {
      inside = true;
    } else if (inside && line == "```") {
      break;
    } else if (inside) {
      batch += line + "\r\n";
    }
  }
  ASSERT_FALSE(batch.empty());
  ScratchDirectory dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "REPORTS" / "2024");
  fs::create_directories(dir / "INCOMING");
  fs::create_directories(dir / "ARCHIVE");
  WriteAll(dir / "REPORTS" / "SALES.TXT", "sales");
  WriteAll(dir / "REPORTS" / "2024" / "COSTS.TXT", "costs");
  WriteAll(dir / "REPORTS" / "NOTES.DOC", "notes");
  fs::copy_file(SAMPLE_ARCHIVE, dir / "PHOTOS.ZIP");
  fs::copy_file(SAMPLE_ARCHIVE, dir / "INCOMING" / "OLD.ZIP");
  test_support::SetDate(dir / "INCOMING" / "OLD.ZIP", 1993, 6, 1);
  WriteAll(dir / "BACKUP.BAT", batch);
  test_support::ProgramRun run;
  run.argv = {Program("cmdinterp"), "BACKUP.BAT", "C:\\DATA\\PHOTOS.ZIP"};
  run.directory = dir.path();
  run.input = "1\n2\n3\n";
  Outcome result = RunProgram(run);
  const std::string menu =
      "\r\n1 Back up the reports   2 Look after the archives   3 Quit\r\n";
  EXPECT_EQ(result.output, menu + "Which?1\r\nText files in BACKUP:\r\n2\r\n" +
                               menu +
                               "Which?2\r\nPHOTOS.ZIP holds a README\r\n"
                               "Old archives moved to ARCHIVE\r\n" +
                               menu + "Which?3\r\nBye\r\n");
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(ReadIfThere(dir / "BACKUP" / "2024" / "COSTS.TXT"), "costs");
  EXPECT_EQ(ReadIfThere(dir / "BACKUP" / "NOTES.DOC"), "notes");
  EXPECT_TRUE(fs::exists(dir / "ARCHIVE" / "OLD.ZIP"));
  EXPECT_FALSE(fs::exists(dir / "INCOMING" / "OLD.ZIP"));
}

}  // namespace
}  // namespace programs::testing
