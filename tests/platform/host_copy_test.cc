// What the POSIX host keeps of a file it copies, and the temporary names it
// uses where a file system has no unnamed files: with its fast paths and
// with each of them turned off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/file_placement.h"
#include "platform/posix/host_files.h"
#include "platform/posix/posix_host.h"
#include "tests/support/files.h"

// A moment of the test's choosing inside the host's placing of a file: the
// first call that moves or links a name onto or off `name` first runs
// `before`, once. Every other call goes straight to the kernel.
namespace name_moves {
const char* name = nullptr;
void (*before)() = nullptr;

void BeforeCallOn(const char* from, const char* to) {
  if (name == nullptr) return;
  if (std::strcmp(from, name) != 0 && std::strcmp(to, name) != 0) return;
  name = nullptr;
  before();
}
}  // namespace name_moves

extern "C" int renameat2(int from_directory, const char* from,
                         int to_directory, const char* to,
                         unsigned int flags) noexcept {
  name_moves::BeforeCallOn(from, to);
  return static_cast<int>(
      syscall(SYS_renameat2, from_directory, from, to_directory, to, flags));
}

extern "C" int link(const char* from, const char* to) noexcept {
  name_moves::BeforeCallOn(from, to);
  return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

struct PathsCase {
  const char* label;
  const char* without;  // the value of DOSHOST_WITHOUT, "" for none
  friend void PrintTo(const PathsCase& c, std::ostream* os) { *os << c.label; }
};

class HostCopyTest : public ::testing::TestWithParam<PathsCase> {
 protected:
  void SetUp() override { host_ = MakeHost(); }
  std::unique_ptr<PosixHost> MakeHost() {
    PosixHost::Options options;
    options.working_directory = dir_;
    if (*GetParam().without != '\0') {
      options.environment.push_back(std::string(kFallbackVariable) + "=" +
                                    GetParam().without);
    }
    return std::make_unique<PosixHost>(std::move(options));
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::vector<std::string> HostNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Copies SOURCE.ZIP to COPY.ZIP through the services, as COPY does.
  void CopyThroughServices(const std::string& source) {
    auto from = host_->OpenFile(source, OpenAccess::kRead);
    ASSERT_TRUE(from.ok()) << from.status.error();
    auto to = host_->CreateUnnamedFile("");
    ASSERT_TRUE(to.ok()) << to.status.error();
    struct stat unnamed;
    ASSERT_EQ(fstat(to.value, &unnamed), 0);
    // Nobody but the owner may read the copy while it is written.
    EXPECT_EQ(unnamed.st_mode & 077, 0u);
    ASSERT_TRUE(host_->CopyFileContents(from.value, to.value).ok());
    ASSERT_TRUE(host_->PlaceFile(to.value, "COPY.ZIP", std::nullopt).ok());
    host_->CloseFile(to.value);
    host_->CloseFile(from.value);
  }

  test_support::ScratchDirectory scratch_{"HC"};
  std::string dir_ = scratch_.path().string();
  std::unique_ptr<PosixHost> host_;
};

struct KeptCase {
  const char* label;
  mode_t mode;
  std::time_t seconds;
  long nanoseconds;
  std::optional<std::string> dos_attributes;  // user.DOSATTRIB
  bool through_link;  // the source is a symbolic link to the file
  friend void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.label; }
};

const KeptCase kKept[] = {
    {"PrivateArchive", 0600, 1551520801, 123456789, std::nullopt, false},
    {"GroupReadable", 0640, 1600000000, 0, std::nullopt, false},
    {"ReadOnlyForAll", 0444, 1300000001, 999999999, std::nullopt, false},
    // Before DOS's first date, and inside the hour that autumn repeats.
    {"In1970", 0644, 5, 1, std::nullopt, false},
    {"InTheRepeatedAutumnHour", 0600, 1603589400, 500, std::nullopt, false},
    {"HiddenAndSystem", 0600, 1000000000, 0, std::string("0x6"), false},
    {"ThroughASymbolicLink", 0600, 1200000000, 42, std::nullopt, true},
};

TEST_P(HostCopyTest, KeepsPermissionsTimesAndAttributes) {
  for (const KeptCase& c : kKept) {
    SCOPED_TRACE(c.label);
    std::error_code ignored;
    fs::remove(Path("COPY.ZIP"), ignored);
    fs::remove(Path("SOURCE.ZIP"), ignored);
    fs::remove(Path("real.zip"), ignored);
    std::string file = c.through_link ? "real.zip" : "SOURCE.ZIP";
    Put(file, std::string(70000, 'a') + c.label);
    // Where the file system keeps no extended attributes, both have none.
    if (c.dos_attributes) WriteDosAttributeValue(Path(file), *c.dos_attributes);
    ASSERT_EQ(chmod(Path(file).c_str(), c.mode), 0);
    timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path(file).c_str(), times, 0), 0);
    if (c.through_link) fs::create_symlink("real.zip", Path("SOURCE.ZIP"));

    CopyThroughServices("SOURCE.ZIP");

    struct stat source, copy;
    ASSERT_EQ(stat(Path(file).c_str(), &source), 0);
    ASSERT_EQ(lstat(Path("COPY.ZIP").c_str(), &copy), 0);
    EXPECT_TRUE(S_ISREG(copy.st_mode));
    EXPECT_EQ(copy.st_mode & 07777, c.mode);
    EXPECT_EQ(copy.st_uid, source.st_uid);
    EXPECT_EQ(copy.st_gid, source.st_gid);
    EXPECT_EQ(copy.st_mtim.tv_sec, c.seconds);
    EXPECT_EQ(copy.st_mtim.tv_nsec, c.nanoseconds);
    EXPECT_EQ(copy.st_size, source.st_size);
    EXPECT_EQ(ReadDosAttributeValue(Path("COPY.ZIP")),
              ReadDosAttributeValue(Path(file)));
  }
}

