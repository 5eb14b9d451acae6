// The POSIX host reads files ahead of the program, and no program can tell:
// positions, seeks, a file that grows or is cut while it is read, a handle
// duplicated or shared with a child all give what plain reads gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/host_files.h"
#include "platform/posix/posix_host.h"
#include "tests/support/files.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

// 200,000 bytes, each telling its position.
std::string Pattern(std::size_t size = 200'000) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  }
  return bytes;
}

class HostReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PosixHost::Options options;
    options.working_directory = dir_;
    host_ = std::make_unique<PosixHost>(std::move(options));
    Write(Pattern());
  }
  void Write(const std::string& bytes, bool append = false) {
    std::ofstream(dir_ + "/DATA.BIN",
                  std::ios::binary | (append ? std::ios::app : std::ios::trunc))
        << bytes;
  }
  DosHandle Open() {
    auto opened = host_->OpenFile("DATA.BIN", OpenAccess::kRead);
    EXPECT_TRUE(opened.ok());
    return opened.value;
  }
  std::string Read(DosHandle h, std::size_t count) {
    std::string out(count, '\0');
    auto read = host_->ReadFile(
        h, std::span(reinterpret_cast<std::uint8_t*>(out.data()), count));
    EXPECT_TRUE(read.ok());
    out.resize(read.value);
    return out;
  }
  std::uint64_t Position(DosHandle h) {
    return host_->SeekFile(h, SeekOrigin::kCurrent, 0).value;
  }

  test_support::ScratchDirectory scratch_{"RA"};
  std::string dir_ = scratch_.path().string();
  std::unique_ptr<PosixHost> host_;
};

TEST_F(HostReadAheadTest, ReadsOfEverySizeGiveTheFileInOrder) {
  const std::string pattern = Pattern();
  for (std::size_t size : {1u, 511u, 512u, 4096u, 65535u, 65536u, 70000u}) {
    SCOPED_TRACE(size);
    DosHandle h = Open();
    std::string all;
    for (std::string piece = Read(h, size); !piece.empty();
         piece = Read(h, size)) {
      // A file gives what was asked for until its end.
      if (all.size() + size <= pattern.size()) {
        EXPECT_EQ(piece.size(), size);
      }
      all += piece;
      EXPECT_EQ(Position(h), all.size());
    }
    EXPECT_EQ(all, pattern);
    host_->CloseFile(h);
  }
}

TEST_F(HostReadAheadTest, SmallAndLargeReadsMixedGiveTheFileInOrder) {
  const std::string pattern = Pattern();
  DosHandle h = Open();
  std::string all;
  for (std::size_t size : {100u, 20000u, 512u, 16383u, 16384u, 7u, 65536u,
                           1u, 70000u, 512u}) {
    all += Read(h, size);
    EXPECT_EQ(Position(h), all.size());
  }
  EXPECT_EQ(all, pattern.substr(0, all.size()));
  EXPECT_EQ(all.size(), 100u + 20000 + 512 + 16383 + 16384 + 7 + 65536 + 1 +
                            70000 + 512);
}

TEST_F(HostReadAheadTest, SeeksMoveFromWhereTheProgramIs) {
  const std::string pattern = Pattern();
  DosHandle h = Open();
  EXPECT_EQ(Read(h, 512), pattern.substr(0, 512));
  EXPECT_EQ(host_->SeekFile(h, SeekOrigin::kCurrent, -12).value, 500u);
  EXPECT_EQ(Read(h, 20), pattern.substr(500, 20));
  EXPECT_EQ(host_->SeekFile(h, SeekOrigin::kStart, 150'000).value, 150'000u);
  EXPECT_EQ(Read(h, 512), pattern.substr(150'000, 512));
  EXPECT_EQ(host_->SeekFile(h, SeekOrigin::kEnd, -5).value, pattern.size() - 5);
  EXPECT_EQ(Read(h, 512), pattern.substr(pattern.size() - 5));
  EXPECT_EQ(Read(h, 512), "");
}

TEST_F(HostReadAheadTest, AFileThatGrowsIsReadOnToItsNewEnd) {
  const std::string pattern = Pattern();
  DosHandle h = Open();
  EXPECT_EQ(Read(h, 512), pattern.substr(0, 512));
  Write("grown in the middle of a read", true);
  EXPECT_EQ(host_->SeekFile(h, SeekOrigin::kStart, 199'990).value, 199'990u);
  EXPECT_EQ(Read(h, 512), pattern.substr(199'990) + "grown in the middle of a read");
  EXPECT_EQ(Read(h, 512), "");
  Write(" and after its end", true);
  EXPECT_EQ(Read(h, 512), " and after its end");
}

TEST_F(HostReadAheadTest, AFileCutWhileItIsReadEndsWhereItWasCut) {
  const std::string pattern = Pattern();
  DosHandle h = Open();
  EXPECT_EQ(Read(h, 512), pattern.substr(0, 512));
  ASSERT_EQ(truncate((dir_ + "/DATA.BIN").c_str(), 600), 0);
  EXPECT_EQ(Read(h, 512), pattern.substr(512, 88));
  EXPECT_EQ(Read(h, 512), "");
  EXPECT_FALSE(host_->InputReady(h).value);
  ASSERT_EQ(truncate((dir_ + "/DATA.BIN").c_str(), 100), 0);
  EXPECT_EQ(Read(h, 512), "");
  EXPECT_EQ(Position(h), 600u);
}

TEST_F(HostReadAheadTest, InputReadyCountsWhatIsReadAhead) {
  DosHandle h = Open();
  Read(h, 512);
  EXPECT_TRUE(host_->InputReady(h).value);
  host_->SeekFile(h, SeekOrigin::kStart, 200'000 - 1);
  EXPECT_TRUE(host_->InputReady(h).value);
  Read(h, 1);
  EXPECT_FALSE(host_->InputReady(h).value);
}

TEST_F(HostReadAheadTest, DuplicatedHandlesShareOnePosition) {
  const std::string pattern = Pattern();
  DosHandle h = Open();
  EXPECT_EQ(Read(h, 512), pattern.substr(0, 512));
  auto copy = host_->DuplicateHandle(h);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(Read(copy.value, 100), pattern.substr(512, 100));
  EXPECT_EQ(Read(h, 100), pattern.substr(612, 100));
  EXPECT_EQ(Position(copy.value), 712u);
}

TEST_F(HostReadAheadTest, AChildReadsOnFromWhereTheProgramIsAndMovesIt) {
  const std::string pattern = Pattern();
  DosHandle h = Open();
  EXPECT_EQ(Read(h, 512), pattern.substr(0, 512));
  std::string script = dir_ + "/child";
  // One byte a read, so that it takes exactly ten; bash takes a handle
  // number of more than one digit.
  std::ofstream(script) << "#!/bin/bash\nexec /bin/dd bs=1 count=10 <&$1 > '"
                        << dir_ << "/child.out' 2>/dev/null\n";
  fs::permissions(script, fs::perms::owner_all);
  std::string text = std::to_string(h);
  std::string tail = std::string(1, static_cast<char>(text.size())) + text + "\r";
  ASSERT_TRUE(host_->Execute("CHILD", tail).ok());
  std::ifstream in(dir_ + "/child.out", std::ios::binary);
  std::string child((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(child, pattern.substr(512, 10));
  EXPECT_EQ(Read(h, 10), pattern.substr(522, 10));
}

}  // namespace
}  // namespace platform::posix
