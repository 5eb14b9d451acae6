// The whole program in process on the simulated machine: command tail,
// opening the archive, the exit code, failing reads and a full disk under
// standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/lister.h"
#include "tests/lister/lister_machine.h"
#include "tests/lister/listing_checks.h"
#include "tests/lister/zip_builder.h"
#include "tests/support/printable.h"

namespace lister {
namespace {

using testing::ListerMachine;
using testing::ParseListing;
using testing::ReadFixture;

struct TailCase {
  std::string tail;
  std::vector<std::string> files;  // each holds iz_stream_files.zip
  int exit_code;
  std::vector<std::string> opened;  // what OpenFile was asked, in order
  std::string first_line;
};

// The test's name: the same tail is tried with different files present.
void PrintTo(const TailCase& c, std::ostream* os) {
  *os << "tail \"" << test_support::Printable(c.tail) << "\" with";
  if (c.files.empty()) *os << " no file";
  for (const std::string& name : c.files) *os << " " << name;
}

class CommandTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTest, FindsTheArchiveAndEndsWithItsExitCode) {
  const TailCase& c = GetParam();
  ListerMachine dos;
  dos.tail = c.tail;
  for (const std::string& name : c.files) {
    dos.PutFile(name, ReadFixture("iz_stream_files.zip"));
  }
  EXPECT_EQ(dos.Run(), c.exit_code);
  EXPECT_EQ(dos.opened, c.opened);
  // A listing goes to standard output, a message to standard error alone.
  auto listing = ParseListing(c.exit_code == 0 ? dos.out : dos.err);
  ASSERT_FALSE(listing.lines.empty());
  EXPECT_EQ(listing.lines[0], c.first_line);
  EXPECT_TRUE(listing.crlf_only);
  if (c.exit_code == 0) {
    EXPECT_EQ(listing.members.size(), 6u);
    EXPECT_EQ(dos.err, "");
  } else {
    EXPECT_EQ(listing.lines.size(), 1u);
    EXPECT_EQ(dos.out, "");
  }
  EXPECT_EQ(dos.open_handles(), 0u);
}

const std::string kUsage = "Usage: PKUNZIP [-V] archive[.ZIP]";

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    ::testing::Values(
        // The switch, in its forms.
        TailCase{" -V X.ZIP", {"X.ZIP"}, 0, {"X.ZIP"}, "Archive: X.ZIP"},
        TailCase{" /V X.ZIP", {"X.ZIP"}, 0, {"X.ZIP"}, "Archive: X.ZIP"},
        TailCase{" -v x.zip", {"X.ZIP"}, 0, {"x.zip"}, "Archive: x.zip"},
        TailCase{" /v X.ZIP", {"X.ZIP"}, 0, {"X.ZIP"}, "Archive: X.ZIP"},
        TailCase{" X.ZIP -V", {"X.ZIP"}, 0, {"X.ZIP"}, "Archive: X.ZIP"},
        TailCase{" X.ZIP", {"X.ZIP"}, 0, {"X.ZIP"}, "Archive: X.ZIP"},
        TailCase{"\t-V\tX.ZIP\t", {"X.ZIP"}, 0, {"X.ZIP"}, "Archive: X.ZIP"},
        TailCase{
            "   -V    X.ZIP   ", {"X.ZIP"}, 0, {"X.ZIP"}, "Archive: X.ZIP"},
        // A host path that begins with "/" is a name, not a switch.
        TailCase{" -V /archives/x.zip",
                 {"/ARCHIVES/X.ZIP"},
                 0,
                 {"/archives/x.zip"},
                 "Archive: /archives/x.zip"},
        TailCase{" /V /archives/x",
                 {"/ARCHIVES/X.ZIP"},
                 0,
                 {"/archives/x", "/archives/x.ZIP"},
                 "Archive: /archives/x.ZIP"},
        TailCase{" -VX.ZIP",
                 {"X.ZIP"},
                 2,
                 {"-VX.ZIP"},
                 "Archive not found: -VX.ZIP"},
        // ".ZIP" is tried only for a name without an extension.
        TailCase{" -V X", {"X.ZIP"}, 0, {"X", "X.ZIP"}, "Archive: X.ZIP"},
        TailCase{" -V X", {"X", "X.ZIP"}, 0, {"X"}, "Archive: X"},
        TailCase{" -V X", {}, 2, {"X", "X.ZIP"}, "Archive not found: X"},
        TailCase{" -V X.ZIP", {}, 2, {"X.ZIP"}, "Archive not found: X.ZIP"},
        TailCase{" -V X.", {"X..ZIP"}, 2, {"X."}, "Archive not found: X."},
        // A missing directory is no missing file: no ".ZIP" is tried.
        TailCase{" -V A.B\\X",
                 {},
                 2,
                 {"A.B\\X"},
                 "Archive not found: A.B\\X"},
        // A dot in a directory's name is no extension.
        TailCase{" -V A.B\\X",
                 {"A.B\\X.ZIP"},
                 0,
                 {"A.B\\X", "A.B\\X.ZIP"},
                 "Archive: A.B\\X.ZIP"},
        // Words that make no command.
        TailCase{"", {}, 1, {}, kUsage}, TailCase{"   ", {}, 1, {}, kUsage},
        TailCase{" -V", {"X.ZIP"}, 1, {}, kUsage},
        TailCase{" -V /V", {"X.ZIP"}, 1, {}, kUsage},
        TailCase{" -V X.ZIP Y.ZIP", {"X.ZIP", "Y.ZIP"}, 1, {}, kUsage},
        TailCase{" -X X.ZIP", {"X.ZIP"}, 1, {}, kUsage}));

