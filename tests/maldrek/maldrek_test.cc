// MALDREK as a built program: the sweep, its exit code, the faulty command
// lines, and the rules that keep every archive whole somewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/maldrek/maldrek_cases.h"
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

using ::testing::HasSubstr;


struct Archive {
  std::string name;
  int year;
};

// A source directory (OLD unless named otherwise) and a destination KEEP
// in a scratch directory.
class Sweep {
 public:
  explicit Sweep(const std::vector<Archive>& archives,
                 std::string source = "old")
      : source_(std::move(source)) {
    std::filesystem::create_directory(dir_ / source_);
    std::filesystem::create_directory(dir_ / "keep");
    for (const Archive& a : archives) {
      std::string bytes = "PK archive " + a.name + std::string(100, '.');
      WriteAll(dir_ / source_ / a.name, bytes);
      SetDate(dir_ / source_ / a.name, a.year, 6, 1);
      originals_[a.name] = bytes;
    }
  }
  std::string Path(const std::string& relative) const {
    return (dir_ / relative).string();
  }
  Outcome Run(const std::string& tail) const {
    return RunProgram({Program("maldrek"), tail}, dir_.path());
  }
  std::vector<std::string> Old() const { return Names(dir_ / source_); }
  std::vector<std::string> Keep() const { return Names(dir_ / "keep"); }
  // Every archive whole in the source, the destination, or both.
  void ExpectNothingLost() const {
    for (const auto& [name, bytes] : originals_) {
      bool in_old = ReadIfThere(dir_ / source_ / name) == bytes;
      bool in_keep = ReadIfThere(dir_ / "keep" / name) == bytes;
      EXPECT_TRUE(in_old || in_keep) << name << " is lost";
    }
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  ScratchDirectory dir_;
  std::string source_;
  std::map<std::string, std::string> originals_;
};

using Names_ = std::vector<std::string>;

TEST(MaldrekTest, MovesTheArchivesDatedBeforeTheYear) {
  Sweep sweep({{"A.ZIP", 1993}, {"B.ZIP", 1995}, {"C.TXT", 1990}});
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + sweep.Path("keep"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(sweep.Old(), (Names_{"B.ZIP", "C.TXT"}));
  EXPECT_EQ(sweep.Keep(), (Names_{"A.ZIP"}));
  sweep.ExpectNothingLost();
}

// The trap's line stays as batch files know it; the cause and COMSPEC's
// value go to standard error before it.
TEST(MaldrekTest, AnInterpreterThatCannotStartIsNamedOnStandardError) {
  Sweep sweep({{"A.ZIP", 1993}});
  std::string comspec = sweep.Path("nothing");
  Outcome result =
      RunProgram({Program("maldrek"),
                  sweep.Path("old") + " 1995 " + sweep.Path("keep")},
                 sweep.dir(), {{"COMSPEC", comspec}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output,
            "Got an error while running MALDREK, Check your command line!\r\n");
  EXPECT_EQ(result.errors,
            "MALDREK: cannot start the command interpreter COMSPEC=" + comspec +
                " (file not found)\r\n");
  EXPECT_EQ(sweep.Old(), (Names_{"A.ZIP"}));
  EXPECT_TRUE(sweep.Keep().empty());
}

TEST(MaldrekTest, KeepsTheDateAndTheHostNameOfWhatItMoves) {
  Sweep sweep({{"photos-2019.zip", 1990}, {"lower.zip", 1991}});
  auto before = std::filesystem::last_write_time(sweep.dir() / "old" / "lower.zip");
  Outcome result = sweep.Run(sweep.Path("old") + " 2000 " + sweep.Path("keep"));
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(sweep.Keep(), (Names_{"lower.zip", "photos-2019.zip"}));
  EXPECT_EQ(std::filesystem::last_write_time(sweep.dir() / "keep" / "lower.zip"),
            before);
  sweep.ExpectNothingLost();
}

// Started with standard handles closed, MALDREK moves what it moves with
// them open: no file it opens takes the place of one.
class MaldrekClosedHandlesTest
    : public ::testing::TestWithParam<test_support::ClosedHandles> {};

TEST_P(MaldrekClosedHandlesTest, MovesAsWithThemOpen) {
  Sweep sweep({{"A.ZIP", 1990}, {"B.ZIP", 2012}});
  Outcome result = RunProgram(test_support::WithClosed(
      {.argv = {Program("maldrek"), "old 2010 keep"},
       .directory = sweep.dir()},
      GetParam()));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(sweep.Old(), std::vector<std::string>{"B.ZIP"});
  EXPECT_EQ(sweep.Keep(), std::vector<std::string>{"A.ZIP"});
  EXPECT_EQ(Names(sweep.dir()), (std::vector<std::string>{"keep", "old"}));
  sweep.ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Handles, MaldrekClosedHandlesTest,
                         ::testing::ValuesIn(test_support::kClosedHandles));

TEST(MaldrekTest, ExitCodeIsTheCountModulo256) {
  std::vector<Archive> archives;
  for (int i = 0; i < 300; ++i) archives.push_back({"A" + std::to_string(i) + ".ZIP", 1990});
  Sweep sweep(archives);
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + sweep.Path("keep"));
  EXPECT_EQ(result.exit_code, 44);
  EXPECT_TRUE(sweep.Old().empty());
  EXPECT_EQ(sweep.Keep().size(), 300u);
}

class MaldrekLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MaldrekLineTest, EndsAsTheCommandLineDeserves) {
  const LineCase& c = GetParam();
  Sweep sweep({{"A.ZIP", 1993}, {"B.ZIP", 1995}}, c.source);
  if (*c.made_destination != '\0') {
    std::filesystem::create_directories(sweep.dir() / c.made_destination);
  }
  std::string tail = c.tail;
  for (const char* word : {"OLD", "KEEP"}) {
    std::string lower = word == std::string("OLD") ? c.source : "keep";
    for (std::size_t at; (at = tail.find(word)) != std::string::npos;) {
      tail.replace(at, std::string(word).size(), sweep.Path(lower));
    }
  }
  Outcome result = sweep.Run(tail);
  EXPECT_EQ(result.exit_code, c.exit_status);
  if (c.output.empty()) {
    EXPECT_EQ(result.output, "");
  } else {
    EXPECT_THAT(result.output, HasSubstr(c.output));
  }
  EXPECT_EQ(sweep.Old(), c.left_in_old);
  if (*c.made_destination != '\0') {
    EXPECT_EQ(Names(sweep.dir() / c.made_destination), Names_{});
  }
  sweep.ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MaldrekLineTest,
    ::testing::ValuesIn(MaldrekLineCases()),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(MaldrekTest, SweepsADirectoryDeeperThanDosPatternsReach) {
  Sweep sweep({});
  std::filesystem::path deep = sweep.dir() / "old";
  for (const char* level : {"a-directory-with-a-long-name",
                            "and-another-one-below-it", "archives-kept-here"}) {
    deep /= level;
  }
  std::filesystem::create_directories(deep);
  WriteAll(deep / "A.ZIP", "an archive");
  SetDate(deep / "A.ZIP", 1990, 1, 1);
  ASSERT_GT(deep.string().size(), 79u);
  Outcome result = sweep.Run(deep.string() + " 1995 " + sweep.Path("keep"));
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(sweep.Keep(), (Names_{"A.ZIP"}));
}

TEST(MaldrekSafetyTest, AClashingNameStaysWhereItIs) {
  Sweep sweep({{"A.ZIP", 1993}, {"C.ZIP", 1993}});
  WriteAll(sweep.dir() / "keep" / "A.ZIP", "someone else's archive");
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + sweep.Path("keep"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.output, HasSubstr("A.ZIP stands in the destination"));
  EXPECT_EQ(sweep.Old(), (Names_{"A.ZIP"}));
  EXPECT_EQ(ReadIfThere(sweep.dir() / "keep" / "A.ZIP"),
            "someone else's archive");
}

TEST(MaldrekSafetyTest, ARerunCompletesAnInterruptedSweep) {
  Sweep sweep({{"A.ZIP", 1993}, {"C.ZIP", 1993}});
  // An earlier run copied A.ZIP and was stopped before its delete.
  std::filesystem::copy_file(sweep.dir() / "old" / "A.ZIP",
                             sweep.dir() / "keep" / "A.ZIP");
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + sweep.Path("keep"));
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(sweep.Old().empty());
  sweep.ExpectNothingLost();
}

TEST(MaldrekSafetyTest, AReadOnlyArchiveInTheDestinationIsNotReplaced) {
  Sweep sweep({{"A.ZIP", 1993}});
  WriteAll(sweep.dir() / "keep" / "A.ZIP", "other");
  std::filesystem::permissions(sweep.dir() / "keep" / "A.ZIP",
                               std::filesystem::perms::owner_read);
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + sweep.Path("keep"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(sweep.Old(), (Names_{"A.ZIP"}));
  EXPECT_EQ(ReadIfThere(sweep.dir() / "keep" / "A.ZIP"), "other");
}

TEST(MaldrekSafetyTest, AReadOnlyArchiveIsNotCopiedAndNotCounted) {
  Sweep sweep({{"A.ZIP", 1993}, {"B.ZIP", 1993}});
  std::filesystem::permissions(sweep.dir() / "old" / "A.ZIP",
                               std::filesystem::perms::owner_read);
  for (int run = 0; run < 2; ++run) {
    Outcome result =
        sweep.Run(sweep.Path("old") + " 1995 " + sweep.Path("keep"));
    EXPECT_EQ(result.exit_code, run == 0 ? 1 : 0);
    EXPECT_EQ(result.output,
              "MALDREK: A.ZIP is read-only and cannot leave the source; it is "
              "not copied\r\n");
    EXPECT_EQ(sweep.Old(), (Names_{"A.ZIP"}));
    EXPECT_EQ(sweep.Keep(), (Names_{"B.ZIP"}));
  }
  sweep.ExpectNothingLost();
}

// A source whose archives cannot be deleted (a read-only mount, or a
// directory without leave to write): none is copied, none is counted, and
// a second run does the same.
TEST(MaldrekSafetyTest, ASourceThatKeepsItsArchivesCountsNothing) {
  Sweep sweep({{"A.ZIP", 1993}, {"C.ZIP", 1993}});
  std::string old = sweep.Path("old");
  bool mounted = false;
  if (geteuid() == 0) {
    if (mount(old.c_str(), old.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "a bind mount cannot be made here";
    }
    mounted = mount(nullptr, old.c_str(), nullptr,
                    MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!mounted) {
      umount(old.c_str());
      GTEST_SKIP() << "a bind mount cannot be made read-only here";
    }
  } else {
    std::filesystem::permissions(
        old,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  Outcome first = sweep.Run(old + " 1995 " + sweep.Path("keep"));
  Outcome second = sweep.Run(old + " 1995 " + sweep.Path("keep"));
  if (mounted) umount(old.c_str());
  std::filesystem::permissions(old, std::filesystem::perms::owner_all);
  for (const Outcome& result : {first, second}) {
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output,
              "MALDREK: A.ZIP cannot be deleted from the source (access "
              "denied); it is not copied\r\n"
              "MALDREK: C.ZIP cannot be deleted from the source (access "
              "denied); it is not copied\r\n");
  }
  EXPECT_EQ(sweep.Old(), (Names_{"A.ZIP", "C.ZIP"}));
  EXPECT_TRUE(sweep.Keep().empty());
  sweep.ExpectNothingLost();
}

// An archive the kernel keeps in its directory whoever asks (immutable):
// the other archive moves, this one is not copied.
TEST(MaldrekSafetyTest, AnImmutableArchiveIsNotCopied) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file immutable needs root";
  Sweep sweep({{"A.ZIP", 1993}, {"C.ZIP", 1993}});
  std::string archive = (sweep.dir() / "old" / "A.ZIP").string();
  auto flag = [&](bool on) {
    int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
  };
  ASSERT_TRUE(flag(true)) << "the scratch directory keeps no flags";
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + sweep.Path("keep"));
  ASSERT_TRUE(flag(false));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            "MALDREK: A.ZIP cannot be deleted from the source (access "
            "denied); it is not copied\r\n");
  EXPECT_EQ(sweep.Old(), (Names_{"A.ZIP"}));
  EXPECT_EQ(sweep.Keep(), (Names_{"C.ZIP"}));
  sweep.ExpectNothingLost();
}

TEST(MaldrekSafetyTest, AReadOnlyDestinationDirectoryLosesNothing) {
  Sweep sweep({{"A.ZIP", 1993}, {"C.ZIP", 1993}});
  std::string keep = sweep.Path("keep");
  bool mounted = false;
  if (geteuid() == 0) {
    // Root writes through a directory's permission bits, not through a
    // read-only mount.
    if (mount(keep.c_str(), keep.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "a bind mount cannot be made here";
    }
    mounted = mount(nullptr, keep.c_str(), nullptr,
                    MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!mounted) {
      umount(keep.c_str());
      GTEST_SKIP() << "a bind mount cannot be made read-only here";
    }
  } else {
    std::filesystem::permissions(
        keep,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + keep);
  if (mounted) umount(keep.c_str());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(sweep.Old(), (Names_{"A.ZIP", "C.ZIP"}));
  EXPECT_TRUE(sweep.Keep().empty());
  for (const std::string& stayed : sweep.Old()) {
    EXPECT_THAT(result.output,
                HasSubstr("MALDREK: " + stayed +
                          " could not be copied into the destination (access "
                          "denied or disk full); it stays\r\n"));
  }
  sweep.ExpectNothingLost();
}

TEST(MaldrekSafetyTest, AFullDestinationLeavesEverySourceIntact) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Sweep sweep({});
  for (int i = 0; i < 6; ++i) {
    std::string name = "BIG" + std::to_string(i) + ".ZIP";
    WriteAll(sweep.dir() / "old" / name, std::string(40 * 1024, char('a' + i)));
    SetDate(sweep.dir() / "old" / name, 1990, 1, 1);
  }
  std::string keep = sweep.Path("keep");
  if (mount("tmpfs", keep.c_str(), "tmpfs", 0, "size=100k") != 0) {
    GTEST_SKIP() << "tmpfs could not be mounted here";
  }
  Outcome result = sweep.Run(sweep.Path("old") + " 1995 " + keep);
  std::vector<std::string> kept = sweep.Keep();
  for (int i = 0; i < 6; ++i) {
    std::string name = "BIG" + std::to_string(i) + ".ZIP";
    std::string bytes(40 * 1024, char('a' + i));
    bool in_old = ReadIfThere(sweep.dir() / "old" / name) == bytes;
    bool in_keep = ReadIfThere(sweep.dir() / "keep" / name) == bytes;
    EXPECT_TRUE(in_old || in_keep) << name;
  }
  EXPECT_LT(result.exit_code, 6);
  EXPECT_GT(sweep.Old().size(), 0u);
  // Each archive that stayed says that its copy failed, not that it cannot
  // be read or clashes.
  for (const std::string& stayed : sweep.Old()) {
    bool said = result.output.find("MALDREK: " + stayed +
                                   " could not be copied into the "
                                   "destination (access denied or disk "
                                   "full); it stays\r\n") !=
                    std::string::npos ||
                result.output.find("MALDREK: the copy of " + stayed +
                                   " did not arrive whole; it stays\r\n") !=
                    std::string::npos;
    EXPECT_TRUE(said) << stayed << ": " << result.output;
  }
  umount(keep.c_str());
}

}  // namespace
}  // namespace programs::testing

