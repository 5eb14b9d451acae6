// MALDREK as users run it when their jobs overlap, and the files it moves as
// the host keeps them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <future>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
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

// Two sweeps of one source into two destinations at once: each archive is
// taken by one of them and ends in that one's destination alone.
TEST(MaldrekOverlapTest, TwoSweepsOfOneSourceMoveEachArchiveOnce) {
  constexpr int kShared = 200;  // both counts stay below 256
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ScratchDirectory dir;
    fs::create_directory(dir / "s");
    fs::create_directory(dir / "d1");
    fs::create_directory(dir / "d2");
    for (int i = 0; i < kShared; ++i) {
      WriteAll(dir / "s" / ArchiveName(i), "PK " + ArchiveName(i));
      SetDate(dir / "s" / ArchiveName(i), 1990, 1, 1);
    }
    auto sweep = [&](const std::string& destination) {
      return RunProgram({Program("maldrek"), "s 2010 " + destination},
                        dir.path());
    };
    auto first = std::async(std::launch::async, sweep, "d1");
    auto second = std::async(std::launch::async, sweep, "d2");
    Outcome one = first.get();
    Outcome two = second.get();
    std::vector<std::string> d1 = Names(dir / "d1");
    std::vector<std::string> d2 = Names(dir / "d2");
    EXPECT_TRUE(Names(dir / "s").empty()) << one.output << two.output;
    for (int i = 0; i < kShared; ++i) {
      std::string name = ArchiveName(i);
      bool in1 = std::find(d1.begin(), d1.end(), name) != d1.end();
      bool in2 = std::find(d2.begin(), d2.end(), name) != d2.end();
      EXPECT_NE(in1, in2) << name << (in1 ? " is in both" : " is in neither");
      std::optional<std::string> bytes =
          ReadIfThere(dir / (in1 ? "d1" : "d2") / name);
      EXPECT_EQ(bytes, "PK " + name);
    }
    EXPECT_EQ(one.exit_code, static_cast<int>(d1.size())) << one.output;
    EXPECT_EQ(two.exit_code, static_cast<int>(d2.size())) << two.output;
    if (HasFailure()) break;
  }
}

// A download still growing in the source: a writer appends 100 KB every
// 10 ms, and keeps the file's old date, as a download of an old archive may. While it keeps the file open, no sweep touches the archive; the
// first sweep after it has done moves it whole. A writer that opens the file
// anew for each piece may see a sweep move what stands between two pieces,
// and then write the rest into a new file; but no sweep leaves a piece of
// the archive in the destination beside the whole of it, where every later
// sweep would refuse it.
struct Writer {
  const char* label;
  const char* script;  // $1: the file, $2: the pieces
  bool keeps_open;
  // What the file holds before the first piece: large enough that a copy
  // takes longer than a piece, or small enough that a sweep fits into a
  // pause.
  std::size_t start_size = 20 << 20;
  friend void PrintTo(const Writer& w, std::ostream* os) { *os << w.label; }
};

class MaldrekGrowingArchiveTest : public ::testing::TestWithParam<Writer> {};

