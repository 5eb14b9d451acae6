// A ZIP64 archive of more than 65,535 members, made at test time by
// Python's zipfile, listed in process and by the built program.
#include <gtest/gtest.h>

#include <string>

#include "lister/byte_source.h"
#include "lister/lister.h"
#include "lister/zip_directory_reader.h"
#include "tests/lister/listing_checks.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace lister {
namespace {

using test_support::HaveProgram;
using test_support::ReadAll;
using test_support::ShellIn;
using test_support::WriteAll;

using namespace testing;  // NOLINT: the test helpers

constexpr int kMembers = 70000;

class ManyMembersTest : public ::testing::Test {
 protected:
  // Made once for the suite: writing 70,000 members takes Python a while.
  static void SetUpTestSuite() {
    if (!HaveProgram("python3")) return;
    test_support::ScratchDirectory dir{"lister"};
    std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for i in range(" +
        std::to_string(kMembers) +
        "):\n"
        "        z.writestr('dir/m%05d.txt' % i, b'')\n";
    WriteAll(dir / "make.py", script);
    if (ShellIn(dir.path(), "python3 make.py many.zip") != 0) return;
    bytes_ = new std::string(ReadAll(dir / "many.zip"));
  }
  static void TearDownTestSuite() {
    delete bytes_;
    bytes_ = nullptr;
  }
  void SetUp() override {
    if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    ASSERT_NE(bytes_, nullptr) << "python3 could not make the archive";
  }

  static std::string* bytes_;
};

std::string* ManyMembersTest::bytes_ = nullptr;

TEST_F(ManyMembersTest, ReadsTheZip64EndRecord) {
  MemoryByteSource source(*bytes_);
  ZipDirectoryReader reader(source);
  EXPECT_TRUE(reader.layout().zip64);
  EXPECT_EQ(reader.layout().declared_entries,
            static_cast<std::uint64_t>(kMembers));
  EXPECT_EQ(reader.ForEachEntry([](const ZipEntry&) {}),
            static_cast<std::uint64_t>(kMembers));
}

TEST_F(ManyMembersTest, ListsEveryMember) {
  MemoryByteSource source(*bytes_);
  StringSink sink;
  ASSERT_EQ(ListArchive(source, "MANY.ZIP", sink, sink), 0);
  ParsedListing listing = ParseListing(sink.out);
  ASSERT_EQ(listing.members.size(), static_cast<std::size_t>(kMembers));
  EXPECT_EQ(listing.members.front().name, "M00000.TXT");
  EXPECT_EQ(listing.members[65535].name, "M65535.TXT");
  EXPECT_EQ(listing.members.back().name, "M69999.TXT");
  EXPECT_EQ(listing.totals, "         0               0   0% 70000 members");
  EXPECT_TRUE(listing.crlf_only);
  EXPECT_GT(sink.writes.size(), 1u);
  EXPECT_TRUE(InWholeChunks(sink.writes, sink.out.size()));
}

// DOS's largest buffer is a few KB: the chunks are that size there, and
// the listing is the same byte for byte.
class SmallBufferSource : public MemoryByteSource {
 public:
  using MemoryByteSource::MemoryByteSource;
  std::size_t LargestBuffer() const override { return 8 * 1024; }
};

TEST_F(ManyMembersTest, ListsInChunksOfTheLargestBufferWhereThatIsLess) {
  MemoryByteSource source(*bytes_);
  StringSink sink;
  ASSERT_EQ(ListArchive(source, "MANY.ZIP", sink, sink), 0);
  SmallBufferSource small(*bytes_);
  StringSink small_sink;
  ASSERT_EQ(ListArchive(small, "MANY.ZIP", small_sink, small_sink), 0);
  EXPECT_EQ(small_sink.out, sink.out);
  ASSERT_GT(small_sink.writes.size(), 2u);
  for (std::size_t i = 0; i + 1 < small_sink.writes.size(); ++i) {
    ASSERT_EQ(small_sink.writes[i] % (8 * 1024), 0u) << "write " << i + 1;
  }
  EXPECT_LE(small_sink.writes.size(), small_sink.out.size() / (8 * 1024) + 1);
}

}  // namespace
}  // namespace lister
