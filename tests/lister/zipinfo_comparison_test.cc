// Our listing of every good fixture against what Info-ZIP's zipinfo says of
// the same archive: the same members in the same order, with the same
// names, sizes and CRCs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lister/byte_source.h"
#include "lister/lister.h"
#include "tests/lister/listing_checks.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace lister {
namespace {

using test_support::HaveProgram;
using test_support::Quoted;
using test_support::ReadAll;
using test_support::ShellIn;

using namespace testing;  // NOLINT: the test helpers

struct ZipinfoMember {
  std::string name;  // as zipinfo shows it, control characters as ^X
  std::string uncompressed;
  std::string compressed;
  std::string crc;
};

// The value after the colon of a "  label:   value" line of zipinfo -v,
// without a trailing " bytes".
std::string ValueOf(const std::string& line) {
  std::string value = Trim(line.substr(line.find(':') + 1));
  const std::string kBytes = " bytes";
  if (value.size() > kBytes.size() &&
      value.compare(value.size() - kBytes.size(), kBytes.size(), kBytes) == 0) {
    value.resize(value.size() - kBytes.size());
  }
  return value;
}

std::vector<ZipinfoMember> ParseZipinfo(const std::string& report) {
  std::vector<ZipinfoMember> members;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Central directory entry #", 0) == 0) {
      std::getline(in, line);  // dashes
      // A blank line, and where the entry does not follow its predecessor
      // a note about the gap and another blank line.
      while (std::getline(in, line) &&
             (line.empty() || line.rfind("  There are an extra ", 0) == 0)) {
      }
      members.push_back(
          {line.substr(std::min<std::size_t>(2, line.size())), "", "", ""});
    } else if (members.empty()) {
      continue;
    } else if (line.find("32-bit CRC value (hex):") != std::string::npos) {
      members.back().crc = ValueOf(line);
    } else if (line.find("  compressed size:") == 0) {
      members.back().compressed = ValueOf(line);
    } else if (line.find("  uncompressed size:") == 0) {
      members.back().uncompressed = ValueOf(line);
    }
  }
  return members;
}

// The shown name from zipinfo's rendering: its control characters are
// already "^X", so what is left is the last component and upper case.
std::string ExpectedName(std::string name) {
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
    name.pop_back();
  }
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

class ZipinfoComparisonTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ZipinfoComparisonTest, AgreesOnNamesSizesAndCrcs) {
  if (!HaveProgram("zipinfo")) GTEST_SKIP() << "zipinfo is not installed";
  test_support::ScratchDirectory dir{"lister"};
  int code =
      // zipinfo shows names in the characters of its locale, so it is given
      // one that has them all, whatever the caller's.
      ShellIn(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE= TZ=UTC0 zipinfo -v " +
                              Quoted(FixturePath(GetParam())) +
                              " > report.txt 2>&1");
  // 1: a warning, 2 and 3: damage it read past.
  ASSERT_TRUE(code >= 0 && code <= 3) << "zipinfo ended with " << code;
  std::vector<ZipinfoMember> expected =
      ParseZipinfo(ReadAll(dir / "report.txt"));
  ASSERT_FALSE(expected.empty());

  std::string bytes = ReadFixture(GetParam());
  MemoryByteSource source(bytes);
  StringSink sink;
  // An archive whose directory is away from where its end record says is
  // listed whole, then called damaged, as zipinfo does.
  int listed = ListArchive(source, GetParam(), sink, sink);
  ASSERT_TRUE(listed == exit_code::kListed || listed == exit_code::kDamaged)
      << listed;
  ParsedListing ours = ParseListing(sink.out);
  ASSERT_EQ(ours.members.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i + 1) + ", " + expected[i].name);
    EXPECT_EQ(ours.members[i].name, ExpectedName(expected[i].name));
    EXPECT_EQ(ours.members[i].length, expected[i].uncompressed);
    EXPECT_EQ(ours.members[i].packed, expected[i].compressed);
    EXPECT_EQ(ours.members[i].crc, expected[i].crc);
  }
}

INSTANTIATE_TEST_SUITE_P(
    GoodFixtures, ZipinfoComparisonTest,
    ::testing::Values(
        "iz_tree_deflate.zip", "iz_comment.zip", "iz_comment_eocdsig.zip",
        "iz_encrypted.zip", "iz_stream_files.zip", "py_cp437_names.zip",
        "py_utf8_flag.zip", "py_utf8_noflag.zip", "py_tree_zip64forced.zip",
        "py_datadesc_deflated.zip", "py_duplicate_names.zip",
        "py_odd_names.zip", "py_msdos_host.zip", "7z_tree_deflate.zip",
        "7z_aes256.zip", "bsdtar_tree_deflate.zip", "bsdtar_zip64.zip",
        "sfx_junk_fixed.zip", "sfx_junk_unfixed.zip", "bad_trailing_junk.zip",
        "damaged_offset_minus100.zip", "damaged_offset_plus100.zip",
        "damaged_front_added100.zip", "damaged_front_cut100.zip",
        "damaged_count_large.zip", "damaged_count_small.zip",
        "fake_end_in_member.zip"),
    [](const ::testing::TestParamInfo<std::string>& param) {
      return param.param.substr(0, param.param.find('.'));
    });

}  // namespace
}  // namespace lister
