// A batch file that strings the suite's programs together, run in place by
// the suite's interpreter as the README shows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/host_names.h"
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

// Started with standard handles closed, the interpreter's redirection
// sends to its file what the batch file redirects there and nothing else.
class InterpreterClosedHandlesTest
    : public ::testing::TestWithParam<test_support::ClosedHandles> {};

TEST_P(InterpreterClosedHandlesTest, RedirectsOnlyWhatTheBatchFileRedirects) {
  ScratchDirectory dir;
  WriteAll(dir / "T.BAT",
           "@ECHO OFF\r\nECHO one> OUT.TXT\r\nECHO two\r\nECHO three>> "
           "OUT.TXT\r\nECHO four\r\n");
  Outcome result = RunProgram(test_support::WithClosed(
      {.argv = {Program("cmdinterp"), "T.BAT"}, .directory = dir.path()},
      GetParam()));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(ReadIfThere(dir / "OUT.TXT"), "one\r\nthree\r\n");
  if (!GetParam().output) {
    EXPECT_EQ(result.output, "two\r\nfour\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, InterpreterClosedHandlesTest,
                         ::testing::ValuesIn(test_support::kClosedHandles));

// DEL in a directory removed while it was current deletes nothing, also
// where the name would lead from the root to a file; in one deeper than the
// host's paths it deletes the file there.
TEST(InterpreterWorkingDirectoryTest, IsTheDirectoryItselfNeverTheRoot) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "gone");
  WriteAll(dir / "victim" / "RTPROBE.TMP", "keep");
  std::string from_root =
      (dir.path().relative_path() / "victim" / "RTPROBE.TMP").string();
  Outcome removed =
      RunProgram({"/bin/sh", "-c",
                  "cd gone && rmdir ../gone && exec " +
                      test_support::Quoted(Program("cmdinterp")) + " /C " +
                      test_support::Quoted("DEL " + from_root)},
                 dir.path());
  EXPECT_EQ(ReadIfThere(dir / "victim" / "RTPROBE.TMP"), "keep")
      << removed.output;

  // A shell cannot name the deepest directory at all: the test goes there
  // one step at a time, and the program starts in it.
  int back = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(mkdir("deep", 0755), 0);
  ASSERT_EQ(chdir("deep"), 0);
  const std::string part(200, 'd');
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
  }
  WriteAll("RTPROBE2.TMP", "probe");
  Outcome long_one =
      RunProgram({Program("cmdinterp"), "/C", "DEL RTPROBE2.TMP"}, ".");
  EXPECT_EQ(long_one.exit_code, 0) << long_one.output;
  EXPECT_FALSE(std::filesystem::exists("RTPROBE2.TMP")) << long_one.output;
  ASSERT_EQ(fchdir(back), 0);
  close(back);
  EXPECT_EQ(
      std::system(
          ("rm -rf " + test_support::Quoted((dir / "deep").string())).c_str()),
      0);
}

// A batch file, or any program, that sets an environment string claiming to
// hand over names of late leads no name anywhere: a name whose hashed form
// was made for "passwords.txt", a NUL and more, stays a name of nothing.
TEST(InterpreterHandOverTest, CannotBeForgedThroughTheEnvironment) {
  ScratchDirectory dir;
  WriteAll(dir / "passwords.txt", "secret");
  const std::string forged = std::string("passwords.txt\0x.zip", 19);
  const std::string dos = platform::posix::HashedName(forged);
  auto hex = [](std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
      out += two;
    }
    return out;
  };
  std::string claim =
      hex(dir.path().string()) + "," + hex(dos) + "," + hex(forged);
  Outcome result =
      RunProgram({Program("cmdinterp"), "/C", "TYPE " + dos}, dir.path(),
                 {{"\x01KNOWN-NAMES", claim}, {"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(result.output.find("secret"), std::string::npos) << result.output;
  EXPECT_EQ(ReadIfThere(dir / "passwords.txt"), "secret");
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
