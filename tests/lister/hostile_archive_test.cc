// Archives that no honest tool writes: directories that lie about their
// size, place or count, ZIP64 records that point nowhere, and sweeps of
// cut and corrupted copies of a real archive. Each must end with a listing,
// with one line and an error exit, or with the members that can be read
// followed by one line on the damage and an error exit; never with a crash
// or a read outside the data (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lister/byte_source.h"
#include "lister/lister.h"
#include "lister/zip_directory_reader.h"
#include "tests/lister/listing_checks.h"
#include "tests/lister/zip_builder.h"

namespace lister {
namespace {

using namespace testing;  // NOLINT: the builder's vocabulary

Listed List(const std::string& bytes) { return ListBytes(bytes, "H.ZIP"); }

std::string OneEntry(const std::string& name = "A.TXT") {
  CentralEntry e;
  e.name = name;
  return Entry(e);
}

constexpr bool kAlone = true;  // the line is all there is
constexpr bool kAfterListing = false;

struct HostileCase {
  std::string what;
  std::string bytes;
  int exit_code;
  std::string line;  // the last line of the output
  bool alone = kAfterListing;
  std::vector<std::string> members = {};  // listed before the line
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class HostileArchiveTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchiveTest, GivesOneLineOrAListing) {
  const HostileCase& c = GetParam();
  Listed listed = List(c.bytes);
  EXPECT_EQ(listed.exit_code, c.exit_code);
  ParsedListing parsed = ParseListing(listed.out);
  ASSERT_FALSE(parsed.lines.empty());
  EXPECT_EQ(parsed.lines.back(), c.line);
  EXPECT_TRUE(parsed.crlf_only);
  EXPECT_EQ(parsed.long_other_lines, 0);
  if (c.alone) {
    EXPECT_EQ(parsed.lines.size(), 1u);
  } else {
    EXPECT_EQ(parsed.lines[0], "Archive: H.ZIP");
    EXPECT_EQ(Names(parsed), c.members);
  }
}

std::string NameRunsPastTheEnd() {
  CentralEntry e;
  e.name_length = 500;
  std::string directory = Entry(e);
  return ArchiveOf(directory, 1);
}

std::string ExtraRunsPastTheEnd() {
  CentralEntry e;
  e.extra_length = 0xFFFF;
  return ArchiveOf(Entry(e), 1);
}

std::string CountOf65535() {
  std::string directory = OneEntry();
  return directory + EndRecord(65535, directory.size(), 0);
}

std::string OffsetBeyondTheFile() {
  std::string directory = OneEntry();
  return directory + EndRecord(1, directory.size(), 1'000'000);
}

std::string SizeBeyondTheFile() {
  std::string directory = OneEntry();
  return directory + EndRecord(1, 0xFFFFFF00, 0);
}

std::string Zip64LocatorOutside(bool classic_markers) {
  std::string directory = OneEntry();
  std::string end = classic_markers ? EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
                                    : EndRecord(1, directory.size(), 0);
  return directory + Zip64Locator(0x7FFF'FFFF'FFFF) + end;
}

std::string Zip64Archive(const std::string& front, std::uint64_t count,
                         std::uint64_t size_delta = 0) {
  std::string directory = OneEntry() + OneEntry("B.TXT");
  std::uint64_t zip64_at = directory.size();
  return front + directory +
         Zip64EndRecord(count, directory.size() + size_delta, 0) +
         Zip64Locator(zip64_at) + EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

std::string Zip64OffsetOverflow() {
  std::string directory = OneEntry();
  std::string zip64;
  Put32(zip64, 0x06064B50);
  Put64(zip64, 44);
  Put32(zip64, 0x002D002D);
  Put64(zip64, 0);
  Put64(zip64, 1);
  Put64(zip64, 1);
  Put64(zip64, 0xFFFF'FFFF'FFFF'FFF0ULL);  // size
  Put64(zip64, 0x100);                     // offset
  return directory + zip64 + Zip64Locator(directory.size()) +
         EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

std::string SecondEntryWithoutSignature() {
  std::string second = OneEntry("B.TXT");
  second[0] = 'X';
  std::string directory = OneEntry() + second;
  return ArchiveOf(directory, 2);
}

std::string HeaderCutShort() {
  std::string directory = OneEntry().substr(0, 30);
  return ArchiveOf(directory, 1);
}

std::string CountedButEmpty() { return EndRecord(3, 0, 0); }

std::string WrappedCount() {
  std::string directory = OneEntry("A") + OneEntry("B") + OneEntry("C");
  return ArchiveOf(directory, 1);
}

std::string ManyFalseEndRecords() {
  std::string comment;
  while (comment.size() + 4 <= 65535) comment += "PK\x05\x06";
  comment.resize(65535, 'x');
  return ArchiveOf(OneEntry(), 1, "", comment);
}

std::string FalseEndRecordPointingAtADirectory() {
  // The comment holds a record that names the real directory too, but its
  // comment length does not reach the end of the file.
  std::string directory = OneEntry();
  std::string fake = EndRecord(1, directory.size(), 0, "");
  fake[20] = 9;
  return ArchiveOf(directory, 1, "", "ab" + fake + "cd");
}

std::string FrontDataWithExtraGap() {
  // Something sits between the directory and its end record; the record's
  // own offset is right.
  std::string directory = OneEntry();
  return directory + "GAPGAP" + EndRecord(1, directory.size(), 0);
}

std::string DirectoryOnlyHeader() {
  // The signature and nothing else.
  std::string directory = "PK\x01\x02";
  return ArchiveOf(directory, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"name length runs past the end", NameRunsPastTheEnd(), 4,
                    "Damaged (entry 1 overruns the directory): H.ZIP"},
        HostileCase{"extra length runs past the end", ExtraRunsPastTheEnd(), 4,
                    "Damaged (entry 1 overruns the directory): H.ZIP"},
        HostileCase{"count of 65535, one entry", CountOf65535(), 4,
                    "Damaged (65535 members counted, 1 found): H.ZIP",
                    kAfterListing, {"A.TXT"}},
        HostileCase{"offset beyond the file", OffsetBeyondTheFile(), 4,
                    "Damaged (1000000 bytes missing): H.ZIP", kAfterListing,
                    {"A.TXT"}},
        HostileCase{"size beyond the file", SizeBeyondTheFile(), 4,
                    "Damaged (directory larger than the file): H.ZIP", kAlone},
        HostileCase{"ZIP64 locator outside the file", Zip64LocatorOutside(true),
                    4, "Damaged (ZIP64 end record missing): H.ZIP", kAlone},
        HostileCase{"stray ZIP64 locator, classic record whole",
                    Zip64LocatorOutside(false), 4,
                    "Damaged (20 bytes too many): H.ZIP", kAfterListing,
                    {"A.TXT"}},
        HostileCase{"ZIP64 count far beyond the directory",
                    Zip64Archive("", ~0ULL), 4,
                    "Damaged (18446744073709551615 members counted, 2 found): "
                    "...P",
                    kAfterListing, {"A.TXT", "B.TXT"}},
        HostileCase{"ZIP64 size past its end record", Zip64Archive("", 2, 1000),
                    4, "Damaged (directory larger than the file): H.ZIP",
                    kAlone},
        HostileCase{"ZIP64 size and offset overflow", Zip64OffsetOverflow(), 4,
                    "Damaged (directory larger than the file): H.ZIP", kAlone},
        HostileCase{"second entry without signature",
                    SecondEntryWithoutSignature(), 4,
                    "Damaged (entry 2 has no signature): H.ZIP", kAfterListing,
                    {"A.TXT"}},
        HostileCase{"entry header cut short", HeaderCutShort(), 4,
                    "Damaged (entry 1 is cut short): H.ZIP"},
        HostileCase{"signature and nothing else", DirectoryOnlyHeader(), 4,
                    "Damaged (entry 1 is cut short): H.ZIP"},
        HostileCase{"entries counted, directory empty", CountedButEmpty(), 4,
                    "Damaged (directory missing): H.ZIP", kAlone},
        HostileCase{"no directory at the offset",
                    std::string(46, 'x') + EndRecord(1, 46, 0), 4,
                    "Damaged (no directory at its offset): H.ZIP", kAlone},
        HostileCase{"only an end record's signature", "PK\x05\x06", 3,
                    "Not a ZIP archive: H.ZIP", kAlone},
        // The last signature is the end record, as unzip and zipfile take
        // it: one in the comment hides the real one.
        HostileCase{"a comment full of end signatures", ManyFalseEndRecords(),
                    4, "Damaged (directory larger than the file): H.ZIP",
                    kAlone},
        HostileCase{"a false record naming the directory",
                    FalseEndRecordPointingAtADirectory(), 4,
                    "Damaged (24 bytes too many): H.ZIP", kAfterListing,
                    {"A.TXT"}},
        HostileCase{"a gap before the end record", FrontDataWithExtraGap(), 4,
                    "Damaged (6 bytes too many): H.ZIP", kAfterListing,
                    {"A.TXT"}},
        HostileCase{"more entries than counted", WrappedCount(), 4,
                    "Damaged (1 members counted, 3 found): H.ZIP",
                    kAfterListing, {"A", "B", "C"}},
        HostileCase{"ZIP64 with data in front",
                    Zip64Archive(std::string(300, 'M'), 2), 4,
                    "Damaged (300 bytes too many): H.ZIP", kAfterListing,
                    {"A.TXT", "B.TXT"}}));


// A comment that holds a whole false archive: an entry and an end record
// that points at it. `tail` follows the false record.
std::string ArchiveWithFalseArchiveInComment(const std::string& tail) {
  std::string directory = OneEntry();
  std::size_t comment_at = directory.size() + 22;
  std::string fake_entry = OneEntry("FAKE.TXT");
  std::string comment =
      fake_entry + EndRecord(1, fake_entry.size(), comment_at) + tail;
  return ArchiveOf(directory, 1, "", comment);
}

// The comment is the archive's last bytes, so what it holds is what unzip
// and zipfile read, as the lister does; a false archive inside a member's
// data, which the real directory follows, is never read
// (fake_end_in_member.zip among the fixtures).
TEST(HostileArchiveTest, TakesTheLastEndRecordAsUnzipAndZipfileDo) {
  for (const std::string tail : {"xyz", ""}) {
    Listed listed = List(ArchiveWithFalseArchiveInComment(tail));
    EXPECT_EQ(listed.exit_code, 0) << tail;
    EXPECT_EQ(Names(ParseListing(listed.out)),
              std::vector<std::string>{"FAKE.TXT"})
        << tail;
  }
}

TEST(HostileArchiveTest, FindsAZip64DirectoryBehindDataInFront) {
  std::string bytes = Zip64Archive(std::string(300, 'M'), 2);
  MemoryByteSource source(bytes);
  ZipDirectoryReader reader(source);
  EXPECT_TRUE(reader.layout().zip64);
  EXPECT_EQ(reader.layout().prefix_bytes, 300u);
  EXPECT_EQ(reader.layout().directory_offset, 300u);
  EXPECT_EQ(Names(ParseListing(List(bytes).out)),
            (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

TEST(Zip64ExtraTest, GivesSizesAndOffsetsOver4GiB) {
  CentralEntry e;
  e.name = "HUGE.DAT";
  e.compressed = 0xFFFFFFFF;
  e.uncompressed = 0xFFFFFFFF;
  e.local_offset = 0xFFFFFFFF;
  e.extra = Zip64Extra(5ULL << 30, 6ULL << 30, 7ULL << 30);
  std::string bytes = ArchiveOf(Entry(e), 1);
  MemoryByteSource source(bytes);
  ZipDirectoryReader reader(source);
  std::vector<ZipEntry> entries;
  reader.ForEachEntry([&](const ZipEntry& entry) { entries.push_back(entry); });
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].uncompressed_size, 5ULL << 30);
  EXPECT_EQ(entries[0].compressed_size, 6ULL << 30);
  EXPECT_EQ(entries[0].local_header_offset, 7ULL << 30);

  ParsedListing parsed = ParseListing(List(bytes).out);
  ASSERT_EQ(parsed.members.size(), 1u);
  EXPECT_EQ(parsed.members[0].length, "5368709120");
  EXPECT_EQ(parsed.members[0].packed, "6442450944");
  EXPECT_EQ(parsed.members[0].saving, "-20%");
  EXPECT_EQ(parsed.members[0].name, "HUGE.DAT");
}

TEST(Zip64ExtraTest, TakesOnlyTheFieldsThatAreAllOnes) {
  CentralEntry e;
  e.compressed = 77;
  e.uncompressed = 0xFFFFFFFF;
  // The field after the ones needed, which must not be taken as the
  // compressed size.
  std::string data;
  Put64(data, 1ULL << 33);
  Put64(data, 999);
  std::string extra;
  Put16(extra, 0x5455);  // another field first
  Put16(extra, 1);
  extra += "x";
  Put16(extra, 0x0001);
  Put16(extra, data.size());
  e.extra = extra + data;
  std::string bytes = ArchiveOf(Entry(e), 1);
  ParsedListing parsed = ParseListing(List(bytes).out);
  ASSERT_EQ(parsed.members.size(), 1u);
  EXPECT_EQ(parsed.members[0].length, "8589934592");
  EXPECT_EQ(parsed.members[0].packed, "77");
}

TEST(Zip64ExtraTest, LeavesAllOnesWhenTheFieldIsShortOrBroken) {
  CentralEntry e;
  e.compressed = 0xFFFFFFFF;
  e.uncompressed = 0xFFFFFFFF;
  std::string data;
  Put64(data, 12345);
  std::string extra;
  Put16(extra, 0x0001);
  Put16(extra, data.size());
  e.extra = extra + data;  // room for the first field only
  CentralEntry broken = e;
  broken.extra = extra.substr(0, 2) + "\xFF\xFF" + "abc";  // runs past
  std::string bytes = ArchiveOf(Entry(e) + Entry(broken), 2);
  ParsedListing parsed = ParseListing(List(bytes).out);
  ASSERT_EQ(parsed.members.size(), 2u);
  EXPECT_EQ(parsed.members[0].length, "12345");
  EXPECT_EQ(parsed.members[0].packed, "4294967295");
  EXPECT_EQ(parsed.members[1].length, "4294967295");
}

void ExpectWellFormed(const Listed& listed, const std::string& what) {
  ParsedListing parsed = ParseListing(listed.out);
  EXPECT_TRUE(parsed.crlf_only) << what;
  EXPECT_EQ(parsed.long_other_lines, 0) << what;
  switch (listed.exit_code) {
    case exit_code::kListed:
      EXPECT_EQ(parsed.lines.at(0), "Archive: H.ZIP") << what;
      break;
    case exit_code::kNotZip:
      EXPECT_EQ(parsed.lines.size(), 1u) << what;
      break;
    case exit_code::kDamaged:
      // The line alone, or after the members that could be read.
      EXPECT_EQ(parsed.lines.back().rfind("Damaged (", 0), 0u) << what;
      if (parsed.lines.size() > 1) {
        EXPECT_EQ(parsed.lines.at(0), "Archive: H.ZIP") << what;
      }
      break;
    default:
      ADD_FAILURE() << what << ": exit code " << listed.exit_code;
  }
}

TEST(CorruptionSweepTest, EveryCutOfAnArchive) {
  const std::string bytes = ReadFixture("iz_stream_files.zip");
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    Listed listed = List(bytes.substr(0, length));
    ExpectWellFormed(listed, "cut at " + std::to_string(length));
    EXPECT_NE(listed.exit_code, 0) << "cut at " << length;
  }
}

TEST(CorruptionSweepTest, EveryByteOfTheDirectoryAndEndRecordChanged) {
  const std::string bytes = ReadFixture("bsdtar_zip64.zip");
  // From the directory (offset 3200) to the end, ZIP64 records included.
  for (std::size_t at = 3200; at < bytes.size(); ++at) {
    for (unsigned char value : {0x00, 0xFF, 0x80}) {
      std::string corrupt = bytes;
      corrupt[at] = static_cast<char>(value);
      ExpectWellFormed(List(corrupt), "byte " + std::to_string(at) + " = " +
                                          std::to_string(value));
    }
  }
}

TEST(CorruptionSweepTest, RandomDamageToTheTail) {
  std::mt19937 random(20240305);
  for (const char* fixture :
       {"iz_comment.zip", "py_comment_fake_eocd.zip", "sfx_junk_unfixed.zip",
        "py_tree_zip64forced.zip"}) {
    const std::string bytes = ReadFixture(fixture);
    std::uniform_int_distribution<std::size_t> place(bytes.size() / 2,
                                                     bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int run = 0; run < 400; ++run) {
      std::string corrupt = bytes;
      for (int n = 0; n < 1 + run % 8; ++n) {
        corrupt[place(random)] = static_cast<char>(value(random));
      }
      ExpectWellFormed(List(corrupt),
                       std::string(fixture) + " run " + std::to_string(run));
    }
  }
}

}  // namespace
}  // namespace lister
