// The built cmdinterp run on the host in a scratch directory, as the tool
// frame runs it: one argument "/C command".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/outcome.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
using test_support::Quoted;
using test_support::ReadAll;
using test_support::WriteAll;

using test_support::Outcome;

class Workspace {
 public:
  Workspace() { fs::create_directory(work()); }

  // Where the interpreter runs; its own output and exit code are kept
  // beside it, out of its way.
  fs::path work() const { return root_ / "work"; }

  void Put(const std::string& relative, const std::string& bytes) {
    fs::path file = work() / relative;
    fs::create_directories(file.parent_path());
    WriteAll(file, bytes);
  }
  void PutScript(const std::string& relative, const std::string& body) {
    Put(relative, "#!/bin/sh\n" + body);
    fs::permissions(work() / relative, fs::perms::owner_all,
                    fs::perm_options::add);
  }
  std::optional<std::string> Get(const std::string& relative) const {
    if (!fs::is_regular_file(work() / relative)) return std::nullopt;
    return ReadAll(work() / relative);
  }

  Outcome Interpret(const std::string& argument,
                    const std::optional<std::string>& input = std::nullopt) {
    std::string command = "cd " + Quoted(work().string()) +
                          " && PATH=" + Quoted((work() / "bin").string()) +
                          ":\"$PATH\" " + Quoted(CMDINTERP_PATH) + " " +
                          Quoted(argument) + " >" +
                          Quoted((root_ / "stdout").string());
    if (input) {
      WriteAll(root_ / "stdin", *input);
      command += " <" + Quoted((root_ / "stdin").string());
    } else {
      command += " </dev/null";
    }
    command += "; echo $? >" + Quoted((root_ / "rc").string());
    Outcome run;
    if (std::system(command.c_str()) != 0) return run;
    run.exit_code = std::stoi(ReadAll(root_ / "rc"));
    run.output = ReadAll(root_ / "stdout");
    return run;
  }

 private:
  test_support::ScratchDirectory root_{"cmdinterp-test"};
};

using Files = std::vector<std::pair<std::string, std::string>>;
using Expected =
    std::vector<std::pair<std::string, std::optional<std::string>>>;

struct HostCase {
  std::string name;
  Files before;
  std::string argument;
  std::optional<std::string> input;
  std::string output;
  int exit_code;
  Expected after;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<HostCase>& info) {
  return info.param.name;
}

class CmdinterpOnHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(CmdinterpOnHostTest, Runs) {
  const HostCase& c = GetParam();
  Workspace scratch;
  fs::create_directory(scratch.work() / "sub");
  // A program in the current directory, and one reached through PATH; each
  // shows the words it was given, as a Linux program gets them.
  scratch.PutScript("lister",
                    "printf lister; for a; do printf ' [%s]' \"$a\"; done; "
                    "echo\n");
  scratch.PutScript("bin/onpath",
                    "printf onpath; for a; do printf ' [%s]' \"$a\"; done; "
                    "echo\n");
  for (const auto& [path, bytes] : c.before) scratch.Put(path, bytes);

  Outcome run = scratch.Interpret(c.argument, c.input);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.output, c.output);
  for (const auto& [path, bytes] : c.after) {
    EXPECT_EQ(scratch.Get(path), bytes) << path;
  }
}

const std::string kCopied1 = "        1 file(s) copied\r\n";

