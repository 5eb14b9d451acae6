// SORVELIN as a built program: the exact bytes of SORVELIN.BAT and the exit
// code for each kind of path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/call_site.h"
#include "tests/support/run_program.h"
#include "tests/sorvelin/sorvelin_cases.h"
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

using Case = SorvelinCase;

class SorvelinTest : public ::testing::TestWithParam<Case> {};

TEST_P(SorvelinTest, WritesTheBatchFile) {
  const Case& c = GetParam();
  ScratchDirectory dir;
  std::vector<std::string> argv{Program("sorvelin")};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  Outcome result = RunProgram(argv, dir.path());
  EXPECT_EQ(result.exit_code, c.exit_status);
  EXPECT_EQ(ReadIfThere(dir / "SORVELIN.BAT"), SorvelinBatch(c.name));
  if (c.says_why) {
    EXPECT_THAT(result.output, HasSubstr("SORVELIN:"));
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1);
  } else {
    EXPECT_EQ(result.output, "");
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"SORVELIN.BAT"});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SorvelinTest,
    ::testing::ValuesIn(SorvelinCases()),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A host takes "/" as a separator too, and names as long as its own.
TEST(SorvelinFileTest, TheUsageTextSaysWhatHoldsOnTheHost) {
  ScratchDirectory dir;
  Outcome result = RunProgram({Program("sorvelin"), "--help"}, dir.path());
  EXPECT_THAT(result.output, HasSubstr("(after its last \"\\\", \":\" or \"/\")"));
  EXPECT_THAT(result.output, HasSubstr("a name of up to 255\r\n"));
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(SorvelinFileTest, ReplacesALongerBatchFileEntirely) {
  ScratchDirectory dir;
  WriteAll(dir / "SORVELIN.BAT", std::string(500, 'x'));
  Outcome result = RunProgram({Program("sorvelin"), "X"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(ReadIfThere(dir / "SORVELIN.BAT"), SorvelinBatch("X"));
  EXPECT_EQ(ReadIfThere(dir / "SORVELIN.BAT")->size(), 27u);
}

TEST(SorvelinFileTest, FindsAnExistingBatchFileInLowerCase) {
  ScratchDirectory dir;
  WriteAll(dir / "sorvelin.bat", "old");
  RunProgram({Program("sorvelin"), "X"}, dir.path());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"sorvelin.bat"});
  EXPECT_EQ(ReadIfThere(dir / "sorvelin.bat"), SorvelinBatch("X"));
}

TEST(SorvelinFileTest, AReadOnlyBatchFileGivesTheFatalReport) {
  ScratchDirectory dir;
  WriteAll(dir / "SORVELIN.BAT", "keep");
  std::filesystem::permissions(dir / "SORVELIN.BAT",
                               std::filesystem::perms::owner_read);
  Outcome result = RunProgram({Program("sorvelin"), "X"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output,
            "\r\nPath/File access error in module SORVELIN at address " +
                CallSiteAddress("1000", "sorvelin/sorvelin.cc",
                                "OpenTextFile(", "\"SORVELIN.BAT\"") +
                "\r\n");
  EXPECT_EQ(ReadIfThere(dir / "SORVELIN.BAT"), "keep");
}

// A link is refused as a read-only file is: its target, wherever it points,
// keeps its bytes, and so does the link.
TEST(SorvelinFileTest, ABatchFileThatIsALinkIsNeverWrittenThrough) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    ScratchDirectory top;
    std::filesystem::create_directory(top / "work");
    if (!dangling) WriteAll(top / "target", "keep");
    std::filesystem::create_symlink("../target", top / "work" / "SORVELIN.BAT");
    Outcome result = RunProgram({Program("sorvelin"), "X"}, top / "work");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.output,
                ::testing::MatchesRegex("\r\nPath/File access error in module "
                                        "SORVELIN at address "
                                        "[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
    EXPECT_TRUE(std::filesystem::is_symlink(top / "work" / "SORVELIN.BAT"));
    if (dangling) {
      EXPECT_FALSE(std::filesystem::exists(top / "target"));
    } else {
      EXPECT_EQ(ReadIfThere(top / "target"), "keep");
    }
  }
}

// In a directory removed while it was current, SORVELIN.BAT can be made
// nowhere: the fatal report says so, and nothing is written to the root or
// anywhere else.
TEST(SorvelinRunTest, InARemovedDirectoryWritesNothingAnywhere) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "gone");
  std::filesystem::file_time_type root_before =
      std::filesystem::last_write_time("/");
  bool root_had = std::filesystem::exists("/SORVELIN.BAT");
  Outcome result =
      RunProgram({"/bin/sh", "-c",
                  "cd gone && rmdir ../gone && exec " +
                      test_support::Quoted(Program("sorvelin")) + " x.txt"},
                 dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("Path not found in module SORVELIN"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(std::filesystem::exists("/SORVELIN.BAT"), root_had);
  EXPECT_EQ(std::filesystem::last_write_time("/"), root_before);
  EXPECT_TRUE(Names(dir.path()).empty());
}

}  // namespace
}  // namespace programs::testing
