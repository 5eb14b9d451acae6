#include "platform/posix/file_placement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/posix/host_names.h"
#include "platform/posix/host_paths.h"

namespace platform::posix {

namespace {

std::atomic<unsigned> next_temporary{0};

std::string TemporaryPathIn(const std::string& host_directory) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char name[96];
  std::snprintf(name, sizeof name, "%.*s%x-%x-%08llx.tmp",
                static_cast<int>(kTemporaryPrefix.size()),
                kTemporaryPrefix.data(), static_cast<unsigned>(getpid()),
                next_temporary.fetch_add(1),
                static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
  if (host_directory == "/") return std::string("/") + name;
  return host_directory + "/" + name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name still leads to the file open on `fd`.
bool NameHolds(const std::string& path, int fd, bool follow) {
  struct stat by_name, by_handle;
  int rc = follow ? stat(path.c_str(), &by_name) : lstat(path.c_str(), &by_name);
  return rc == 0 && fstat(fd, &by_handle) == 0 && SameFile(by_name, by_handle);
}

bool FlagUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == ENOTSUP;
}

// A temporary name for the file open on `fd`, which holds its lock.
int LinkUnderTemporaryName(int fd, const std::string& host_directory,
                           std::string& temporary_path) {
  std::string link_source = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = TemporaryPathIn(host_directory);
    if (linkat(AT_FDCWD, link_source.c_str(), AT_FDCWD, path.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      temporary_path = path;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int LinkIntoPlace(int fd, const std::string& target) {
  std::string link_source = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, link_source.c_str(), AT_FDCWD, target.c_str(),
             AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  int error = errno;
  // Without /proc, the handle itself, which needs a privilege.
  if (error == ENOENT &&
      linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) {
    return 0;
  }
  return error == ENOENT ? errno : error;
}

// Removes the name `from` of the file that `to` names now. Another file may
// have taken `from` since the file was linked to `to`: whatever `from` holds
// is first moved to a name of this process's own, and removed there only
// when it is that file; another file goes back to `from` where that is
// free.
void DropOldName(const std::string& from, const std::string& to) {
  struct stat linked, aside_st;
  if (lstat(to.c_str(), &linked) != 0) return;
  std::string aside = TemporaryPathIn(ParentOf(from));
  if (rename(from.c_str(), aside.c_str()) != 0) return;
  if (lstat(aside.c_str(), &aside_st) == 0 && SameFile(linked, aside_st)) {
    unlink(aside.c_str());
    return;
  }
  if (link(aside.c_str(), from.c_str()) == 0) unlink(aside.c_str());
}

// Moves the file that `target` holds aside and puts the temporary file in
// its place, when the file aside is `replaced`; otherwise puts everything
// back. For file systems that cannot exchange two names.
int ReplaceByMovingAside(const std::string& temporary_path,
                         const std::string& target, int replaced,
                         const FastPaths& paths) {
  std::string aside = TemporaryPathIn(ParentOf(target));
  int error = RenameWithoutReplacing(target, aside, paths);
  if (error == ENOENT) return RenameWithoutReplacing(temporary_path, target, paths);
  if (error != 0) return error;
  if (!NameHolds(aside, replaced, /*follow=*/true)) {
    RenameWithoutReplacing(aside, target, paths);
    return EEXIST;
  }
  error = RenameWithoutReplacing(temporary_path, target, paths);
  if (error != 0) {
    RenameWithoutReplacing(aside, target, paths);
    return error;
  }
  unlink(aside.c_str());
  return 0;
}

}  // namespace

FastPaths FastPathsOf(const std::vector<std::string>& environment) {
  FastPaths paths;
  std::string prefix = std::string(kFallbackVariable) + "=";
  for (const std::string& entry : environment) {
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::string_view list(entry);
    list.remove_prefix(prefix.size());
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string_view word = list.substr(0, comma);
      if (word == "unnamed") paths.unnamed_files = false;
      if (word == "noreplace") paths.no_replace_rename = false;
      if (word == "exchange") paths.exchange = false;
      if (word == "copyrange") paths.copy_range = false;
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return paths;
}

bool IsTemporaryName(std::string_view host_name) {
  return host_name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix;
}

void RemoveStaleTemporaries(const std::string& host_directory) {
  int directory = open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  DIR* listing = fdopendir(directory);
  if (listing == nullptr) {
    close(directory);
    return;
  }
  std::vector<std::string> candidates;
  while (dirent* entry = readdir(listing)) {
    if (IsTemporaryName(entry->d_name)) candidates.emplace_back(entry->d_name);
  }
  for (const std::string& name : candidates) {
    int fd = openat(directory, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // The name is checked again under the lock: another process may have
    // removed the file and a new one taken the name meanwhile.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named)) {
      unlinkat(directory, name.c_str(), 0);
    }
    close(fd);
  }
  closedir(listing);
}

NewFile CreateHiddenFile(const std::string& host_directory,
                         const FastPaths& paths) {
  NewFile made;
  if (paths.unnamed_files) {
    made.fd = open(host_directory.c_str(), O_TMPFILE | O_RDWR | O_NOCTTY, 0600);
    if (made.fd >= 0) {
      // Held from the start, so that a temporary name it may get later is
      // never taken for a leftover.
      flock(made.fd, LOCK_EX | LOCK_NB);
      return made;
    }
    if (!FlagUnsupported(errno) && errno != EISDIR) {
      made.error = errno;
      return made;
    }
  }
  RemoveStaleTemporaries(host_directory);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = TemporaryPathIn(host_directory);
    int fd = open(path.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      made.error = errno;
      return made;
    }
    // A sweep that found the name before the lock was taken has removed
    // it: then another name.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NameHolds(path, fd, false)) {
      made.fd = fd;
      made.temporary_path = path;
      return made;
    }
    close(fd);
  }
  made.error = EEXIST;
  return made;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to,
                           const FastPaths& paths) {
  if (paths.no_replace_rename) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
      return 0;
    }
    if (!FlagUnsupported(errno)) return errno;
  }
  // A second name that the kernel refuses to make when it exists, then the
  // first one goes.
  if (link(from.c_str(), to.c_str()) == 0) {
    DropOldName(from, to);
    return 0;
  }
  int error = errno;
  struct stat st;
  if (error == EPERM && lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A directory has no second name; it is renamed only while the new name
    // is free.
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  return error;
}

int PlaceHostFile(int fd, const std::string& temporary_path,
                  const std::string& target,
                  std::optional<HostIdentity> replacing,
                  const FastPaths& paths) {
  if (!replacing) {
    if (temporary_path.empty()) return LinkIntoPlace(fd, target);
    return RenameWithoutReplacing(temporary_path, target, paths);
  }
  int replaced = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (replaced < 0) {
    if (errno != ENOENT) return errno;
    // The file to replace is gone: the name is free.
    return PlaceHostFile(fd, temporary_path, target, std::nullopt, paths);
  }
  struct stat st;
  if (fstat(replaced, &st) != 0 || st.st_dev != replacing->device ||
      st.st_ino != replacing->inode) {
    close(replaced);
    return EEXIST;
  }
  // While the old file stands under a temporary name, the lock keeps a sweep
  // of leftovers off it.
  flock(replaced, LOCK_EX | LOCK_NB);
  std::string temporary = temporary_path;
  bool linked_here = false;
  if (temporary.empty()) {
    int error = LinkUnderTemporaryName(fd, ParentOf(target), temporary);
    if (error != 0) {
      close(replaced);
      return error;
    }
    linked_here = true;
  }
  int result = 0;
  bool exchanged = false;
  if (paths.exchange) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_EXCHANGE) == 0) {
      exchanged = true;
      if (NameHolds(temporary, replaced, /*follow=*/true)) {
        unlink(temporary.c_str());
      } else {
        // Another file took the name since it was checked: it goes back.
        renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_EXCHANGE);
        result = EEXIST;
      }
    } else if (int error = errno; error == ENOENT) {
      // The file to replace went meanwhile: the name is free.
      result = RenameWithoutReplacing(temporary, target, paths);
      exchanged = true;
    } else if (!FlagUnsupported(error)) {
      result = error;
      exchanged = true;
    }
  }
  if (!exchanged) result = ReplaceByMovingAside(temporary, target, replaced, paths);
  if (result != 0 && linked_here && NameHolds(temporary, fd, false)) {
    // The new file is unnamed again, as it came; its handle still holds it.
    unlink(temporary.c_str());
  }
  close(replaced);
  return result;
}

