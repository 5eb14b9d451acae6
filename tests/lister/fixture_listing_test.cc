// The lister over the archives that real tools made, in process, through a
// source over the fixture's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lister/byte_source.h"
#include "lister/lister.h"
#include "tests/lister/listing_checks.h"

namespace lister {
namespace {

using testing::ParsedListing;
using testing::ParseListing;
using testing::ListBytes;
using testing::Listed;
using testing::ReadFixture;

// Runs the lister over fixture archives and compares its text output and exit code with literal
// expectations. Each test passes a fixture's name through this helper and gets back the output and
// exit code, which it compares directly or after ParseListing has split the text into lines. The
// table-driven tests cover archives that give a listing, inputs that give a single error line, and
// selected member lines character by character; an archive without members has a test of its own.
// The tests share only constants, so they can run in any order, but they need the fixtures
// unchanged, since sizes, times and checksums are written out in the tables.
Listed List(const std::string& fixture) {
  // The name goes in twice: once to find the bytes, and once as the archive name that the output
  // shows.
  return ListBytes(ReadFixture(fixture), fixture);
}

// The shown names of the source tree that most fixtures were made of.
const std::vector<std::string> kTreeNames = {
    "ABCDEFGH.IJK",
    "GR\xC3\xBC\xC3\x9F"
    "E",
    "\xC3\xBC.TXT",
    "INNER.ZIP",
    "MIXEDCASE.TXT",
    "README.TXT",
    "A_VERY_LONG_FILE_NAME_OVER_12_CHARS.TXT",
    "BIG.TXT",
    "CAF\xC3\xA9.TXT",
    "DATA.ZIP",
    "DIR WITH SPACE",
    "X Y.TXT",
    "DOCS",
    "INDEX.DOC",
    "SUB",
    "DEEPER",
    "FILE.C",
    "EMPTY.DAT",
    "EMPTYDIR",
    "NAME WITH SPACES.TXT",
    "README.TXT",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT",
};

// Takes a copy, so the constant tree list can be passed and stays in its own order. Duplicates
// survive the sort: README.TXT is in the tree twice, and a listing that showed it once would fail
// the comparison.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// One archive that yields a listing, whole or with damage reported after it.
struct FixtureCase {
  std::string file;
  // A damaged archive belongs in this table too if its members can still be listed; its row then
  // has a nonzero code and a damage line.
  int exit_code;
  // The names in listing order; empty: the tree's names in any order.
  std::vector<std::string> names;
  // The whole totals line, leading spaces included, so the alignment of its columns is compared as
  // well.
  std::string totals;
  // Rows for intact archives leave this out. The expected text must match how the lister shortens
  // the archive name: the line stays within 61 columns and the name loses its front, as in
  // "...ed_count_large.zip".
  std::string damage = "";  // the line after the totals, if any
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. A failure then names the fixture instead of dumping the struct's bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

// Adds no state; it only ties the parameter type to the tests and to the table instantiated below.
class GoodFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(GoodFixtureTest, ListsEveryMemberWithItsNameAtColumn62) {
  const FixtureCase& c = GetParam();
  Listed listed = List(c.file);
  // A wrong exit code does not end the test, so the listing is still compared and one run shows
  // both differences.
  EXPECT_EQ(listed.exit_code, c.exit_code);
  ParsedListing parsed = ParseListing(listed.out);
  EXPECT_TRUE(parsed.crlf_only);
  EXPECT_EQ(parsed.long_other_lines, 0);
  // The shortest listing has five lines: archive name, column heading, rule, closing rule and
  // totals. Stopping here on fewer keeps the indexing below inside the vector, including size() -
  // 2.
  ASSERT_GE(parsed.lines.size(), 5u);
  EXPECT_EQ(parsed.lines[0], "Archive: " + c.file);
  // An empty list stands for the shared tree, so an archive with no members can't be a row here;
  // EmptyArchiveTest covers that.
  if (c.names.empty()) {
    // Both sides are sorted because the tools that packed the tree need not have stored it in the
    // same order.
    EXPECT_EQ(Sorted(Names(parsed)), Sorted(kTreeNames));
  } else {
    EXPECT_EQ(Names(parsed), c.names);
  }
  if (c.damage.empty()) {
    EXPECT_EQ(parsed.totals, c.totals);
  } else {
    // Damage is reported last, with the totals directly before it, so a damaged archive must still
    // give its complete listing first.
    EXPECT_EQ(parsed.lines.back(), c.damage);
    EXPECT_EQ(parsed.lines[parsed.lines.size() - 2], c.totals);
  }
}

// The saving is cut, not rounded: (200153 - 809) / 200153 is 99.6%, shown as 99%. The 22 members
// include the directories, as kTreeNames does.
const std::string kTreeTotals = "    200153             809  99% 22 members";

// In the offset rows the damage is the directory's real place minus the recorded one. An offset
// lowered by 100, or 100 bytes added in front, gives "100 bytes too many"; the opposite changes
// give "100 bytes missing". The rows with a wrong count list all 22 members, so the count must not
// limit the reading.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoodFixtureTest,
    ::testing::Values(
        FixtureCase{"iz_tree_deflate.zip", 0, {}, kTreeTotals},
        FixtureCase{"iz_comment.zip", 0, {}, kTreeTotals},
        FixtureCase{"7z_tree_deflate.zip",
                    0,
                    {},
                    "    200153             846  99% 22 members"},
        FixtureCase{"bsdtar_tree_deflate.zip",
                    0,
                    {},
                    "    200153             839  99% 22 members"},
        FixtureCase{"bsdtar_zip64.zip",
                    0,
                    {},
                    "    200153             839  99% 22 members"},
        FixtureCase{"py_tree_zip64forced.zip",
                    0,
                    {},
                    "    200153             851  99% 22 members"},
        FixtureCase{"py_datadesc_deflated.zip",
                    0,
                    {},
                    "    200153             851  99% 22 members"},
        FixtureCase{"sfx_junk_fixed.zip", 0, {}, kTreeTotals},
        FixtureCase{"sfx_junk_unfixed.zip", exit_code::kDamaged, {},
                    kTreeTotals,
                    "Damaged (4098 bytes too many): sfx_junk_unfixed.zip"},
        // Real archives patched: the end record's directory offset, bytes
        // cut from the front or added to it, the end record's count.
        FixtureCase{"damaged_offset_minus100.zip", exit_code::kDamaged, {},
                    kTreeTotals,
                    "Damaged (100 bytes too many): damaged_offset_minus100.zip"},
        FixtureCase{"damaged_offset_plus100.zip", exit_code::kDamaged, {},
                    kTreeTotals,
                    "Damaged (100 bytes missing): damaged_offset_plus100.zip"},
        FixtureCase{"damaged_front_added100.zip", exit_code::kDamaged, {},
                    kTreeTotals,
                    "Damaged (100 bytes too many): damaged_front_added100.zip"},
        FixtureCase{"damaged_front_cut100.zip", exit_code::kDamaged, {},
                    kTreeTotals,
                    "Damaged (100 bytes missing): damaged_front_cut100.zip"},
        FixtureCase{"damaged_count_large.zip", exit_code::kDamaged, {},
                    kTreeTotals,
                    "Damaged (25 members counted, 22 found): "
                    "...ed_count_large.zip"},
        FixtureCase{"damaged_count_small.zip", exit_code::kDamaged, {},
                    kTreeTotals,
                    "Damaged (19 members counted, 22 found): "
                    "...ed_count_small.zip"},
        // A stored member holds an archive whose end record's comment runs
        // to the end of the file; the real end record comes last.
        FixtureCase{"fake_end_in_member.zip",
                    0,
                    {"README.TXT", "PAYLOAD.BIN"},
                    "       127             127   0% 2 members"},
        FixtureCase{
            "iz_comment_eocdsig.zip",
            0,
            {"ABCDEFGH.IJK", "\xC3\xBC.TXT", "INNER.ZIP", "MIXEDCASE.TXT",
             "README.TXT", "A_VERY_LONG_FILE_NAME_OVER_12_CHARS.TXT", "BIG.TXT",
             "CAF\xC3\xA9.TXT", "DATA.ZIP", "X Y.TXT", "FILE.C", "INDEX.DOC",
             "EMPTY.DAT", "NAME WITH SPACES.TXT", "README.TXT",
             "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT"},
            "    200153             809  99% 16 members"},
        FixtureCase{"iz_encrypted.zip",
                    0,
                    {"README.TXT", "BIG.TXT", "INDEX.DOC"},
                    "    200025             717  99% 3 members"},
        FixtureCase{"7z_aes256.zip",
                    0,
                    {"README.TXT", "BIG.TXT"},
                    "    200021             770  99% 2 members"},
        FixtureCase{
            "iz_stream_files.zip",
            0,
            {"README.TXT", "DOCS", "SUB", "DEEPER", "FILE.C", "INDEX.DOC"},
            "        51              57 -11% 6 members"},
        FixtureCase{"py_duplicate_names.zip",
                    0,
                    {"README.TXT", "README.TXT", "README.TXT"},
                    "        31              31   0% 3 members"},
        FixtureCase{"py_cp437_names.zip",
                    0,
                    {"M\x9ALLER.TXT",
                     "GR\x81\xE1"
                     "E.TXT"},
                    "        12              12   0% 2 members"},
        FixtureCase{
            "py_utf8_flag.zip",
            0,
            {"CAF\xC3\xA9.TXT", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT",
             "\xC3\xBC.TXT", "EMOJI_\xF0\x9F\x98\x80.TXT", "ASCII.TXT"},
            "        10              10   0% 5 members"},
        FixtureCase{
            "py_utf8_noflag.zip",
            0,
            {"CAF\xC3\xA9.TXT", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT"},
            "         4               4   0% 2 members"},
        FixtureCase{"py_msdos_host.zip",
                    0,
                    {"AUTOEXEC.BAT", "CONFIG.SYS", "HIDDEN.DAT", "SUBDIR",
                     "README.TXT", "BACKUP.ZIP"},
                    "      1100              80  92% 6 members"},
        FixtureCase{
            "py_odd_names.zip",
            0,
            {"PATH.TXT", "PATH.TXT", "ESCAPE.TXT", "TAB^IHERE.TXT",
             "NEW^JLINE.TXT", " LEADING SPACE.TXT", "TRAILING SPACE.TXT ",
             std::string(200, 'A') + ".TXT", "DEEP.TXT", "FILE.ZIP",
             "INNER.TXT", "NOEXT", ".HIDDEN", "UPPER.TXT", "UPPER.TXT"},
            "        30              30   0% 15 members"},
        FixtureCase{"bad_trailing_junk.zip",
                    0,
                    {"README.TXT"},
                    "         5               5   0% 1 member"}));

// With no members, the two rules meet and the saving is 0% although the total length is zero.
TEST(EmptyArchiveTest, GivesTheHeadingAndNoMembers) {
  Listed listed = List("iz_empty.zip");
  EXPECT_EQ(listed.exit_code, 0);
  // Comparing the complete output also fixes the column heading and the rules, which the table
  // tests don't look at, and the line end after the totals.
  EXPECT_EQ(listed.out,
            "Archive: iz_empty.zip\r\n"
            "    Length Meth     Packed Save Date       Time  CRC-32   Fl\r\n"
            "---------- ---- ---------- ---- ---------- ----- -------- --\r\n"
            "---------- ---- ---------- ---- ---------- ----- -------- --\r\n"
            "         0               0   0% 0 members\r\n");
}

// One input for which nothing can be listed.
struct BadCase {
  std::string file;
  int exit_code;
  // Without its line end, which the test adds.
  std::string line;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.file; }

class BadFixtureTest : public ::testing::TestWithParam<BadCase> {};

// Compares the raw output, so an archive heading, a second line or a missing CRLF would fail it.
TEST_P(BadFixtureTest, GivesOneLineAndAnErrorExit) {
  Listed listed = List(GetParam().file);
  EXPECT_EQ(listed.exit_code, GetParam().exit_code);
  EXPECT_EQ(listed.out, GetParam().line + "\r\n");
}

// The exit code separates input that isn't taken for a ZIP archive from an archive that is
// recognised but can't be listed. The half archive has no end record and still counts as damaged.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadFixtureTest,
    ::testing::Values(
        BadCase{"bad_not_a_zip.zip", exit_code::kNotZip,
                "Not a ZIP archive: bad_not_a_zip.zip"},
        BadCase{"bad_zero_bytes.zip", exit_code::kNotZip,
                "Not a ZIP archive: bad_zero_bytes.zip"},
        BadCase{"bad_gzip_named.zip", exit_code::kNotZip,
                "Not a ZIP archive: bad_gzip_named.zip"},
        BadCase{"bad_truncated_half.zip", exit_code::kDamaged,
                "Damaged (end record missing): bad_truncated_half.zip"},
        // The comment's false end record is the last: unzip and zipfile
        // fail on it too.
        BadCase{"py_comment_fake_eocd.zip", exit_code::kDamaged,
                "Damaged (no directory at its offset): ...omment_fake_eocd.zip"}));

// One member line, picked by its place in the listing.
struct MemberCase {
  std::string file;
  // Counts from 0 in listing order, directories included.
  std::size_t index;
  std::string line;  // the whole member line
};

// The index is printed too, because a fixture can have several rows.
void PrintTo(const MemberCase& c, std::ostream* os) {
  *os << c.file << " #" << c.index;
}

class MemberLineFixtureTest : public ::testing::TestWithParam<MemberCase> {};

// The fields before the name, with their spaces, fill 61 columns, so the name starts at column 62.
// Matching the whole line catches a shift in any of them.
TEST_P(MemberLineFixtureTest, ShowsSizesCrcMethodAndFlags) {
  Listed listed = List(GetParam().file);
  ParsedListing parsed = ParseListing(listed.out);
  // Lines 0 to 2 are the heading.
  ASSERT_GT(parsed.lines.size(), GetParam().index + 3);
  EXPECT_EQ(parsed.lines[GetParam().index + 3], GetParam().line);
}

// The rows include savings at their limits. A negative one is cut towards zero: 26 bytes packed to
// 28 is -7.7%, shown as -7%. With 21 packed to 49 it would be -133%, too wide for the four
// columns, so dashes stand there. An empty member shows 0%.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, MemberLineFixtureTest,
    ::testing::Values(
        MemberCase{"iz_tree_deflate.zip", 0,
                   "        12 Stor         12   0% 2024-03-05 14:07 "
                   "4e1c4192 -- ABCDEFGH.IJK"},
        MemberCase{"iz_tree_deflate.zip", 1,
                   "         0 Stor          0   0% 2024-03-05 14:07 "
                   "00000000 -D GR\xC3\xBC\xC3\x9F"
                   "E"},
        MemberCase{"iz_tree_deflate.zip", 7,
                   "    200000 Defl        656  99% 2024-03-05 14:07 "
                   "78464bdb -- BIG.TXT"},
        MemberCase{"iz_encrypted.zip", 0,
                   "        21 Stor         33 -57% 2024-03-05 14:07 "
                   "35cdfc35 E- README.TXT"},
        MemberCase{"7z_aes256.zip", 0,
                   "        21 Stor         49 ---- 2024-03-05 14:07 "
                   "00000000 E- README.TXT"},
        MemberCase{"7z_aes256.zip", 1,
                   "    200000 Defl        721  99% 2024-03-05 14:07 "
                   "00000000 E- BIG.TXT"},
        MemberCase{"iz_stream_files.zip", 4,
                   "        26 Defl         28  -7% 2024-03-05 14:07 "
                   "bef33d6b -- FILE.C"},
        MemberCase{"py_msdos_host.zip", 3,
                   "         0 Stor          0   0% 2024-03-05 14:07 "
                   "00000000 -D SUBDIR"},
        MemberCase{"bsdtar_zip64.zip", 7,
                   "    200000 Defl        656  99% 2024-03-05 14:07 "
                   "78464bdb -- BIG.TXT"},
        MemberCase{"sfx_junk_unfixed.zip", 7,
                   "    200000 Defl        656  99% 2024-03-05 14:07 "
                   "78464bdb -- BIG.TXT"}));

}  // namespace
}  // namespace lister
