// BRANTOLE as a built program: the interpreter runs the lister into the
// scratch file, which is scanned and deleted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/call_site.h"
#include "tests/brantole/brantole_cases.h"
#include "tests/support/run_program.h"
#include "tests/support/suite_binaries.h"

namespace programs::testing {
namespace {

using test_support::CallSiteAddress;
using test_support::Names;
using test_support::Outcome;
using test_support::Program;
using test_support::ReadIfThere;
using test_support::RunProgram;
using test_support::ScratchDirectory;
using test_support::WriteAll;

using ::testing::HasSubstr;

using Case = BrantoleCase;

class BrantoleTest : public ::testing::TestWithParam<Case> {};

TEST_P(BrantoleTest, AnswersWithItsExitCode) {
  const Case& c = GetParam();
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  Outcome result = RunProgram({Program("brantole"), c.tail}, dir.path());
  EXPECT_EQ(result.exit_code, c.exit_status) << result.output;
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
  if (!c.host_file.empty()) WriteAll(dir / c.host_file, c.bytes);
  Outcome result = RunProgram({Program("brantole"), c.tail}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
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
  Outcome result = RunProgram({Program("brantole"), "X.ZIP"}, dir.path());
  // The main module's segment, and the line of the TextLeft that failed.
  EXPECT_EQ(result.output,
            "\r\nIllegal function call in module BRANTOLE at address " +
                CallSiteAddress("1000", "brantole/brantole.cc", "TextLeft(",
                                "TextLeft(tail") +
                "\r\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(Names(dir.path()).empty());
}

// The report stays as it is; the line on standard error names COMSPEC.
TEST(BrantoleRunTest, AMissingInterpreterRaises5) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  std::string comspec = (dir / "nothing").string();
  Outcome result = RunProgram({Program("brantole"), "X.ZIP README"}, dir.path(),
                              {{"COMSPEC", comspec}});
  EXPECT_THAT(result.output, HasSubstr("Illegal function call in module BRANTOLE"));
  EXPECT_EQ(result.errors,
            "BRANTOLE: cannot start the command interpreter COMSPEC=" +
                comspec + " (file not found)\r\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.zip"});
}

TEST(BrantoleRunTest, ComspecNamesTheInterpreter) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  Outcome result = RunProgram({Program("brantole"), "X.ZIP README"}, dir.path(),
                              {{"COMSPEC", Program("cmdinterp")}});
  EXPECT_EQ(result.exit_code, 1);
}

// The scratch file exists before the command runs: an interpreter that
// writes nothing leaves it empty, which lists nothing.
TEST(BrantoleRunTest, AnInterpreterThatLeavesNoListingFindsNothing) {
  ScratchDirectory dir;
  ScratchDirectory bin;
  WriteAll(bin / "shell", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(bin / "shell", std::filesystem::perms::owner_all);
  Outcome result = RunProgram({Program("brantole"), "X.ZIP "}, dir.path(),
                              {{"COMSPEC", (bin / "shell").string()}});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(Names(dir.path()).empty());
}

// What lies in the directory under the scratch names before the run.
struct ScratchCase {
  const char* label;
  std::vector<std::string> files;     // each holds a listing naming NOSUCH
  std::vector<std::string> links;     // symbolic links to ../target
  std::vector<std::string> folders;
  std::string tail;
  int exit_status;
  friend void PrintTo(const ScratchCase& c, std::ostream* os) {
    *os << c.label;
  }
};

class BrantoleScratchTest : public ::testing::TestWithParam<ScratchCase> {};

TEST_P(BrantoleScratchTest, NeverTouchesAFileByAScratchName) {
  const ScratchCase& c = GetParam();
  ScratchDirectory top;
  std::filesystem::create_directory(top / "work");
  std::filesystem::path dir = top / "work";
  const std::string stale = std::string(61, ' ') + "NOSUCH.TXT\r\n";
  WriteAll(top / "target", "target's own\n");
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  for (const std::string& name : c.files) WriteAll(dir / name, stale);
  for (const std::string& name : c.links) {
    std::filesystem::create_symlink("../target", dir / name);
  }
  for (const std::string& name : c.folders) {
    std::filesystem::create_directory(dir / name);
  }
  std::vector<std::string> before = Names(dir);

  Outcome result = RunProgram({Program("brantole"), c.tail}, dir);
  EXPECT_EQ(result.exit_code, c.exit_status) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Names(dir), before);
  for (const std::string& name : c.files)
    EXPECT_EQ(ReadIfThere(dir / name), stale);
  for (const std::string& name : c.links) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(ReadIfThere(top / "target"), "target's own\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, BrantoleScratchTest,
    ::testing::Values(
        ScratchCase{"UsersFile", {"BRANTOLE.$$$"}, {}, {}, "X.ZIP NOSUCH", 0},
        ScratchCase{"UsersFileFound", {"BRANTOLE.$$$"}, {}, {}, "X.ZIP README", 1},
        ScratchCase{"LowerCaseFile", {"brantole.$$$"}, {}, {}, "X.ZIP NOSUCH", 0},
        ScratchCase{"FirstTwoTaken",
                    {"BRANTOLE.$$$", "BRANTOL1.$$$"}, {}, {}, "X.ZIP NOSUCH", 0},
        ScratchCase{"Link", {}, {"BRANTOLE.$$$"}, {}, "X.ZIP README", 1},
        ScratchCase{"DanglingLink", {}, {"BRANTOL1.$$$"}, {"BRANTOLE.$$$"},
                    "X.ZIP README", 1},
        ScratchCase{"Folder", {}, {}, {"BRANTOLE.$$$"}, "X.ZIP NOSUCH", 0}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Runs side by side in one directory each have their own scratch file.
TEST(BrantoleRunTest, ParallelRunsInOneDirectoryEachGetTheirOwnAnswer) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "has.zip");
  WriteAll(dir / "hasnot.zip", "not an archive\n");
  std::string script = "cd '" + dir.path().string() + "' || exit 99\n";
  constexpr int kPairs = 40;
  for (int i = 0; i < kPairs; ++i) {
    script += "( '" + Program("brantole") + "' HAS.ZIP README; echo has $? ) "
              ">> results.has &\n";
    script += "( '" + Program("brantole") + "' HASNOT.ZIP README; "
              "echo hasnot $? ) >> results.hasnot &\n";
  }
  script += "wait\n";
  WriteAll(dir / "run.sh", script);
  Outcome ran = RunProgram({"/bin/sh", (dir / "run.sh").string()}, dir.path());
  ASSERT_EQ(ran.exit_code, 0);
  std::string has = ReadIfThere(dir / "results.has").value_or("");
  std::string has_not = ReadIfThere(dir / "results.hasnot").value_or("");
  std::string expected_has, expected_has_not;
  for (int i = 0; i < kPairs; ++i) {
    expected_has += "has 1\n";
    expected_has_not += "hasnot 0\n";
  }
  EXPECT_EQ(has, expected_has);
  EXPECT_EQ(has_not, expected_has_not);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"has.zip", "hasnot.zip", "results.has",
                                      "results.hasnot", "run.sh"}));
}

