// MALDREK and BRANTOLE in host directories that hold what Linux allows and
// DOS does not: long names sharing a prefix, names that differ in case only,
// backslashes, device names, FIFOs. Each row is a tree before and after.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/suite_binaries.h"

namespace programs::testing {
namespace {

using test_support::Names;
using test_support::Outcome;
using test_support::Program;
using test_support::ReadIfThere;
using test_support::RunProgram;
using test_support::ScratchDirectory;
using test_support::SetDate;
using test_support::WriteAll;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr char kDirectory[] = "<dir>";
constexpr char kFifo[] = "<fifo>";

// A file's bytes, kDirectory or kFifo, by its path below the scratch
// directory.
using Tree = std::map<std::string, std::string>;

struct Dated {
  std::string path;
  int year;
};

void Lay(const fs::path& root, const Tree& tree, const std::vector<Dated>& dates) {
  for (const auto& [path, what] : tree) {
    fs::path at = root / path;
    fs::create_directories(at.parent_path());
    if (what == kDirectory) {
      fs::create_directories(at);
    } else if (what == kFifo) {
      ASSERT_EQ(mkfifo(at.c_str(), 0644), 0) << path;
    } else {
      WriteAll(at, what);
    }
  }
  for (const Dated& d : dates) SetDate(root / d.path, d.year, 6, 1);
}

Tree Read(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string path = fs::relative(it->path(), root).string();
    fs::file_status st = it->symlink_status();
    if (fs::is_directory(st)) {
      // Only directories that hold nothing show; the others show by what
      // they hold.
      if (fs::is_empty(it->path())) tree[path] = kDirectory;
    } else if (fs::is_fifo(st)) {
      tree[path] = kFifo;
    } else {
      tree[path] = ReadIfThere(it->path()).value_or("?");
    }
  }
  return tree;
}

struct Row {
  const char* label;
  Tree before;
  std::vector<Dated> dates;  // every other file is dated 1990
  std::string source = "src";
  std::string year = "1995";
  std::string destination = "dst";
  int exit_status;
  std::string output;  // a text the output holds; "" for none at all
  Tree after;
  friend void PrintTo(const Row& r, std::ostream* os) { *os << r.label; }
};

class MaldrekInHostDirectories : public ::testing::TestWithParam<Row> {};

TEST_P(MaldrekInHostDirectories, MovesEachArchiveToItsOwnName) {
  const Row& row = GetParam();
  setenv("TZ", "UTC", 1);
  tzset();
  ScratchDirectory scratch;
  Lay(scratch.path(), row.before, {});
  for (const auto& [path, what] : row.before) {
    if (what != kDirectory && what != kFifo) SetDate(scratch / path, 1990, 6, 1);
  }
  Lay(scratch.path(), {}, row.dates);
  std::string tail = (scratch / row.source).string() + " " + row.year + " " +
                     (scratch / row.destination).string();
  Outcome result = RunProgram({Program("maldrek"), tail}, scratch.path());
  EXPECT_EQ(result.exit_code, row.exit_status) << result.output;
  if (row.output.empty()) {
    EXPECT_EQ(result.output, "");
  } else {
    EXPECT_THAT(result.output, HasSubstr(row.output));
  }
  EXPECT_EQ(Read(scratch.path()), row.after);
  // A second run finds nothing more to do and says nothing false.
  if (row.exit_status > 0 && row.output.empty()) {
    Outcome again = RunProgram({Program("maldrek"), tail}, scratch.path());
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(Read(scratch.path()), row.after);
  }
}

Tree Numbered(const std::string& directory, int count) {
  Tree tree;
  for (int i = 1; i <= count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "photos-from-trip-%05d.zip", i);
    tree[directory + "/" + name] = name;
  }
  return tree;
}

