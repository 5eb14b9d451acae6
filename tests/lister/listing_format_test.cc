#include "lister/listing_format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/lister/listing_checks.h"
#include "tests/support/printable.h"

namespace lister {
namespace {

using testing::ParseListing;

struct NameCase {
  std::string stored;
  std::string shown;
  friend void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << test_support::Printable(c.stored) << '"';
  }
};

class ShownNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShownNameTest, ShowsTheLastComponentUpperCasedWithControlsEscaped) {
  EXPECT_EQ(ShownName(GetParam().stored), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownNameTest,
    ::testing::Values(NameCase{"readme.txt", "README.TXT"},
                      NameCase{"MixedCase.Txt", "MIXEDCASE.TXT"},
                      NameCase{"docs/sub/deeper/file.c", "FILE.C"},
                      NameCase{"dos\\style\\PATH.TXT", "PATH.TXT"},
                      NameCase{"mixed/sep\\last.txt", "LAST.TXT"},
                      NameCase{"/abs/path.txt", "PATH.TXT"},
                      NameCase{"../escape.txt", "ESCAPE.TXT"},
                      NameCase{"docs/", "DOCS"}, NameCase{"docs/sub/", "SUB"},
                      NameCase{"dir with space/", "DIR WITH SPACE"},
                      NameCase{"OLD\\DIR\\", "DIR"}, NameCase{"/", ""},
                      NameCase{"", ""},
                      NameCase{"tab\there.txt", "TAB^IHERE.TXT"},
                      NameCase{"new\nline.txt", "NEW^JLINE.TXT"},
                      NameCase{"cr\rx", "CR^MX"},
                      NameCase{std::string("nul\0x", 5), "NUL^@X"},
                      NameCase{"esc\x1b", "ESC^["},
                      NameCase{"del\x7f", "DEL^?"}, NameCase{"\x1f", "^_"},
                      NameCase{" leading space.txt", " LEADING SPACE.TXT"},
                      NameCase{"trailing space.txt ", "TRAILING SPACE.TXT "},
                      NameCase{"caf\xc3\xa9.txt", "CAF\xc3\xa9.TXT"},
                      NameCase{"M\x9aLLER.TXT", "M\x9aLLER.TXT"},
                      NameCase{"gr\x81\xe1"
                               "e.txt",
                               "GR\x81\xe1"
                               "E.TXT"},
                      NameCase{"a^b", "A^B"}, NameCase{"{z}~`@[", "{Z}~`@["}));

TEST(ShownNameTest, IsTheWholeNameHoweverLong) {
  EXPECT_EQ(ShownName(std::string(65535, 'a')), std::string(65535, 'A'));
  EXPECT_EQ(ShownName(std::string(4009, 'b') + "needle"),
            std::string(4009, 'B') + "NEEDLE");
  EXPECT_EQ(ShownName(std::string(3000, '\n')).size(), 6000u);
  // Only the last component is shown.
  EXPECT_EQ(ShownName(std::string(5000, 'x') + "/short"), "SHORT");
}

struct MethodCase {
  std::uint16_t method;
  std::string name;
  friend void PrintTo(const MethodCase& c, std::ostream* os) {
    *os << "method " << c.method;
  }
};

class MethodNameTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodNameTest, IsFourCharactersAtMost) {
  EXPECT_EQ(MethodName(GetParam().method), GetParam().name);
  EXPECT_LE(MethodName(GetParam().method).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MethodNameTest,
    ::testing::Values(MethodCase{0, "Stor"}, MethodCase{8, "Defl"},
                      MethodCase{9, "Df64"}, MethodCase{12, "BZp2"},
                      MethodCase{14, "LZMA"}, MethodCase{93, "Zstd"},
                      MethodCase{99, "AES"}, MethodCase{7, "   7"},
                      MethodCase{9999, "9999"}, MethodCase{10000, "????"},
                      MethodCase{65535, "????"}));

ZipEntry File(std::string name, std::uint64_t length, std::uint64_t packed) {
  ZipEntry e;
  e.name = std::move(name);
  e.uncompressed_size = length;
  e.compressed_size = packed;
  e.method = 8;
  e.crc32 = 0x3c1f09a2;
  e.dos_date = 0x1C6E;  // 1994-03-14
  e.dos_time = 0x63C5;  // 12:30:10
  return e;
}

TEST(MemberLineTest, PutsEveryFieldInItsColumn) {
  std::string out;
  AppendMemberLine(File("dir/read.me", 17234, 5208), out);
  EXPECT_EQ(out,
            "     17234 Defl       5208  69% 1994-03-14 12:30 3c1f09a2 -- "
            "READ.ME\r\n");
}

TEST(MemberLineTest, FlagsEncryptionAndDirectories) {
  ZipEntry e = File("docs/", 0, 0);
  e.method = 0;
  e.flags = 1;
  std::string out;
  AppendMemberLine(e, out);
  EXPECT_EQ(out.substr(58), "ED DOCS\r\n");
  ZipEntry aes = File("x", 1, 1);
  aes.aes = true;
  out.clear();
  AppendMemberLine(aes, out);
  EXPECT_EQ(out.substr(58, 2), "E-");
}

struct SizeCase {
  std::uint64_t length;
  std::uint64_t packed;
  std::string length_column;  // characters 1 to 10
  std::string saving_column;  // characters 28 to 31
  friend void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.length << " packed to " << c.packed;
  }
};

class SizeColumnTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeColumnTest, KeepsTheNameAtColumn62) {
  std::string out;
  AppendMemberLine(File("N", GetParam().length, GetParam().packed), out);
  ASSERT_EQ(out.size(), 61u + 1 + 2) << out;
  EXPECT_EQ(out.substr(61), "N\r\n");
  EXPECT_EQ(out.substr(0, 10), GetParam().length_column);
  EXPECT_EQ(out.substr(27, 4), GetParam().saving_column);
  EXPECT_EQ(out[10], ' ');
  EXPECT_EQ(out[26], ' ');
  EXPECT_EQ(out[60], ' ');
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeColumnTest,
    ::testing::Values(SizeCase{0, 0, "         0", "  0%"},
                      SizeCase{1, 1, "         1", "  0%"},
                      SizeCase{200000, 656, "    200000", " 99%"},
                      SizeCase{100, 0, "       100", "100%"},
                      SizeCase{51, 57, "        51", "-11%"},
                      SizeCase{100, 195, "       100", "-95%"},
                      SizeCase{100, 105, "       100", " -5%"},
                      SizeCase{100, 200, "       100", "----"},
                      SizeCase{0, 12, "         0", "----"},
                      SizeCase{9'999'999'999ULL, 0, "9999999999", "100%"},
                      SizeCase{10'000'000'000ULL, 0, "  9765625K", "100%"},
                      SizeCase{5ULL << 30, 5ULL << 30, "5368709120", "  0%"},
                      SizeCase{1ULL << 50, 1, "  1048576G", " 99%"},
                      SizeCase{~0ULL, ~0ULL, " 16777215T", "  0%"}));

TEST(SizeColumnTest, ScalesTheCompressedSizeToo) {
  std::string out;
  AppendMemberLine(File("N", 1, ~0ULL), out);
  EXPECT_EQ(out.substr(16, 10), " 16777215T");
  EXPECT_EQ(out.substr(61), "N\r\n");
}

TEST(MemberLineTest, ShowsOddDatesAndTimesInTheirFieldsWidth) {
  ZipEntry e = File("N", 1, 1);
  e.dos_date = 0xFFFF;  // 2107, month 15, day 31
  e.dos_time = 0xFFFF;  // 31:63
  e.crc32 = 0xFFFFFFFF;
  std::string out;
  AppendMemberLine(e, out);
  EXPECT_EQ(out.substr(32, 29), "2107-15-31 31:63 ffffffff -- ");
}

TEST(HeadingTest, ShowsTheArchiveTitlesAndSeparator) {
  std::string out;
  AppendHeading("X.ZIP", out);
  EXPECT_EQ(out,
            "Archive: X.ZIP\r\n"
            "    Length Meth     Packed Save Date       Time  CRC-32   Fl\r\n"
            "---------- ---- ---------- ---- ---------- ----- -------- --\r\n");
}

TEST(HeadingTest, KeepsALongArchiveNameBeforeColumn62) {
  std::string name = "C:\\" + std::string(100, 'D') + "\\ARCHIVE.ZIP";
  std::string out;
  AppendHeading(name, out);
  std::string first = out.substr(0, out.find("\r\n"));
  EXPECT_EQ(first.size(), 61u);
  EXPECT_EQ(first.substr(0, 12), "Archive: ...");
  EXPECT_EQ(first.substr(first.size() - 12), "\\ARCHIVE.ZIP");
}

struct TotalsCase {
  std::uint64_t members;
  std::uint64_t length;
  std::uint64_t packed;
  std::string line;
  friend void PrintTo(const TotalsCase& c, std::ostream* os) {
    *os << c.members << " members, " << c.length << " bytes";
  }
};

class TotalsTest : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(TotalsTest, CountsTheMembersBeforeColumn62) {
  std::string out;
  AppendTotals(GetParam().members, GetParam().length, GetParam().packed, out);
  EXPECT_EQ(out, GetParam().line + "\r\n");
  EXPECT_LE(out.size() - 2, kLongestOtherLine);
}

INSTANTIATE_TEST_SUITE_P(
    Totals, TotalsTest,
    ::testing::Values(
        // Length in 1-10, compressed size in 17-26, saving in 28-31, the
        // count from 33.
        TotalsCase{0, 0, 0,
                   std::string(9, ' ') + "0" + std::string(15, ' ') + "0" +
                       "   0% 0 members"},
        TotalsCase{1, 5, 5,
                   std::string(9, ' ') + "5" + std::string(15, ' ') + "5" +
                       "   0% 1 member"},
        TotalsCase{22, 200153, 809,
                   "    200153" + std::string(13, ' ') + "809  99% 22 members"},
        TotalsCase{~0ULL, ~0ULL, ~0ULL,
                   " 16777215T" + std::string(7, ' ') +
                       "16777215T   0% 18446744073709551615 members"}));

struct MessageCase {
  std::string text;
  std::string name;
  std::string line;
  friend void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name + ": " + c.text);
  }
};

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, IsOneLineOfAtMost61Characters) {
  std::string out;
  AppendMessage(GetParam().text, GetParam().name, out);
  EXPECT_EQ(out, GetParam().line + "\r\n");
  auto parsed = ParseListing(out);
  EXPECT_EQ(parsed.lines.size(), 1u);
  EXPECT_EQ(parsed.long_other_lines, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageTest,
    ::testing::Values(
        MessageCase{"Not a ZIP archive", "X.ZIP", "Not a ZIP archive: X.ZIP"},
        MessageCase{"Usage", "", "Usage"},
        MessageCase{"Archive not found", std::string(60, 'N'),
                    "Archive not found: ..." + std::string(39, 'N')},
        MessageCase{"Archive not found", "A\nB", "Archive not found: A^JB"},
        MessageCase{std::string(70, 'T'), "X", std::string(61, 'T')}));

}  // namespace
}  // namespace lister