// A member's whole name is looked through, however long: ZIP names hold up
// to 65,535 bytes.
TEST(BrantoleRunTest, FindsTheTextAtTheEndOfAFourThousandCharacterName) {
  ScratchDirectory dir;
  ASSERT_EQ(RunProgram({"/usr/bin/env", "python3", "-c",
                        "import zipfile\n"
                        "with zipfile.ZipFile('long.zip', 'w') as z:\n"
                        "    z.writestr('x' * 4004 + 'NEEDLE', 'data')\n"},
                       dir.path(), {{"PATH", "/usr/bin:/bin"}})
                .exit_code,
            0);
  EXPECT_EQ(RunProgram({Program("brantole"), "long.zip NEEDLE"}, dir.path())
                .exit_code,
            1);
  EXPECT_EQ(RunProgram({Program("brantole"), "long.zip NEEDLX"}, dir.path())
                .exit_code,
            0);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"long.zip"});
}

// The name column runs to the end of the line, and the archive's path may
// be as long as the host allows.
TEST(BrantoleRunTest, FindsTextBeyondTwelveCharactersOfALongName) {
  ScratchDirectory dir;
  ASSERT_EQ(RunProgram({"/bin/sh", "-c",
                        "mkdir -p docs && echo x > "
                        "docs/annual-report-2019.pdf && zip -q -r long.zip "
                        "docs"},
                       dir.path())
                .exit_code,
            0);
  EXPECT_EQ(RunProgram({Program("brantole"), "long.zip", "2019"}, dir.path())
                .exit_code,
            1);
  EXPECT_EQ(RunProgram({Program("brantole"), "long.zip", "2020"}, dir.path())
                .exit_code,
            0);
}

TEST(BrantoleRunTest, AnArchiveWithAThreeHundredCharacterPathIsListed) {
  ScratchDirectory dir;
  std::filesystem::path deep = dir.path();
  std::string relative;
  while (relative.size() < 300) {
    std::string part = "directory-" + std::to_string(relative.size());
    relative += part + "/";
    deep /= part;
  }
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(SAMPLE_ARCHIVE, deep / "x.zip");
  relative += "x.zip";
  ASSERT_GT(relative.size(), 300u);
  Outcome result =
      RunProgram({Program("brantole"), relative, "README"}, dir.path());
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(result.output, "");
}

