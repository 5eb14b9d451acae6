// The POSIX host never writes a file through a symbolic link: creating,
// truncating or opening for writing a name that is a link is refused as a
// read-only file is, and the link's target keeps its bytes. Reading through
// a link works. A scratch file is never made through one either, and is
// its owner's alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/host_files.h"
#include "platform/posix/posix_host.h"
#include "tests/support/files.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class Call {
  kCreate,
  kCreateNew,
  kCreateScratch,
  kOpenWrite,
  kOpenReadWrite,
  kOpenRead
};

struct LinkCase {
  const char* label;
  Call call;
  bool dangling;
  std::uint16_t error;  // 0: the call succeeds
  friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }
};

class HostLinkTest : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ + "/work");
    PosixHost::Options options;
    options.working_directory = dir_ + "/work";
    host_ = std::make_unique<PosixHost>(std::move(options));
  }
  test_support::ScratchDirectory scratch_{"HL"};
  std::string dir_ = scratch_.path().string();
  std::unique_ptr<PosixHost> host_;
};

TEST_P(HostLinkTest, NeverWritesThroughALink) {
  const LinkCase& c = GetParam();
  fs::path target = fs::path(dir_) / "target";
  if (!c.dangling) std::ofstream(target, std::ios::binary) << "target's own";
  fs::create_symlink("../target", fs::path(dir_) / "work" / "LINK.TXT");

  DosResult<DosHandle> result;
  switch (c.call) {
    case Call::kCreate:
      result = host_->CreateFile("LINK.TXT", 0);
      break;
    case Call::kCreateNew:
      result = host_->CreateNewFile("LINK.TXT", 0);
      break;
    case Call::kCreateScratch:
      result = host_->CreateScratchFile("LINK.TXT");
      break;
    case Call::kOpenWrite:
      result = host_->OpenFile("LINK.TXT", OpenAccess::kWrite);
      break;
    case Call::kOpenReadWrite:
      result = host_->OpenFile("LINK.TXT", OpenAccess::kReadWrite);
      break;
    case Call::kOpenRead:
      result = host_->OpenFile("LINK.TXT", OpenAccess::kRead);
      break;
  }
  EXPECT_EQ(result.status.error(), c.error);
  if (result.ok()) {
    std::uint8_t buffer[32];
    auto read = host_->ReadFile(result.value, buffer);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read.value),
              "target's own");
    host_->CloseFile(result.value);
  } else {
    EXPECT_EQ(host_->ExtendedError(), c.error);
  }
  EXPECT_TRUE(fs::is_symlink(fs::path(dir_) / "work" / "LINK.TXT"));
  if (c.dangling) {
    EXPECT_FALSE(fs::exists(target));
  } else {
    EXPECT_EQ(Bytes(target), "target's own");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HostLinkTest,
    ::testing::Values(
        LinkCase{"Create", Call::kCreate, false, dos_error::kAccessDenied},
        LinkCase{"CreateDangling", Call::kCreate, true,
                 dos_error::kAccessDenied},
        LinkCase{"CreateNew", Call::kCreateNew, false, dos_error::kFileExists},
        LinkCase{"CreateNewDangling", Call::kCreateNew, true,
                 dos_error::kFileExists},
        LinkCase{"CreateScratch", Call::kCreateScratch, false,
                 dos_error::kFileExists},
        LinkCase{"CreateScratchDangling", Call::kCreateScratch, true,
                 dos_error::kFileExists},
        LinkCase{"OpenForWriting", Call::kOpenWrite, false,
                 dos_error::kAccessDenied},
        LinkCase{"OpenForReadingAndWriting", Call::kOpenReadWrite, false,
                 dos_error::kAccessDenied},
        LinkCase{"OpenForReading", Call::kOpenRead, false, 0}),
    [](const auto& row) { return std::string(row.param.label); });

// A scratch file is its owner's alone from the moment it is made, whatever
// the umask lets others have.
TEST_F(HostLinkTest, AScratchFileIsTheOwnersAlone) {
  auto made = host_->CreateScratchFile("PIPE.$$$");
  ASSERT_TRUE(made.ok());
  host_->CloseFile(made.value);
  fs::perms perms =
      fs::status(fs::path(dir_) / "work" / "PIPE.$$$").permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
}

}  // namespace
}  // namespace platform::posix