Tree With(Tree tree, const Tree& more) {
  tree.insert(more.begin(), more.end());
  return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MaldrekInHostDirectories,
    ::testing::Values(
        Row{"BackslashesAreBytesOfTheName",
            {{"src/..\\..\\x\\data.zip", "new"},
             {"src/..\\victim.zip", "mine"},
             {"x/data.zip", "theirs"},
             {"box/victim.zip", "theirs"},
             {"box/dst", kDirectory}},
            {}, "src", "1995", "box/dst", 2, "",
            {{"box/dst/..\\..\\x\\data.zip", "new"},
             {"box/dst/..\\victim.zip", "mine"},
             {"x/data.zip", "theirs"},
             {"box/victim.zip", "theirs"},
             {"src", kDirectory}}},
        Row{"ACaseVariantInTheDestinationIsAnotherFile",
            {{"src/Photo-Trip.zip", "mine"}, {"dst/photo-trip.zip", "theirs"}},
            {}, "src", "1995", "dst", 1, "",
            {{"dst/Photo-Trip.zip", "mine"},
             {"dst/photo-trip.zip", "theirs"},
             {"src", kDirectory}}},
        Row{"AShortNameInAnotherCaseIsAnotherFileToo",
            {{"src/a.zip", "mine"}, {"dst/A.zip", "theirs"}},
            {}, "src", "1995", "dst", 1, "",
            {{"dst/a.zip", "mine"},
             {"dst/A.zip", "theirs"},
             {"src", kDirectory}}},
        Row{"TwoCaseVariantsInTheSourceAreTwoArchives",
            {{"src/Photo-Trip.zip", "one"},
             {"src/photo-trip.zip", "two"},
             {"dst", kDirectory}},
            {}, "src", "1995", "dst", 2, "",
            {{"dst/Photo-Trip.zip", "one"},
             {"dst/photo-trip.zip", "two"},
             {"src", kDirectory}}},
        Row{"EachCaseVariantByItsOwnDate",
            {{"src/A.zip", "old"}, {"src/a.zip", "new"}, {"dst", kDirectory}},
            {{"src/a.zip", 2026}}, "src", "2015", "dst", 1, "",
            {{"src/a.zip", "new"}, {"dst/A.zip", "old"}}},
        Row{"AnUpperCaseSpellingKeepsItsName",
            {{"src/A.ZIP", "upper"}, {"src/a.zip", "lower"},
             {"dst", kDirectory}},
            {{"src/a.zip", 2026}}, "src", "2015", "dst", 1, "",
            {{"src/a.zip", "lower"}, {"dst/A.ZIP", "upper"}}},
        Row{"AnAmbiguousDestinationIsRefused",
            {{"src/a.zip", "a"},
             {"dst/Archive", kDirectory},
             {"dst/archive", kDirectory}},
            {}, "src", "1995", "dst/Archive", 0,
            "the destination is not an existing directory",
            {{"src/a.zip", "a"},
             {"dst/Archive", kDirectory},
             {"dst/archive", kDirectory}}},
        Row{"AnUnambiguousLongDestinationIsFoundInAnyCase",
            {{"src/a.zip", "a"}, {"dst/Old-Archives", kDirectory}},
            {}, "src", "1995", "dst/old-archives", 1, "",
            {{"dst/Old-Archives/a.zip", "a"}, {"src", kDirectory}}},
        Row{"DeviceNamesOfTheHostAreFiles",
            {{"src/aux.zip", "1"},
             {"src/con.zip", "2"},
             {"src/prn.zip", "3"},
             {"src/nul.zip", "4"},
             {"src/z.zip", "5"},
             {"dst", kDirectory}},
            {}, "src", "1995", "dst", 5, "",
            {{"dst/aux.zip", "1"},
             {"dst/con.zip", "2"},
             {"dst/prn.zip", "3"},
             {"dst/nul.zip", "4"},
             {"dst/z.zip", "5"},
             {"src", kDirectory}}},
        Row{"AFifoIsNeitherOpenedNorMoved",
            {{"src/f.zip", kFifo}, {"src/g.zip", "g"}, {"dst", kDirectory}},
            {}, "src", "1995", "dst", 1, "",
            {{"src/f.zip", kFifo}, {"dst/g.zip", "g"}}},
        Row{"LongNamesSharingAPrefixAreAllMoved",
            With(Numbered("src", 3000), {{"dst", kDirectory}}),
            {}, "src", "1995", "dst", 3000 % 256, "",
            With(Numbered("dst", 3000), {{"src", kDirectory}})}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A source directory so deep that its pattern is longer than a host path
// may be: the pattern is not cut to one that fits, nothing is moved.
TEST(MaldrekInHostDirectories, APatternTooLongForTheHostMovesNothing) {
  ScratchDirectory scratch;
  std::string deep = scratch.path().string();
  // Components of 200 characters up to 4,090 characters in all.
  while (deep.size() + 201 < 4090) deep += "/" + std::string(200, 'd');
  deep += "/" + std::string(4090 - deep.size() - 1, 'e');
  ASSERT_EQ(deep.size(), 4090u);
  fs::create_directories(deep);
  fs::create_directories(scratch / "dst");
  // Their own paths are too long for the host too: they are made below the
  // directory's handle.
  int at = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  for (const char* name : {"DATA.Z", "NOTES", "A.ZIP"}) {
    int fd = openat(at, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, name, 1), 1);
    timespec old[2] = {{631152000, 0}, {631152000, 0}};  // 1990-01-01
    futimens(fd, old);
    close(fd);
  }
  close(at);
  Outcome result = RunProgram(
      {Program("maldrek"), deep + " 1995 " + (scratch / "dst").string()},
      scratch.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Names(deep), (std::vector<std::string>{"A.ZIP", "DATA.Z", "NOTES"}));
  EXPECT_TRUE(Names(scratch / "dst").empty());
}

TEST(BrantoleInHostDirectories, AFifoArchiveNeitherHangsNorLeavesTheScratchFile) {
  ScratchDirectory scratch;
  ASSERT_EQ(mkfifo((scratch / "f.zip").c_str(), 0644), 0);
  Outcome result = RunProgram({Program("brantole"), "f.zip X"}, scratch.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{"f.zip"}));
}

}  // namespace
}  // namespace programs::testing
