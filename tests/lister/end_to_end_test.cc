// The built PKUNZIP on the host, run by the shell in a scratch directory,
// as the command interpreter runs it: standard output to a file.
#include <gtest/gtest.h>

#include <string>

#include "tests/lister/listing_checks.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace lister {
namespace {

using test_support::Quoted;
using test_support::ReadAll;
using test_support::ShellIn;
using test_support::WriteAll;

using namespace testing;  // NOLINT: the test helpers

struct RunCase {
  std::string what;
  std::string host_file;  // the fixture is copied here; "" for none
  std::string fixture;
  std::string arguments;  // "{dir}" stands for the scratch directory
  int exit_code;
  std::string first_line;
  std::size_t members;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class PkunzipTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(PkunzipTest, ListsToStandardOutputWithCrLf) {
  const RunCase& c = GetParam();
  test_support::ScratchDirectory dir{"lister"};
  if (!c.host_file.empty()) WriteAll(dir / c.host_file, ReadFixture(c.fixture));
  std::string arguments = c.arguments;
  if (std::size_t at = arguments.find("{dir}"); at != std::string::npos) {
    arguments.replace(at, 5, dir.path().string());
  }
  int code = ShellIn(dir.path(), Quoted(PKUNZIP_PATH) + " " + arguments +
                                     " > OUT.TXT 2> ERR.TXT");
  EXPECT_EQ(code, c.exit_code);
  std::string out = ReadAll(dir / "OUT.TXT");
  std::string err = ReadAll(dir / "ERR.TXT");
  // A failure's line goes to standard error, so that "> FILE" leaves it on
  // the screen.
  EXPECT_EQ(c.exit_code == 0 ? err : out, "");
  ParsedListing listing = ParseListing(c.exit_code == 0 ? out : err);
  EXPECT_TRUE(listing.crlf_only);
  EXPECT_EQ(listing.long_other_lines, 0);
  ASSERT_FALSE(listing.lines.empty());
  std::string first = listing.lines[0];
  if (std::size_t at = first.find(dir.path().string());
      at != std::string::npos) {
    first.replace(at, dir.path().string().size(), "{dir}");
  }
  EXPECT_EQ(first, c.first_line);
  EXPECT_EQ(listing.members.size(), c.members);
  if (c.exit_code != 0) {
    EXPECT_EQ(listing.lines.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PkunzipTest,
    ::testing::Values(
        RunCase{"upper-case DOS name of a lower-case file", "x.zip",
                "iz_tree_deflate.zip", "-V X.ZIP", 0, "Archive: X.ZIP", 22},
        RunCase{"extension added", "x.zip", "iz_stream_files.zip", "/V X", 0,
                "Archive: X.ZIP", 6},
        RunCase{"absolute host path", "x.zip", "py_odd_names.zip",
                "-V {dir}/x.zip", 0, "Archive: {dir}/x.zip", 15},
        RunCase{"empty archive", "E.ZIP", "iz_empty.zip", "-V E.ZIP", 0,
                "Archive: E.ZIP", 0},
        RunCase{"missing archive", "", "", "-V X.ZIP", 2,
                "Archive not found: X.ZIP", 0},
        RunCase{"not a ZIP archive", "x.zip", "bad_gzip_named.zip", "-V X.ZIP",
                3, "Not a ZIP archive: X.ZIP", 0},
        RunCase{"truncated archive", "x.zip", "bad_truncated_half.zip",
                "-V X.ZIP", 4, "Damaged (end record missing): X.ZIP", 0},
        RunCase{"no archive name", "", "", "-V", 1,
                "Usage: PKUNZIP [-V] archive[.ZIP]", 0}));

TEST(PkunzipTest, PutsEveryNameAtColumn62) {
  test_support::ScratchDirectory dir{"lister"};
  WriteAll(dir / "x.zip", ReadFixture("py_msdos_host.zip"));
  ASSERT_EQ(ShellIn(dir.path(), Quoted(PKUNZIP_PATH) + " -V X.ZIP > " +
                                    Quoted("BRANTOLE.$$$")),
            0);
  std::string out = ReadAll(dir / "BRANTOLE.$$$");
  std::vector<std::string> names;
  for (const std::string& line : ParseListing(out).lines) {
    if (line.size() >= 62) names.push_back(line.substr(61, 12));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "CONFIG.SYS",
                                             "HIDDEN.DAT", "SUBDIR",
                                             "README.TXT", "BACKUP.ZIP"}));
}

}  // namespace
}  // namespace lister