TEST_P(HostCopyTest, ATemporaryNameNobodyHoldsIsRemovedByTheNextCopy) {
  Put("A.ZIP", "archive");
  // Another copy in progress holds its own.
  std::unique_ptr<PosixHost> other = MakeHost();
  auto held = other->CreateUnnamedFile("");
  ASSERT_TRUE(held.ok());
  // What a killed copy leaves where the file system has no unnamed files.
  Put(".partial-copy-1-0-00000000.tmp", "a killed copy");
  std::vector<std::string> while_held = HostNames();

  CopyThroughServices("A.ZIP");

  std::vector<std::string> names = HostNames();
  bool named_fallback = std::string(GetParam().without).find("unnamed") !=
                        std::string::npos;
  auto temporaries = [](const std::vector<std::string>& list) {
    std::vector<std::string> found;
    for (const std::string& n : list) {
      if (IsTemporaryName(n)) found.push_back(n);
    }
    return found;
  };
  std::vector<std::string> held_names = temporaries(while_held);
  if (named_fallback) {
    // The leftover went; the one held stayed.
    ASSERT_EQ(held_names.size(), 2u);
    std::erase(held_names, ".partial-copy-1-0-00000000.tmp");
    EXPECT_EQ(temporaries(names), held_names);
  } else {
    // Unnamed files need no clearing up; a leftover from a file system
    // without them waits for the next copy that needs a temporary name.
    EXPECT_EQ(temporaries(names),
              (std::vector<std::string>{".partial-copy-1-0-00000000.tmp"}));
  }
  ASSERT_TRUE(other->CloseFile(held.value).ok());
  names = HostNames();
  std::vector<std::string> expected = {"A.ZIP", "COPY.ZIP"};
  if (!named_fallback) expected.insert(expected.begin(), ".partial-copy-1-0-00000000.tmp");
  EXPECT_EQ(names, expected);
}

TEST_P(HostCopyTest, RenameNeverReplaces) {
  Put("A.ZIP", "a");
  Put("B.ZIP", "b");
  EXPECT_EQ(host_->RenameFile("A.ZIP", "B.ZIP").error(),
            dos_error::kAccessDenied);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  ASSERT_TRUE(host_->RenameFile("A.ZIP", "C.ZIP").ok());
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"B.ZIP", "C.ZIP"}));
  // A name taken after the services looked it up: the host's own rename
  // (the kernel's, or where it cannot refuse to replace, the fallback)
  // refuses it all the same.
  FastPaths paths =
      FastPathsOf({std::string(kFallbackVariable) + "=" + GetParam().without});
  EXPECT_EQ(RenameWithoutReplacing(Path("C.ZIP"), Path("B.ZIP"), paths),
            EEXIST);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"B.ZIP", "C.ZIP"}));
  EXPECT_EQ(test_support::ReadIfThere(Path("B.ZIP")), "b");
  EXPECT_EQ(test_support::ReadIfThere(Path("C.ZIP")), "a");
  EXPECT_EQ(RenameWithoutReplacing(Path("C.ZIP"), Path("D.ZIP"), paths), 0);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"B.ZIP", "D.ZIP"}));
}

