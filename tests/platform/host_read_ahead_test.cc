// The POSIX host reads files ahead of the program, and no program can tell:
// positions, seeks, a file that grows or is cut while it is read, a handle
// duplicated or shared with a child all give what plain reads gave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/host_files.h"
#include "platform/posix/posix_host.h"
#include "tests/support/child_process.h"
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

// --- Read leases -------------------------------------------------------------

// A handle that has read on at some length holds a read lease on its file,
// and nothing it reads then is checked against the file: a change from
// elsewhere must still show at the next read, and whoever makes it must
// not wait for the kernel's lease-break time.
constexpr std::size_t kReadOnBytes = 16 * 512;

int LeaseOf(DosHandle h) { return fcntl(static_cast<int>(h), F_GETLEASE); }

// Runs `change` in a child process and answers whether it ended well and
// within a few seconds (a lease that nobody gives back holds it up for
// 45 seconds here).
bool ChangedFromAnotherProcess(const std::function<bool()>& change) {
  int status = test_support::StatusOfChild([&] {
    auto start = std::chrono::steady_clock::now();
    bool done = change();
    bool prompt =
        std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
    return done && prompt ? 0 : 1;
  });
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteAt(const std::string& path, const std::string& bytes, off_t at,
             bool cut) {
  int fd = open(path.c_str(), O_WRONLY | (cut ? O_TRUNC : 0));
  if (fd < 0) return false;
  bool written = pwrite(fd, bytes.data(), bytes.size(), at) ==
                 static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && written;
}

TEST_F(HostReadAheadTest, AChangeToALeasedFileShowsAtTheNextRead) {
  const std::string path = dir_ + "/DATA.BIN";
  struct Row {
    const char* name;
    std::function<bool()> change;
  };
  const Row rows[] = {
      {"cut by this process",
       [&] { return truncate(path.c_str(), kReadOnBytes + 700) == 0; }},
      {"cut by another process",
       [&] {
         return ChangedFromAnotherProcess(
             [&] { return truncate(path.c_str(), kReadOnBytes + 700) == 0; });
       }},
      {"written over by another process",
       [&] {
         return ChangedFromAnotherProcess([&] {
           return WriteAt(path, std::string(3000, '#'), kReadOnBytes + 100,
                          false);
         });
       }},
      // The suite's own programs open files without waiting (a FIFO must
      // not hold them up), which a lease answers with EWOULDBLOCK.
      {"written over by another program of the suite",
       [&] {
         return ChangedFromAnotherProcess([&] {
           PosixHost::Options options;
           options.working_directory = dir_;
           PosixHost other(std::move(options));
           auto opened = other.OpenFile("DATA.BIN", OpenAccess::kReadWrite);
           if (!opened.ok()) return false;
           const std::string bytes(700, '@');
           auto written = other.WriteFile(
               opened.value,
               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         bytes.size()));
           return written.ok() && written.value == bytes.size() &&
                  other.CloseFile(opened.value).ok();
         });
       }},
      {"written anew, shorter, by another process",
       [&] {
         return ChangedFromAnotherProcess([&] {
           return WriteAt(path, std::string(kReadOnBytes + 5000, 'z'), 0, true);
         });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Write(Pattern());
    DosHandle h = Open();
    std::string before;
    for (std::size_t read = 0; read < kReadOnBytes; read += 512) {
      before += Read(h, 512);
    }
    EXPECT_EQ(before, Pattern().substr(0, kReadOnBytes));
    ASSERT_EQ(LeaseOf(h), F_RDLCK);
    ASSERT_TRUE(row.change());
    std::string rest;
    for (std::string piece = Read(h, 512); !piece.empty();
         piece = Read(h, 512)) {
      rest += piece;
    }
    std::ifstream in(path, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rest, now.substr(kReadOnBytes));
    host_->CloseFile(h);
  }
}

TEST_F(HostReadAheadTest, NoLeaseIsTakenWhereTheFileIsOpenForWriting) {
  const std::string pattern = Pattern();
  int writer = open((dir_ + "/DATA.BIN").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  DosHandle h = Open();
  EXPECT_EQ(Read(h, 512), pattern.substr(0, 512));
  for (std::size_t read = 512; read < kReadOnBytes; read += 512) Read(h, 512);
  EXPECT_EQ(LeaseOf(h), F_UNLCK);
  ASSERT_EQ(ftruncate(writer, kReadOnBytes + 10), 0);
  EXPECT_EQ(Read(h, 512), pattern.substr(kReadOnBytes, 10));
  close(writer);
}

// A program started meanwhile may keep the handle after it has ended, and
// a lease then outlives whoever answers for it.
TEST_F(HostReadAheadTest, AHandleOpenWhenAProgramStartedHoldsNoLease) {
  std::string script = dir_ + "/child";
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  fs::permissions(script, fs::perms::owner_all);
  DosHandle h = Open();
  Read(h, 512);
  ASSERT_TRUE(host_->Execute("CHILD", std::string(1, '\0') + "\r").ok());
  for (std::size_t read = 0; read < kReadOnBytes; read += 512) Read(h, 512);
  EXPECT_EQ(LeaseOf(h), F_UNLCK);
}

// A program that takes this process's place knows nothing of leases: the
// lease is given back before it starts, or the kernel's signal would end
// it when the file is cut.
TEST_F(HostReadAheadTest, AProgramInThisProcessesPlaceInheritsNoLease) {
  std::string script = dir_ + "/cutter";
  std::ofstream(script)
      << "#!/bin/sh\ntruncate -s 100 DATA.BIN && echo cut > CUT.OUT\n";
  fs::permissions(script, fs::perms::owner_all);
  int status = test_support::StatusOfChild([&] {
    DosHandle h = Open();
    for (std::size_t read = 0; read < kReadOnBytes; read += 512) Read(h, 512);
    if (LeaseOf(h) != F_RDLCK) return 90;
    host_->ExecuteInPlace("CUTTER", std::string(1, '\0') + "\r");
    return 91;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test_support::ReadIfThere(fs::path(dir_) / "CUT.OUT"), "cut\n");
  EXPECT_EQ(fs::file_size(dir_ + "/DATA.BIN"), 100u);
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