// A program planted in the current directory under the lister's name is
// never run: the interpreter looks in the suite's directory first.
class PlantedListerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlantedListerTest, IsNotRun) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  std::string planted = GetParam();
  // It would leave a mark and claim every member.
  WriteAll(dir / planted,
           "#!/bin/sh\ntouch PLANTED\nprintf '%61sNOSUCH\\r\\n' ''\n");
  std::filesystem::permissions(dir / planted,
                               std::filesystem::perms::owner_all);
  Outcome result =
      RunProgram({Program("brantole"), "X.ZIP NOSUCH"}, dir.path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "PLANTED"));
  Outcome found = RunProgram({Program("brantole"), "X.ZIP README"}, dir.path());
  EXPECT_EQ(found.exit_code, 1) << found.output;
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedListerTest,
                         ::testing::Values("pkunzip", "PKUNZIP.EXE",
                                           "PKUNZIP.COM", "PKUNZIP.BAT"));

}  // namespace
}  // namespace programs::testing

namespace programs::testing {
namespace {

// Started with standard handles closed, BRANTOLE still answers from the
// listing: the scratch file never takes the place of standard output.
class BrantoleClosedHandlesTest
    : public ::testing::TestWithParam<test_support::ClosedHandles> {};

TEST_P(BrantoleClosedHandlesTest, AnswersAsWithThemOpen) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "x.zip");
  for (const auto& [tail, exit_code] :
       {std::pair<std::string, int>{"x.zip README", 1}, {"x.zip NOSUCH", 0}}) {
    SCOPED_TRACE(tail);
    Outcome result = RunProgram(test_support::WithClosed(
        {.argv = {Program("brantole"), tail}, .directory = dir.path()},
        GetParam()));
    EXPECT_EQ(result.exit_code, exit_code);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.zip"});
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, BrantoleClosedHandlesTest,
                         ::testing::ValuesIn(test_support::kClosedHandles));

// A user quotes an archive whose name holds blanks; the shell hands it over
// as one argument, and the suite's interpreter gets its DOS name.
TEST(BrantoleQuotedTest, AnArchiveWithBlanksIsListedByItsDosName) {
  ScratchDirectory dir;
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "photos 2019.zip");
  Outcome found =
      RunProgram({Program("brantole"), "photos 2019.zip", "README"}, dir.path());
  EXPECT_EQ(found.exit_code, 1) << found.output << found.errors;
  Outcome missing =
      RunProgram({Program("brantole"), "photos 2019.zip", "NOSUCH"}, dir.path());
  EXPECT_EQ(missing.exit_code, 0) << missing.output << missing.errors;
  // A wanted text with blanks is one text too.
  Outcome text = RunProgram({Program("brantole"), "photos 2019.zip", "READ ME"},
                           dir.path());
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"photos 2019.zip"});
}

}  // namespace
}  // namespace programs::testing

namespace programs::testing {
namespace {

// An installation that lost its lister (bin/ copied without libexec/): a
// pkunzip planted in the current directory or on PATH, which would answer
// with a listing that holds the text, is never run.
TEST(BrantoleInstallTest, WithoutItsListerItFailsClosed) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::create_directory(dir / "work");
  std::filesystem::create_directory(dir / "path");
  for (const char* name : {"brantole", "cmdinterp"}) {
    std::filesystem::copy_file(test_support::SuiteBin() / name, dir / "bin" / name);
  }
  std::filesystem::copy_file(SAMPLE_ARCHIVE, dir / "work" / "x.zip");
  const std::string planted =
      "#!/bin/sh\n"
      "touch \"$(dirname \"$0\")/MARKER\"\n"
      "printf '%61sREADME\\r\\n' ''\n";
  for (const char* where : {"work", "path"}) {
    WriteAll(dir / where / "pkunzip", planted);
    std::filesystem::permissions(dir / where / "pkunzip",
                                 std::filesystem::perms::owner_all);
  }
  Outcome result = RunProgram({(dir / "bin" / "brantole").string(), "X.ZIP README"},
                             dir / "work", {{"PATH", (dir / "path").string()}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors,
            "BRANTOLE: the lister PKUNZIP is not installed with BRANTOLE; "
            "nothing was checked\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "work" / "MARKER"));
  EXPECT_FALSE(std::filesystem::exists(dir / "path" / "MARKER"));
  EXPECT_EQ(Names(dir / "work"), (std::vector<std::string>{"pkunzip", "x.zip"}));
}

}  // namespace
}  // namespace programs::testing