// Another writer puts its file under the name at any moment while a copy
// replaces the file it checked there: the other writer's file is never the
// one that goes. Each round lets the other writer act a little later.
TEST_P(HostCopyTest, AFileThatTakesTheNameWhileItIsReplacedStays) {
  std::mt19937 random(29);
  int ours = 0;
  for (int round = 0; round < 600; ++round) {
    Put("A.ZIP", "old");
    auto old = host_->OpenFile("A.ZIP", OpenAccess::kRead);
    ASSERT_TRUE(old.ok());
    DosResult<FileIdentity> identity = host_->GetFileIdentity(old.value);
    host_->CloseFile(old.value);
    auto made = host_->CreateUnnamedFile("");
    ASSERT_TRUE(made.ok());
    std::uint8_t bytes[] = {'n', 'e', 'w'};
    ASSERT_TRUE(host_->WriteFile(made.value, bytes).ok());
    const std::string theirs = "theirs " + std::to_string(round);
    Put("THEIRS.TMP", theirs);
    std::atomic<bool> go{false};
    unsigned delay = random() % 4000;
    std::thread other([&] {
      while (!go.load()) {
      }
      std::atomic<unsigned> spin{0};
      while (spin.fetch_add(1, std::memory_order_relaxed) < delay) {
      }
      ASSERT_EQ(rename(Path("THEIRS.TMP").c_str(), Path("A.ZIP").c_str()), 0);
    });
    go.store(true);
    DosStatus placed = host_->PlaceFile(made.value, "A.ZIP", identity.value);
    other.join();
    host_->CloseFile(made.value);
    ours += placed.ok();
    EXPECT_EQ(test_support::ReadIfThere(Path("A.ZIP")), theirs)
        << "round " << round << ", placed: " << placed.error();
    if (HasFailure()) break;
  }
  // Some rounds placed the copy before the other writer came.
  EXPECT_GT(ours, 0);
}

// The same, at the one moment that matters every time: another writer's
// file takes the name after the services checked the file there, just
// before the host moves that name. The copy is refused and their file
// stays.
std::string other_writers_file;
std::string checked_name;
void OtherWriterTakesTheName() {
  rename(other_writers_file.c_str(), checked_name.c_str());
}

TEST_P(HostCopyTest, AFileThatTakesTheNameJustBeforeItIsReplacedStays) {
  Put("A.ZIP", "old");
  auto old = host_->OpenFile("A.ZIP", OpenAccess::kRead);
  ASSERT_TRUE(old.ok());
  DosResult<FileIdentity> identity = host_->GetFileIdentity(old.value);
  host_->CloseFile(old.value);
  auto made = host_->CreateUnnamedFile("");
  ASSERT_TRUE(made.ok());
  std::uint8_t bytes[] = {'n', 'e', 'w'};
  ASSERT_TRUE(host_->WriteFile(made.value, bytes).ok());
  Put("THEIRS.TMP", "theirs");
  other_writers_file = Path("THEIRS.TMP");
  checked_name = Path("A.ZIP");
  name_moves::before = OtherWriterTakesTheName;
  name_moves::name = checked_name.c_str();
  DosStatus placed = host_->PlaceFile(made.value, "A.ZIP", identity.value);
  const bool came = name_moves::name == nullptr;
  name_moves::name = nullptr;
  host_->CloseFile(made.value);
  ASSERT_TRUE(came) << "the host never moved the name";
  EXPECT_FALSE(placed.ok());
  EXPECT_EQ(test_support::ReadIfThere(Path("A.ZIP")), "theirs");
  EXPECT_FALSE(fs::exists(Path("THEIRS.TMP")));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HostCopyTest,
    ::testing::Values(
        PathsCase{"FastPaths", ""},
        PathsCase{"WithoutUnnamedFiles", "unnamed"},
        PathsCase{"WithoutNoReplaceRename", "noreplace"},
        PathsCase{"WithoutExchange", "exchange"},
        PathsCase{"WithoutKernelCopy", "copyrange"},
        PathsCase{"WithoutAny", "unnamed,noreplace,exchange,copyrange"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace platform::posix
