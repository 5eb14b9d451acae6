// Every fixture against Info-ZIP's zipinfo and Python's zipfile: the same
// members in the same order, and damage where unzip sees damage. Where the
// two peers disagree the row says so, and the lister follows Info-ZIP.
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
using test_support::WriteAll;

using namespace testing;  // NOLINT: the test helpers

// Prints each member's stored name bytes, one per line, with control
// characters shown as the listing shows them; or "FAILED" when zipfile
// cannot read the archive.
constexpr char kZipfileNames[] = R"(
import sys, zipfile
try:
    members = zipfile.ZipFile(sys.argv[1]).infolist()
except Exception:
    print("FAILED")
    sys.exit(0)
out = sys.stdout.buffer
for m in members:
    raw = m.orig_filename.encode("utf-8" if m.flag_bits & 0x800 else "cp437")
    out.write(raw.replace(b"\n", b"^J") + b"\n")
)";

// The name as the listing shows it: its last part, upper-cased, control
// characters as "^X".
std::string Shown(std::string name) {
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
    name.pop_back();
  }
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  std::string shown;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('^');
      shown.push_back(static_cast<char>(byte ^ 0x40));
    } else {
      shown.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
  }
  return shown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

enum class Peers {
  kAgree,
  kZipfileFails,  // zipfile cannot read what unzip lists
  kEmpty,         // zipinfo ends with 1 for an archive without members
};

struct PeerCase {
  std::string file;
  Peers peers = Peers::kAgree;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.file; }

class PeerAgreementTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerAgreementTest, ListsWhatUnzipAndZipfileList) {
  if (!HaveProgram("zipinfo") || !HaveProgram("python3")) {
    GTEST_SKIP() << "zipinfo or python3 is not installed";
  }
  const PeerCase& c = GetParam();
  test_support::ScratchDirectory dir{"lister"};
  std::string path = Quoted(FixturePath(c.file));
  // zipinfo -1 renders control characters in names as ^X already.
  int zipinfo_code =
      ShellIn(dir.path(), "LC_ALL=C.UTF-8 LANGUAGE= zipinfo -1 " + path +
                              " > zipinfo.txt 2>/dev/null");
  std::vector<std::string> zipinfo_names;
  if (zipinfo_code <= 3) {
    for (const std::string& name : Lines(ReadAll(dir / "zipinfo.txt"))) {
      zipinfo_names.push_back(Shown(name));
    }
  }
  if (c.peers == Peers::kEmpty) zipinfo_names.clear();
  WriteAll(dir / "names.py", kZipfileNames);
  ASSERT_EQ(ShellIn(dir.path(), "LC_ALL=C.UTF-8 python3 names.py " + path +
                                    " > zipfile.txt"),
            0);
  std::vector<std::string> zipfile_names;
  std::vector<std::string> zipfile_lines = Lines(ReadAll(dir / "zipfile.txt"));
  bool zipfile_failed = zipfile_lines == std::vector<std::string>{"FAILED"};
  if (!zipfile_failed) {
    for (const std::string& name : zipfile_lines) {
      zipfile_names.push_back(Shown(name));
    }
  }

  Listed listed = ListBytes(ReadFixture(c.file), c.file);
  std::vector<std::string> ours = Names(ParseListing(listed.out));

  EXPECT_EQ(ours, zipinfo_names);
  bool unzip_sees_damage = zipinfo_code != 0 && c.peers != Peers::kEmpty;
  EXPECT_EQ(listed.exit_code != 0, unzip_sees_damage)
      << "ours " << listed.exit_code << ", zipinfo " << zipinfo_code;
  if (c.peers == Peers::kZipfileFails) {
    EXPECT_TRUE(zipfile_failed);
  } else if (zipfile_failed) {
    EXPECT_TRUE(ours.empty());
    EXPECT_NE(listed.exit_code, 0);
  } else {
    EXPECT_EQ(ours, zipfile_names);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PeerAgreementTest,
    ::testing::Values(
        PeerCase{"7z_aes256.zip"}, PeerCase{"7z_tree_deflate.zip"},
        PeerCase{"bad_gzip_named.zip"}, PeerCase{"bad_not_a_zip.zip"},
        PeerCase{"bad_trailing_junk.zip"}, PeerCase{"bad_truncated_half.zip"},
        PeerCase{"bad_zero_bytes.zip"}, PeerCase{"bsdtar_tree_deflate.zip"},
        PeerCase{"bsdtar_zip64.zip"}, PeerCase{"damaged_count_large.zip"},
        PeerCase{"damaged_count_small.zip"},
        PeerCase{"damaged_front_added100.zip"},
        PeerCase{"damaged_front_cut100.zip"},
        PeerCase{"damaged_offset_minus100.zip"},
        PeerCase{"damaged_offset_plus100.zip"},
        PeerCase{"fake_end_in_member.zip"}, PeerCase{"iz_comment.zip"},
        // The comment ends with a signature too short for a record: unzip
        // passes over it, zipfile takes it and fails.
        PeerCase{"iz_comment_eocdsig.zip", Peers::kZipfileFails},
        PeerCase{"iz_empty.zip", Peers::kEmpty}, PeerCase{"iz_encrypted.zip"},
        PeerCase{"iz_stream_files.zip"}, PeerCase{"iz_tree_deflate.zip"},
        PeerCase{"py_comment_fake_eocd.zip"}, PeerCase{"py_cp437_names.zip"},
        PeerCase{"py_datadesc_deflated.zip"},
        PeerCase{"py_duplicate_names.zip"}, PeerCase{"py_msdos_host.zip"},
        PeerCase{"py_odd_names.zip"}, PeerCase{"py_tree_zip64forced.zip"},
        PeerCase{"py_utf8_flag.zip"}, PeerCase{"py_utf8_noflag.zip"},
        PeerCase{"sfx_junk_fixed.zip"}, PeerCase{"sfx_junk_unfixed.zip"}),
    [](const ::testing::TestParamInfo<PeerCase>& row) {
      return row.param.file.substr(0, row.param.file.find('.'));
    });

}  // namespace
}  // namespace lister
