// The POSIX host's answer to whether a file can be deleted, held against
// the kernel's own: after each question the file is deleted through the
// host, and the delete must go exactly where the answer said it would.
// The rows that need root (a read-only mount, another user's file in a
// sticky directory, immutable and append-only flags) say so when they skip.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "tests/platform/posix_host_fixture.h"

namespace platform::posix {
namespace {

namespace de = dos_error;

// Adds or takes away inode flags (FS_IMMUTABLE_FL, FS_APPEND_FL).
bool ChangeFlags(const std::string& path, int add, int remove) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = (flags | add) & ~remove;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

// Runs as another effective user until it goes.
class ActingAs {
 public:
  explicit ActingAs(uid_t uid) : ok_(seteuid(uid) == 0) {}
  ~ActingAs() {
    if (ok_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

constexpr uid_t kOwner = 61234;
constexpr uid_t kStranger = 64321;

class HostDeletionTest : public HostTest {
 protected:
  // Last done, first undone: flags before the mount they are on.
  void TearDown() override {
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) (*undo)();
  }
  // A directory of the scratch directory on a read-only mount of itself.
  bool MountReadOnly(const std::string& relative) {
    std::string path = Path(relative);
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return false;
    }
    undo_.push_back([path] { umount(path.c_str()); });
    return mount(nullptr, path.c_str(), nullptr,
                 MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  // Flags on a file or directory, taken away again at the end.
  bool Flag(const std::string& relative, int flags) {
    std::string path = Path(relative);
    if (!ChangeFlags(path, flags, 0)) return false;
    undo_.push_back([path, flags] { ChangeFlags(path, 0, flags); });
    return true;
  }
  std::vector<std::function<void()>> undo_;
};

// The answer, then the delete through the host, which must agree with it.
void ExpectTheDeleteAgrees(PosixHost& host, const std::string& path,
                           DosStatus expected) {
  DosStatus answer = host.CheckDeletable(path);
  EXPECT_EQ(answer, expected) << path;
  DosStatus deleted = host.DeleteFile(path);
  EXPECT_EQ(deleted.ok(), answer.ok())
      << path << ": the delete gave DOS error " << deleted.error();
}

TEST_F(HostDeletionTest, AnOrdinaryFileCanGo) {
  Put("A.ZIP", "a");
  ExpectTheDeleteAgrees(*host_, "A.ZIP", DosStatus::Ok());
}

TEST_F(HostDeletionTest, ReadOnlyFilesDirectoriesAndMissingNamesCannot) {
  Put("RO.ZIP", "a");
  fs::permissions(Path("RO.ZIP"), fs::perms::owner_read);
  fs::create_directory(Path("SUB"));
  EXPECT_EQ(host_->CheckDeletable("RO.ZIP"), Err(de::kAccessDenied));
  EXPECT_EQ(host_->CheckDeletable("SUB"), Err(de::kAccessDenied));
  EXPECT_EQ(host_->CheckDeletable("NONE.ZIP"), Err(de::kFileNotFound));
  EXPECT_EQ(host_->CheckDeletable("NONE\\A.ZIP"), Err(de::kPathNotFound));
  EXPECT_EQ(host_->CheckDeletable("NUL"), Err(de::kAccessDenied));
  EXPECT_TRUE(HostBytes("RO.ZIP"));
}

// Root writes into any directory; everyone else needs leave to.
TEST_F(HostDeletionTest, ADirectoryWithoutLeaveToWriteKeepsItsFiles) {
  Put("IN/A.ZIP", "a");
  fs::permissions(Path("IN"), fs::perms::owner_read | fs::perms::owner_exec);
  undo_.push_back([this] { fs::permissions(Path("IN"), fs::perms::owner_all); });
  ExpectTheDeleteAgrees(
      *host_, "IN\\A.ZIP",
      geteuid() == 0 ? DosStatus::Ok() : Err(de::kAccessDenied));
}

TEST_F(HostDeletionTest, AReadOnlyMountKeepsItsFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  Put("RO/A.ZIP", "a");
  ASSERT_TRUE(MountReadOnly("RO"));
  ExpectTheDeleteAgrees(*host_, "RO\\A.ZIP", Err(de::kAccessDenied));
  EXPECT_TRUE(HostBytes("RO/A.ZIP"));
}

// In a sticky directory only the file's owner, the directory's and root
// may take a name away.
TEST_F(HostDeletionTest, AStickyDirectoryKeepsAnotherUsersFiles) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a file of another user's is made by root only";
  }
  fs::permissions(dir_, fs::perms::all);
  fs::create_directory(Path("SHARED"));
  fs::permissions(Path("SHARED"), fs::perms::all | fs::perms::sticky_bit);
  Put("SHARED/THEIRS.ZIP", "theirs");
  Put("SHARED/MINE.ZIP", "mine");
  ASSERT_EQ(chown(Path("SHARED/THEIRS.ZIP").c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chown(Path("SHARED/MINE.ZIP").c_str(), kStranger, kStranger), 0);
  {
    ActingAs stranger(kStranger);
    ASSERT_TRUE(stranger.ok());
    ExpectTheDeleteAgrees(*host_, "SHARED\\THEIRS.ZIP",
                          Err(de::kAccessDenied));
    ExpectTheDeleteAgrees(*host_, "SHARED\\MINE.ZIP", DosStatus::Ok());
  }
  {
    ActingAs owner(kOwner);
    ASSERT_TRUE(owner.ok());
    ExpectTheDeleteAgrees(*host_, "SHARED\\THEIRS.ZIP", DosStatus::Ok());
  }
}

struct FlagCase {
  const char* label;
  const char* flagged;  // the file or the directory that gets the flags
  int flags;
  friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.label; }
};

class HostDeletionFlagTest : public HostDeletionTest,
                             public ::testing::WithParamInterface<FlagCase> {};

TEST_P(HostDeletionFlagTest, AFlaggedFileOrDirectoryKeepsTheName) {
  const FlagCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "setting these flags needs root";
  Put("IN/A.ZIP", "a");
  if (!Flag(c.flagged, c.flags)) {
    // Not every file system keeps them; a tmpfs does.
    ASSERT_EQ(mount("tmpfs", Path("IN").c_str(), "tmpfs", 0, "size=64k"), 0);
    undo_.push_back([this] { umount(Path("IN").c_str()); });
    Put("IN/A.ZIP", "a");
    ASSERT_TRUE(Flag(c.flagged, c.flags)) << "no file system here keeps them";
  }
  ExpectTheDeleteAgrees(*host_, "IN\\A.ZIP", Err(de::kAccessDenied));
  EXPECT_TRUE(HostBytes("IN/A.ZIP"));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, HostDeletionFlagTest,
    ::testing::Values(FlagCase{"ImmutableFile", "IN/A.ZIP", FS_IMMUTABLE_FL},
                      FlagCase{"AppendOnlyFile", "IN/A.ZIP", FS_APPEND_FL},
                      FlagCase{"ImmutableDirectory", "IN", FS_IMMUTABLE_FL},
                      FlagCase{"AppendOnlyDirectory", "IN", FS_APPEND_FL}),
    [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace platform::posix