TEST(RunListerTest, TakesTheTailOnlyUpToItsCarriageReturn) {
  ListerMachine dos;
  dos.tail = " -V X.ZIP\r Y.ZIP";
  dos.PutFile("X.ZIP", ReadFixture("iz_empty.zip"));
  EXPECT_EQ(dos.Run(), 0);
  EXPECT_EQ(dos.opened, std::vector<std::string>{"X.ZIP"});
}

struct ContentCase {
  std::string fixture;
  int exit_code;
  std::string first_line;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.fixture; }

class ArchiveContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ArchiveContentTest, ReportsWhatTheArchiveIs) {
  ListerMachine dos;
  dos.tail = " -V X.ZIP";
  dos.PutFile("X.ZIP", ReadFixture(GetParam().fixture));
  EXPECT_EQ(dos.Run(), GetParam().exit_code);
  const std::string& shown = GetParam().exit_code == 0 ? dos.out : dos.err;
  EXPECT_EQ(ParseListing(shown).lines.at(0), GetParam().first_line);
  EXPECT_EQ(dos.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ArchiveContentTest,
    ::testing::Values(
        ContentCase{"iz_tree_deflate.zip", 0, "Archive: X.ZIP"},
        ContentCase{"iz_empty.zip", 0, "Archive: X.ZIP"},
        ContentCase{"bad_zero_bytes.zip", 3, "Not a ZIP archive: X.ZIP"},
        ContentCase{"bad_gzip_named.zip", 3, "Not a ZIP archive: X.ZIP"},
        ContentCase{"bad_truncated_half.zip", 4,
                    "Damaged (end record missing): X.ZIP"}));

// Every read the lister makes, failed in turn: each run either lists the
// archive in full or gives one line and exit code 5.
TEST(RunListerTest, SurvivesAFailingReadAtEveryPoint) {
  const std::string bytes = ReadFixture("iz_tree_deflate.zip");
  ListerMachine clean;
  clean.tail = " -V X.ZIP";
  clean.PutFile("X.ZIP", bytes);
  ASSERT_EQ(clean.Run(), 0);

  int failures = 0;
  for (int nth = 1;; ++nth) {
    ListerMachine dos;
    dos.tail = " -V X.ZIP";
    dos.PutFile("X.ZIP", bytes);
    dos.fail_read = nth;
    int code = dos.Run();
    EXPECT_EQ(dos.open_handles(), 0u);
    if (code == 0) {
      EXPECT_EQ(dos.out, clean.out) << "read " << nth;
      break;
    }
    ++failures;
    EXPECT_EQ(code, exit_code::kReadFailed) << "read " << nth;
    EXPECT_EQ(dos.out, "") << "read " << nth;
    EXPECT_EQ(dos.err, "Cannot read archive (read fault): X.ZIP\r\n")
        << "read " << nth;
    ASSERT_LT(nth, 100) << "the lister never stops reading";
  }
  EXPECT_GE(failures, 2);
}

// The cause of a failed open is given in the words every tool uses for it.
TEST(RunListerTest, SaysInWordsWhyTheArchiveCannotBeOpened) {
  namespace de = platform::dos_error;
  struct Row {
    platform::DosStatus status;
    const char* message;
  };
  const Row rows[] = {
      {platform::DosStatus::Error(de::kSharingViolation),
       "Cannot open archive (in use by another program): X.ZIP\r\n"},
      {platform::DosStatus::Error(de::kAccessDenied),
       "Cannot open archive (access denied): X.ZIP\r\n"},
      {platform::DosStatus::Critical({platform::critical_error::kNotReady, true}),
       "Cannot open archive (not ready): X.ZIP\r\n"},
      {platform::DosStatus::Error(0x58),
       "Cannot open archive (DOS error 88): X.ZIP\r\n"},
  };
  for (const Row& row : rows) {
    ListerMachine dos;
    dos.tail = " -V X.ZIP";
    dos.PutFile("X.ZIP", ReadFixture("iz_tree_deflate.zip"));
    dos.fail_open = row.status;
    EXPECT_EQ(dos.Run(), exit_code::kCannotOpen) << row.message;
    EXPECT_EQ(dos.err, row.message);
    EXPECT_EQ(dos.out, "");
  }
}

TEST(RunListerTest, EndsWithExitCode6WhenStandardOutputIsFull) {
  for (std::size_t room : {0, 1, 100, 500}) {
    ListerMachine dos;
    dos.tail = " -V X.ZIP";
    dos.PutFile("X.ZIP", ReadFixture("iz_tree_deflate.zip"));
    dos.output_room = room;
    EXPECT_EQ(dos.Run(), exit_code::kWriteFailed) << room;
    EXPECT_EQ(dos.out.size(), room);
    EXPECT_EQ(dos.open_handles(), 0u);
  }
  ListerMachine missing;
  missing.tail = " -V X.ZIP";
  missing.error_room = 3;
  EXPECT_EQ(missing.Run(), exit_code::kWriteFailed);
  EXPECT_EQ(missing.err, "Arc");
}

struct UsageCase {
  std::string tail;
  int exit_code;
  bool usage;  // the usage text on standard output, nothing opened
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << "tail \"" << c.tail << "\"";
}

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, GivesTheUsageTextOnlyForAHelpTailAlone) {
  const UsageCase& c = GetParam();
  ListerMachine dos;
  dos.tail = c.tail;
  EXPECT_EQ(dos.Run(), c.exit_code);
  if (c.usage) {
    EXPECT_TRUE(dos.opened.empty());
    EXPECT_EQ(dos.err, "");
    auto text = ParseListing(dos.out);
    EXPECT_TRUE(text.crlf_only);
    ASSERT_FALSE(text.lines.empty());
    EXPECT_EQ(text.lines[0], "Usage: pkunzip [-V] ARCHIVE[.ZIP]");
  } else {
    EXPECT_EQ(dos.out, "");
    EXPECT_NE(dos.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tails, UsageTest,
    ::testing::Values(UsageCase{"/?", 0, true}, UsageCase{"  /?", 0, true},
                      UsageCase{" --help", 0, true},
                      UsageCase{" --HELP", 0, true},
                      UsageCase{" /? ", 2, false},
                      UsageCase{" -V /?", 2, false},
                      UsageCase{" -V --help", 2, false},
                      UsageCase{" -help", 2, false}));

TEST(RunListerTest, WritesALongListingInWholeChunks) {
  using testing::CentralEntry;
  std::string directory;
  constexpr int kMembers = 40000;
  for (int i = 0; i < kMembers; ++i) {
    CentralEntry e;
    e.name = "dir/member" + std::to_string(i) + ".txt";
    directory += testing::Entry(e);
  }
  ListerMachine dos;
  dos.tail = " -V BIG.ZIP";
  dos.PutFile("BIG.ZIP", testing::ArchiveOf(directory, kMembers));
  ASSERT_EQ(dos.Run(), 0);
  auto listing = ParseListing(dos.out);
  ASSERT_EQ(listing.members.size(), static_cast<std::size_t>(kMembers));
  EXPECT_EQ(listing.members.back().name, "MEMBER39999.TXT");
  // About 80 bytes a line: some 3.2 MB, written 256 KiB at a time from the
  // start of the file, the rest at the end.
  EXPECT_GE(dos.output_writes.size(), 2u);
  EXPECT_TRUE(testing::InWholeChunks(dos.output_writes, dos.out.size()));
}

}  // namespace
}  // namespace lister