namespace programs::testing {
namespace {

// Quoted directories with blanks, as a shell hands them over: the suite's
// interpreter gets each by its DOS name.
TEST(MaldrekQuotedTest, DirectoriesWithBlanksAreSwept) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "my in");
  std::filesystem::create_directory(dir / "my arch");
  WriteAll(dir / "my in" / "old one.zip", "PK old");
  SetDate(dir / "my in" / "old one.zip", 1990, 1, 1);
  WriteAll(dir / "my in" / "NEW.ZIP", "PK new");
  SetDate(dir / "my in" / "NEW.ZIP", 2010, 1, 1);
  Outcome result = RunProgram(
      {Program("maldrek"), (dir / "my in").string(), "2000",
       (dir / "my arch").string()},
      dir.path());
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Names(dir / "my in"), std::vector<std::string>{"NEW.ZIP"});
  EXPECT_EQ(Names(dir / "my arch"), std::vector<std::string>{"old one.zip"});
  EXPECT_EQ(ReadIfThere(dir / "my arch" / "old one.zip"), "PK old");
}

}  // namespace
}  // namespace programs::testing

namespace programs::testing {
namespace {

// Files that DOS and every interpreter would take for devices, on a disk
// where they are ordinary names: the host lists them under hashed names, and
// they are moved by their host names like any other archive.
TEST(MaldrekDeviceNamesTest, AreMovedByTheirHostNames) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir / "old");
  std::filesystem::create_directory(dir / "keep");
  for (const char* name : {"aux.zip", "con.zip", "COM1.zip", "ok.zip"}) {
    WriteAll(dir / "old" / name, name);
    SetDate(dir / "old" / name, 1990, 1, 1);
  }
  Outcome result = RunProgram({Program("maldrek"), "old 2000 keep"}, dir.path());
  EXPECT_EQ(result.exit_code, 4) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(Names(dir / "old").empty());
  for (const char* name : {"aux.zip", "con.zip", "COM1.zip", "ok.zip"}) {
    EXPECT_EQ(ReadIfThere(dir / "keep" / name), name);
  }
}

}  // namespace
}  // namespace programs::testing
