// MALDREK as users run it when their jobs overlap, and the files it moves as
// the host keeps them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <map>
#include <set>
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

constexpr int kArchives = 300;
constexpr int kRounds = 20;

std::string ArchiveName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "A%03d.ZIP", i);
  return name;
}

// Two sweeps of different archives under the same names into one
// destination, at the same time: whichever copy lands first stays, the
// other archive stays in its source, and each sweep counts what it moved.
struct HostPaths {
  const char* label;
  std::map<std::string, std::string> environment;
  friend void PrintTo(const HostPaths& c, std::ostream* os) { *os << c.label; }
};

class MaldrekOverlapPathsTest : public ::testing::TestWithParam<HostPaths> {};

TEST_P(MaldrekOverlapPathsTest, TwoSweepsIntoOneDestinationLoseNothing) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ScratchDirectory dir;
    std::map<std::string, std::set<std::string>> contents;  // by name
    for (const char* source : {"s1", "s2"}) {
      fs::create_directory(dir / source);
      for (int i = 0; i < kArchives; ++i) {
        std::string name = ArchiveName(i);
        std::string bytes = std::string("PK ") + source + " " + name;
        WriteAll(dir / source / name, bytes);
        SetDate(dir / source / name, 1990, 1, 1);
        contents[name].insert(bytes);
      }
    }
    fs::create_directory(dir / "dst");
    auto sweep = [&](const std::string& source) {
      return RunProgram({Program("maldrek"), source + " 2015 dst"}, dir.path(),
                        GetParam().environment);
    };
    auto first = std::async(std::launch::async, sweep, "s1");
    auto second = std::async(std::launch::async, sweep, "s2");
    Outcome one = first.get();
    Outcome two = second.get();

    // Every content somewhere.
    std::map<std::string, std::multiset<std::string>> found;
    for (const char* where : {"s1", "s2", "dst"}) {
      for (const std::string& name : Names(dir / where)) {
        found[name].insert(ReadIfThere(dir / where / name).value_or(""));
      }
    }
    for (const auto& [name, bytes] : contents) {
      for (const std::string& b : bytes) {
        EXPECT_EQ(found[name].count(b), 1u) << name << " " << b;
      }
    }
    // Nothing in the destination that no sweep put there.
    std::vector<std::string> in_destination = Names(dir / "dst");
    EXPECT_EQ(in_destination.size(), static_cast<std::size_t>(kArchives));
    for (const std::string& name : in_destination) {
      EXPECT_EQ(
          contents[name].count(ReadIfThere(dir / "dst" / name).value_or("")),
          1u)
          << name;
    }
    EXPECT_EQ(one.exit_code,
              kArchives - static_cast<int>(Names(dir / "s1").size()))
        << one.output;
    EXPECT_EQ(two.exit_code,
              kArchives - static_cast<int>(Names(dir / "s2").size()))
        << two.output;
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MaldrekOverlapPathsTest,
    ::testing::Values(
        HostPaths{"FastPaths", {}},
        HostPaths{"WithoutFastPaths",
                  {{"DOSHOST_WITHOUT", "unnamed,noreplace,exchange,copyrange"}}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A read-only archive is copied but stays; the next run says so again and
// does not count it a second time.
TEST(MaldrekOverlapTest, AReadOnlyArchiveIsCountedOnce) {
  ScratchDirectory dir;
  fs::create_directory(dir / "old");
  fs::create_directory(dir / "keep");
  WriteAll(dir / "old" / "A.ZIP", "PK read-only");
  WriteAll(dir / "old" / "B.ZIP", "PK writable");
  fs::permissions(dir / "old" / "A.ZIP",
                  fs::perms::owner_read | fs::perms::group_read);
  SetDate(dir / "old" / "A.ZIP", 1990, 1, 1);
  SetDate(dir / "old" / "B.ZIP", 1990, 1, 1);
  const std::string kLine =
      "MALDREK: A.ZIP could not be deleted; it stays in the source\r\n";
  Outcome first = RunProgram({Program("maldrek"), "old 1995 keep"}, dir.path());
  EXPECT_EQ(first.exit_code, 2);
  EXPECT_EQ(first.output, kLine);
  Outcome second =
      RunProgram({Program("maldrek"), "old 1995 keep"}, dir.path());
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.output, kLine);
  EXPECT_EQ(Names(dir / "old"), (std::vector<std::string>{"A.ZIP"}));
  EXPECT_EQ(Names(dir / "keep"), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(ReadIfThere(dir / "keep" / "A.ZIP"), "PK read-only");
}

TEST(MaldrekOverlapTest, AnArchiveArrivesNoMoreOpenThanItWas) {
  ScratchDirectory dir;
  fs::create_directory(dir / "old");
  fs::create_directory(dir / "keep");
  WriteAll(dir / "old" / "private.zip", "PK private");
  WriteAll(dir / "old" / "target.zip", "PK behind a link");
  fs::permissions(dir / "old" / "private.zip", fs::perms::owner_read |
                                                   fs::perms::owner_write);
  fs::permissions(dir / "old" / "target.zip",
                  fs::perms::owner_read | fs::perms::owner_write);
  SetDate(dir / "old" / "private.zip", 1990, 1, 1);
  SetDate(dir / "old" / "target.zip", 2020, 1, 1);
  fs::create_directory(dir / "elsewhere");
  fs::rename(dir / "old" / "target.zip", dir / "elsewhere" / "target.zip");
  fs::create_symlink(dir / "elsewhere" / "target.zip", dir / "old" / "link.zip");
  SetDate(dir / "elsewhere" / "target.zip", 1990, 1, 1);
  Outcome result =
      RunProgram({Program("maldrek"), "old 1995 keep"}, dir.path());
  EXPECT_EQ(result.exit_code, 2) << result.output;
  for (const char* name : {"private.zip", "link.zip"}) {
    SCOPED_TRACE(name);
    fs::file_status status = fs::symlink_status(dir / "keep" / name);
    EXPECT_EQ(status.type(), fs::file_type::regular);
    EXPECT_EQ(status.permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(ReadIfThere(dir / "keep" / "link.zip"), "PK behind a link");
}

}  // namespace
}  // namespace programs::testing
