// BRANTOLE as a built program: the interpreter runs the lister into the
// scratch file, which is scanned and deleted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/programs/call_site.h"
#include "tests/programs/brantole_cases.h"
#include "tests/programs/run_program.h"
#include "tests/programs/suite_binaries.h"

namespace programs::testing {
namespace {

using ::testing::HasSubstr;

using Case = BrantoleCase;

class BrantoleTest : public ::testing::TestWithParam<Case> {};

TEST_P(BrantoleTest, AnswersWithItsExitCode) {
  const Case& c = GetParam();
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  Result result = RunProgram({Program("brantole"), c.tail}, dir.path());
  EXPECT_EQ(result.exit_status, c.exit_status) << result.output;
  if (c.output_has.empty()) {
    EXPECT_EQ(result.output, "");
  } else {
    EXPECT_THAT(result.output, HasSubstr(c.output_has));
  }
  // The scratch file is gone, and nothing else was made.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.zip"});
}

INSTANTIATE_TEST_SUITE_P(
    Tails, BrantoleTest,
    ::testing::ValuesIn(BrantoleCases()),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// An archive that the lister cannot list: its line reaches BRANTOLE's
// standard error, the answer stays 0 and the scratch file goes.
struct UnlistedCase {
  const char* label;
  std::string host_file;  // "" for none
  std::string bytes;
  std::string tail;
  std::string error_line;
  friend void PrintTo(const UnlistedCase& c, std::ostream* os) {
    *os << c.label;
  }
};

class BrantoleUnlistedTest : public ::testing::TestWithParam<UnlistedCase> {};

TEST_P(BrantoleUnlistedTest, LeavesTheListersLineOnStandardError) {
  const UnlistedCase& c = GetParam();
  ScratchDirectory dir;
  if (!c.host_file.empty()) WriteFile(dir / c.host_file, c.bytes);
  Result result = RunProgram({Program("brantole"), c.tail}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, c.error_line + "\r\n");
  std::vector<std::string> before;
  if (!c.host_file.empty()) before.push_back(c.host_file);
  EXPECT_EQ(Names(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, BrantoleUnlistedTest,
    ::testing::Values(
        UnlistedCase{"Missing", "", "", "NOSUCH.ZIP README",
                     "Archive not found: NOSUCH.ZIP"},
        UnlistedCase{"TextFile", "notes.zip", "just some text\n",
                     "NOTES.ZIP README", "Not a ZIP archive: NOTES.ZIP"},
        UnlistedCase{"RenamedTarball", "backup.zip",
                     std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) +
                         std::string(200, '\0'),
                     "BACKUP.ZIP README", "Not a ZIP archive: BACKUP.ZIP"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(BrantoleRunTest, ASingleArgumentGivesTheReportAndRunsNothing) {
  ScratchDirectory dir;
  Result result = RunProgram({Program("brantole"), "X.ZIP"}, dir.path());
  // The main module's segment, and the line of the TextLeft that failed.
  EXPECT_EQ(result.output,
            "\r\nIllegal function call in module BRANTOLE at address " +
                CallSiteAddress("1000", "brantole/brantole.cc", "TextLeft(",
                                "TextLeft(tail") +
                "\r\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(BrantoleRunTest, AMissingInterpreterRaises5) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  Result result = RunProgram({Program("brantole"), "X.ZIP README"}, dir.path(),
                             {{"COMSPEC", (dir / "nothing").string()}});
  EXPECT_THAT(result.output, HasSubstr("Illegal function call in module BRANTOLE"));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.zip"});
}

TEST(BrantoleRunTest, ComspecNamesTheInterpreter) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  Result result = RunProgram({Program("brantole"), "X.ZIP README"}, dir.path(),
                             {{"COMSPEC", Program("cmdinterp")}});
  EXPECT_EQ(result.exit_status, 1);
}

TEST(BrantoleRunTest, AnInterpreterThatLeavesNoListingGivesError53) {
  ScratchDirectory dir;
  ScratchDirectory bin;
  WriteFile(bin / "shell", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(bin / "shell", std::filesystem::perms::owner_all);
  Result result = RunProgram({Program("brantole"), "X.ZIP README"}, dir.path(),
                             {{"COMSPEC", (bin / "shell").string()}});
  EXPECT_THAT(result.output, HasSubstr("File not found in module BRANTOLE"));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(BrantoleRunTest, AnOldScratchFileIsOverwrittenAndDeleted) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  WriteFile(dir / "BRANTOLE.$$$",
            std::string(61, ' ') + "NOSUCH.TXT\r\n");  // a stale listing
  Result result = RunProgram({Program("brantole"), "X.ZIP NOSUCH"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.zip"});
}

// A program planted in the current directory under the lister's name is
// never run: the interpreter looks in the suite's directory first.
class PlantedListerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlantedListerTest, IsNotRun) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  std::string planted = GetParam();
  // It would leave a mark and claim every member.
  WriteFile(dir / planted,
            "#!/bin/sh\ntouch PLANTED\nprintf '%61sNOSUCH\\r\\n' ''\n");
  std::filesystem::permissions(dir / planted,
                               std::filesystem::perms::owner_all);
  Result result = RunProgram({Program("brantole"), "X.ZIP NOSUCH"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "PLANTED"));
  Result found = RunProgram({Program("brantole"), "X.ZIP README"}, dir.path());
  EXPECT_EQ(found.exit_status, 1) << found.output;
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedListerTest,
                         ::testing::Values("pkunzip", "PKUNZIP.EXE",
                                           "PKUNZIP.COM", "PKUNZIP.BAT"));

}  // namespace
}  // namespace programs::testing