TEST_P(MaldrekGrowingArchiveTest, IsNeverLeftInPieces) {
  constexpr int kPieces = 30;
  constexpr std::uintmax_t kPiece = 102400;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ScratchDirectory dir;
    fs::create_directory(dir / "s");
    fs::create_directory(dir / "d");
    fs::path archive = dir / "s" / "GROWING.ZIP";
    fs::path moved = dir / "d" / "GROWING.ZIP";
    // Large enough that a copy takes longer than a piece.
    const std::string start = "PK" + std::string(GetParam().start_size, 'z');
    WriteAll(archive, start);
    SetDate(archive, 1990, 1, 1);
    std::string command = std::string("sh -c '") + GetParam().script +
                          "' writer '" + archive.string() + "' " +
                          std::to_string(kPieces);
    auto writer = std::async(std::launch::async,
                             [&] { return std::system(command.c_str()); });
    // The sweeps start once the writer is at work.
    while (fs::file_size(archive) == start.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto writing = [&] {
      return writer.wait_for(std::chrono::milliseconds(0)) !=
             std::future_status::ready;
    };
    while (writing()) {
      Outcome during = RunProgram({Program("maldrek"), "s 2010 d"}, dir.path());
      if (GetParam().keeps_open && writing()) {
        EXPECT_TRUE(fs::exists(archive)) << during.output;
        EXPECT_EQ(during.exit_code, 0) << during.output;
        EXPECT_TRUE(Names(dir / "d").empty()) << during.output;
      }
      // A piece under the archive's name beside the whole of it.
      std::optional<std::string> in_d = ReadIfThere(moved);
      std::optional<std::string> in_s = ReadIfThere(archive);
      if (in_d && in_s) {
        EXPECT_NE(in_s->compare(0, in_d->size(), *in_d), 0)
            << "a piece of the archive stands in the destination: "
            << during.output;
      }
      if (HasFailure()) break;
    }
    EXPECT_EQ(writer.get(), 0);
    // The last sweep while it ran may have come after its last piece.
    bool left = fs::exists(archive);
    if (left) SetDate(archive, 1990, 1, 1);
    Outcome after = RunProgram({Program("maldrek"), "s 2010 d"}, dir.path());
    std::uintmax_t total = start.size() + kPieces * kPiece;
    if (GetParam().keeps_open) {
      EXPECT_EQ(after.exit_code, left ? 1 : 0) << after.output;
      EXPECT_TRUE(Names(dir / "s").empty()) << after.output;
      ASSERT_TRUE(fs::exists(moved));
      EXPECT_EQ(fs::file_size(moved), total);
    } else {
      // Whatever the sweeps did meanwhile, the destination holds no piece of
      // what the source holds, so the first sweep after the writer has done
      // has nothing to refuse: the archive ends whole in one place, or its
      // first part in the destination and the rest, written after that part
      // was moved, in the source.
      std::optional<std::string> in_d = ReadIfThere(moved);
      std::optional<std::string> in_s = ReadIfThere(archive);
      ASSERT_TRUE(in_d || in_s);
      EXPECT_EQ((in_d ? *in_d : *in_s).substr(0, 2), "PK");
      if (in_d && in_s) {
        EXPECT_NE(in_s->substr(0, 2), "PK") << after.output;
      }
    }
    EXPECT_EQ(Names(dir / "d").size(), fs::exists(moved) ? 1u : 0u);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, MaldrekGrowingArchiveTest,
    ::testing::Values(
        Writer{"KeepsTheFileOpen",
               "exec 3>>\"$1\"; i=0; while [ $i -lt $2 ]; do "
               "head -c 102400 /dev/zero >&3; touch -d 1990-01-01 \"$1\"; "
               "sleep 0.01; i=$((i+1)); done",
               true},
        // Idle long enough between pieces for a whole sweep to run.
        Writer{"KeepsTheFileOpenWithPauses",
               "exec 3>>\"$1\"; i=0; while [ $i -lt $2 ]; do "
               "head -c 102400 /dev/zero >&3; touch -d 1990-01-01 \"$1\"; "
               "sleep 0.08; i=$((i+1)); done",
               true, 0},
        Writer{"OpensItForEachPiece",
               "i=0; while [ $i -lt $2 ]; do "
               "head -c 102400 /dev/zero >>\"$1\"; touch -d 1990-01-01 \"$1\"; "
               "sleep 0.01; i=$((i+1)); done",
               false}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A read-only archive is copied but stays; the next run says so again and
// does not count it a second time.
TEST(MaldrekOverlapTest, AReadOnlyArchiveIsNeverCounted) {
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
      "MALDREK: A.ZIP is read-only and cannot leave the source; it is not "
      "copied\r\n";
  Outcome first = RunProgram({Program("maldrek"), "old 1995 keep"}, dir.path());
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_EQ(first.output, kLine);
  Outcome second =
      RunProgram({Program("maldrek"), "old 1995 keep"}, dir.path());
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.output, kLine);
  EXPECT_EQ(Names(dir / "old"), (std::vector<std::string>{"A.ZIP"}));
  EXPECT_EQ(Names(dir / "keep"), (std::vector<std::string>{"B.ZIP"}));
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