std::optional<CopyFailure> CopyHostFile(int from, int to,
                                        const FastPaths& paths) {
  using Side = CopyFailure::Side;
  struct stat source;
  if (fstat(from, &source) != 0) return CopyFailure{errno, Side::kRead};
  // Read ahead as far as the kernel likes, as cp asks for.
  posix_fadvise(from, 0, 0, POSIX_FADV_SEQUENTIAL);
  off_t in = 0;
  off_t out = 0;
  bool by_kernel = paths.copy_range;
  bool done = false;
  while (by_kernel) {
    ssize_t n = copy_file_range(from, &in, to, &out, kWriteBehind, 0);
    if (n > 0) {
      // The disk takes each stretch while the next is copied, so that
      // committing the copy waits only for the last (which the commit
      // sends itself).
      if (out < source.st_size) {
        sync_file_range(to, out - n, n, SYNC_FILE_RANGE_WRITE);
      }
      continue;
    }
    if (n == 0) {
      done = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EDQUOT) {
      return CopyFailure{errno, Side::kSpace};
    }
    if (errno == EIO) return CopyFailure{errno, Side::kWrite};
    // Across file systems, or where the file system cannot: the loop
    // carries on from where the kernel stopped.
    by_kernel = false;
  }
  if (!done) {
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
      ssize_t got = pread(from, buffer.data(), buffer.size(), in);
      if (got < 0) {
        if (errno == EINTR) continue;
        return CopyFailure{errno, Side::kRead};
      }
      if (got == 0) break;
      ssize_t put = 0;
      while (put < got) {
        ssize_t n = pwrite(to, buffer.data() + put,
                           static_cast<std::size_t>(got - put), out + put);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && (errno == ENOSPC || errno == EDQUOT))) {
          return CopyFailure{ENOSPC, Side::kSpace};
        }
        if (n < 0) return CopyFailure{errno, Side::kWrite};
        put += n;
      }
      in += got;
      out += got;
    }
  }
  struct stat copy;
  if (fstat(to, &copy) != 0) return CopyFailure{errno, Side::kWrite};
  if (copy.st_size > out && ftruncate(to, out) != 0) {
    return CopyFailure{errno, Side::kWrite};
  }
  bool group_kept = copy.st_gid == source.st_gid;
  if (copy.st_uid != source.st_uid || !group_kept) {
    if (fchown(to, source.st_uid, source.st_gid) == 0 ||
        fchown(to, static_cast<uid_t>(-1), source.st_gid) == 0) {
      group_kept = true;
    }
  }
  mode_t mode = source.st_mode & 0777;
  // Under another group, the source's group bits would open it to others.
  if (!group_kept) mode &= ~static_cast<mode_t>(070);
  if (fchmod(to, mode) != 0) return CopyFailure{errno, Side::kWrite};

  char attributes[256];
  ssize_t n = fgetxattr(from, kDosAttributeXattr, attributes, sizeof attributes);
  if (n >= 0) {
    fsetxattr(to, kDosAttributeXattr, attributes, static_cast<std::size_t>(n), 0);
  } else {
    fremovexattr(to, kDosAttributeXattr);
  }
  timespec times[2] = {source.st_atim, source.st_mtim};
  if (futimens(to, times) != 0) return CopyFailure{errno, Side::kWrite};
  return std::nullopt;
}

}  // namespace platform::posix