INSTANTIATE_TEST_SUITE_P(
    Copy, CmdinterpOnHostTest,
    ::testing::Values(
        HostCase{"IntoDirectorySilenced",
                 {{"a.zip", "archive"}},
                 "/C copy a.zip sub >NUL",
                 {},
                 "",
                 0,
                 {{"sub/a.zip", "archive"}, {"a.zip", "archive"}}},
        // The words are in capitals, the host names in lower case; the copy
        // keeps the host's spelling.
        HostCase{"UpperCaseWordsFindLowerCaseNames",
                 {{"a.zip", "archive"}},
                 "/C COPY A.ZIP SUB",
                 {},
                 kCopied1,
                 0,
                 {{"sub/a.zip", "archive"}, {"sub/A.ZIP", std::nullopt}}},
        HostCase{"LongNameKeptByName",
                 {{"photos-2019.zip", "pictures"}},
                 "/C copy photos-2019.zip sub",
                 {},
                 kCopied1,
                 0,
                 {{"sub/photos-2019.zip", "pictures"}}},
        // The search lists the long name under its short one.
        HostCase{
            "LongNameKeptThroughWildcard",
            {{"photos-2019.zip", "pictures"}, {"b.txt", "text"}},
            "/C copy *.ZIP SUB",
            {},
            "P~AO7AJ2.ZIP\r\n" + kCopied1,
            0,
            {{"sub/photos-2019.zip", "pictures"}, {"sub/b.txt", std::nullopt}}},
        HostCase{"OverAnExistingFile",
                 {{"a.zip", "new"}, {"sub/a.zip", "old"}},
                 "/C copy A.ZIP sub\\A.ZIP /Y",
                 {},
                 kCopied1,
                 0,
                 {{"sub/a.zip", "new"}}},
        HostCase{"OntoItself",
                 {{"a.zip", "archive"}},
                 "/C copy a.zip A.ZIP",
                 {},
                 "File cannot be copied onto itself\r\n        0 file(s) "
                 "copied\r\n",
                 1,
                 {{"a.zip", "archive"}}},
        HostCase{"MissingSource",
                 {},
                 "/C copy none.zip sub",
                 {},
                 "File not found - NONE.ZIP\r\n        0 file(s) copied\r\n",
                 1,
                 {}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Programs, CmdinterpOnHostTest,
    ::testing::Values(HostCase{"CapturedIntoAFile",
                               {},
                               "/C LISTER -V X.ZIP > OUT.TXT",
                               {},
                               "",
                               0,
                               {{"OUT.TXT", "lister [-V] [X.ZIP]\n"}}},
                      HostCase{"AppendedToAFile",
                               {{"log.txt", "before\n"}},
                               "/C lister one >> LOG.TXT",
                               {},
                               "",
                               0,
                               {{"log.txt", "before\nlister [one]\n"}}},
                      HostCase{"FoundThroughPath",
                               {},
                               "/C onpath a  b",
                               {},
                               "onpath [a] [b]\n",
                               0,
                               {}},
                      HostCase{
                          "CommandsFromStandardInput",
                          {},
                          "",
                          "lister first\r\nrem lister second\nonpath third\n",
                          "lister [first]\nonpath [third]\n",
                          0,
                          {}},
                      HostCase{"Unknown",
                               {},
                               "/C nosuchprogram x",
                               {},
                               "Bad command or file name\r\n",
                               1,
                               {}},
                      HostCase{"IntoMissingDirectory",
                               {},
                               "/C lister > nodir/out.txt",
                               {},
                               "File creation error\r\n",
                               1,
                               {}}),
    CaseName);

// The host's command lines are its own length, not what DOS's count byte
// holds.
const std::string kLongWord(40000, 'w');
INSTANTIATE_TEST_SUITE_P(
    LongTails, CmdinterpOnHostTest,
    ::testing::Values(HostCase{"PastTheCountByte",
                               {},
                               "/C lister " + std::string(300, 'p'),
                               {},
                               "lister [" + std::string(300, 'p') + "]\n",
                               0,
                               {}},
                      HostCase{"FortyThousandCharacters",
                               {},
                               "/C lister " + kLongWord + " > OUT.TXT",
                               {},
                               "",
                               0,
                               {{"OUT.TXT", "lister [" + kLongWord + "]\n"}}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Delete, CmdinterpOnHostTest,
    ::testing::Values(
        HostCase{"OneFileByUpperCaseName",
                 {{"a.zip", "x"}, {"b.zip", "y"}},
                 "/C del A.ZIP >NUL",
                 {},
                 "",
                 0,
                 {{"a.zip", std::nullopt}, {"b.zip", "y"}}},
        HostCase{"Wildcard",
                 {{"a.zip", "x"}, {"photos-2019.zip", "y"}, {"c.txt", "z"}},
                 "/C del *.ZIP",
                 {},
                 "",
                 0,
                 {{"a.zip", std::nullopt},
                  {"photos-2019.zip", std::nullopt},
                  {"c.txt", "z"}}},
        HostCase{"EverythingAnsweredYes",
                 {{"sub/a.zip", "x"}, {"sub/c.txt", "z"}},
                 "/C del sub\\*.*",
                 "y\n",
                 "Are you sure (Y/N)?\r\n",
                 0,
                 {{"sub/a.zip", std::nullopt}, {"sub/c.txt", std::nullopt}}},
        HostCase{"NoMatch",
                 {{"c.txt", "z"}},
                 "/C del *.zip",
                 {},
                 "File not found\r\n",
                 1,
                 {{"c.txt", "z"}}}),
    CaseName);

TEST(CmdinterpOnHost, CopyKeepsTheModificationTime) {
  Workspace scratch;
  fs::create_directory(scratch.work() / "sub");
  scratch.Put("a.zip", "archive");
  using namespace std::chrono;
  auto stamp = file_clock::from_sys(sys_days{year{1993} / 5 / 1} + hours{12} +
                                    minutes{34} + seconds{56});
  fs::last_write_time(scratch.work() / "a.zip", stamp);

  Outcome run = scratch.Interpret("/C copy a.zip sub >NUL");
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(fs::last_write_time(scratch.work() / "sub" / "a.zip"), stamp);
}

TEST(CmdinterpOnHost, CopyLeavesNoTemporaryFileBehind) {
  Workspace scratch;
  fs::create_directory(scratch.work() / "sub");
  scratch.Put("a.zip", "new");
  scratch.Put("sub/a.zip", "old");
  scratch.Put("b.zip", "other");

  Outcome run = scratch.Interpret("/C copy /Y *.zip sub");
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "A.ZIP\r\nB.ZIP\r\n        2 file(s) copied\r\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.work() / "sub")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.zip", "b.zip"}));
}

// DELTREE deletes a link and never what it leads to: neither the files
// of a directory outside the tree nor the attributes of a file there.
TEST(CmdinterpOnHost, DeltreeDeletesALinkAndLeavesWhatItLeadsTo) {
  Workspace scratch;
  scratch.Put("outside/keep.txt", "keep");
  scratch.Put("outside/locked.txt", "locked");
  fs::permissions(scratch.work() / "outside" / "locked.txt",
                  fs::perms::owner_read);
  scratch.Put("tree/own.txt", "own");
  fs::create_directory_symlink("../outside", scratch.work() / "tree" / "dir");
  fs::create_symlink("../outside/locked.txt",
                     scratch.work() / "tree" / "file.txt");

  Outcome run = scratch.Interpret("/C DELTREE /Y TREE");
  EXPECT_EQ(run.output, "Deleting TREE...\r\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.work() / "tree")));
  EXPECT_EQ(scratch.Get("outside/keep.txt"), "keep");
  EXPECT_EQ(scratch.Get("outside/locked.txt"), "locked");
  EXPECT_EQ(fs::status(scratch.work() / "outside" / "locked.txt").permissions(),
            fs::perms::owner_read);
}

}  // namespace
