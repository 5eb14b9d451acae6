// Files and handles: opening, reading and writing, placing and copying
// files, and their dates and attributes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/posix/file_placement.h"
#include "platform/posix/host_entries.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_state.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/scratch_files.h"

namespace platform::posix {

// --- Read leases -------------------------------------------------------------

namespace {

// The leases of this process that were broken since it started.
std::atomic<std::uint32_t> lease_breaks{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Someone opens a leased file for writing or cuts it, and waits until the
// lease is given back: it is given back at once, and the next read of any
// leased handle looks at its file again. Only what a signal handler may
// call.
void OnLeaseBroken(int, siginfo_t* info, void*) {
  int saved = errno;
  lease_breaks.fetch_add(1, std::memory_order_relaxed);
  fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  errno = saved;
}

// Whether OnLeaseBroken answers the lease signal, installing it where the
// signal is at its default. Not where the signal is blocked, ignored or
// another's: a broken lease that nobody gives back holds its breaker up
// for the kernel's whole lease-break time.
bool LeaseBreaksAnswered() {
  sigset_t blocked;
  if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 ||
      sigismember(&blocked, LeaseSignal()) == 1) {
    return false;
  }
  struct sigaction current {};
  if (sigaction(LeaseSignal(), nullptr, &current) != 0) return false;
  if ((current.sa_flags & SA_SIGINFO) != 0) {
    return current.sa_sigaction == OnLeaseBroken;
  }
  if (current.sa_handler != SIG_DFL) return false;
  struct sigaction handler {};
  handler.sa_sigaction = OnLeaseBroken;
  handler.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&handler.sa_mask);
  return sigaction(LeaseSignal(), &handler, nullptr) == 0;
}

// Asks for a read lease on the file, which the kernel grants only while
// nobody has it open for writing and only to its owner (or a process that
// may lease any file). Taken before the size is looked at, so that nothing
// can cut the file between the look and the lease unseen.
void TakeLease(int fd, ReadAhead& ahead) {
  if (!LeaseBreaksAnswered()) return;
  std::uint32_t seen = lease_breaks.load(std::memory_order_relaxed);
  if (fcntl(fd, F_SETSIG, LeaseSignal()) != 0) return;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return;
  ahead.leased = true;
  ahead.breaks_seen = seen;
}

void GiveLeaseBack(int fd, ReadAhead& ahead) {
  if (!ahead.leased) return;
  fcntl(fd, F_SETLEASE, F_UNLCK);
  ahead.leased = false;
}

}  // namespace

// One of the real-time signals, which are queued: two leases broken at
// once are two signals, and each is given back.
int LeaseSignal() { return SIGRTMIN + 1; }

// --- Files -------------------------------------------------------------------

void PosixHost::State::ForgetHandle(int fd) { handles.erase(fd); }

void PosixHost::State::SettleReadAhead(int fd, bool for_good) {
  auto known = handles.find(fd);
  if (known == handles.end()) return;
  HandleState& state = known->second;
  if (state.ahead) {
    GiveLeaseBack(fd, *state.ahead);
    state.ahead->checked_reads = 0;
  }
  if (state.ahead && state.ahead->in_use) {
    ReadAhead& ahead = *state.ahead;
    lseek(fd, static_cast<off_t>(ahead.base + ahead.at), SEEK_SET);
    ahead.in_use = false;
    ahead.at = ahead.end = 0;
  }
  if (for_good) {
    state.may_read_ahead = false;
    state.ahead.reset();
  }
}

void PosixHost::State::SettleAllReadAheads() {
  for (auto& [fd, state] : handles) {
    if (state.ahead) SettleReadAhead(fd);
  }
}

DosResult<std::size_t> PosixHost::State::ReadAheadFile(
    int fd, HandleState& state, std::span<std::uint8_t> buffer) {
  if (!state.ahead) state.ahead = std::make_shared<ReadAhead>();
  ReadAhead& ahead = *state.ahead;
  if (!ahead.in_use) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return Fail<std::size_t>(LastHostError());
    ahead.base = static_cast<std::uint64_t>(at);
    ahead.at = ahead.end = 0;
    ahead.in_use = true;
  }
  // Bytes beyond where the file now ends are not served. Under a lease
  // that no break has touched, the file is as it was at the last look.
  if (!ahead.leased ||
      ahead.breaks_seen != lease_breaks.load(std::memory_order_relaxed)) {
    if (ahead.leased) {
      // Perhaps this lease: what was read ahead may have been written over
      // meanwhile, and is read again. The reads go on without a lease,
      // which is asked for once more later.
      GiveLeaseBack(fd, ahead);
      ahead.checked_reads = 0;
      ahead.base += ahead.at;
      ahead.at = ahead.end = 0;
    }
    if (!state.lent && ++ahead.checked_reads == kReadsBeforeLease) {
      TakeLease(fd, ahead);
    }
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0) return Fail<std::size_t>(LastHostError());
    auto file_size = static_cast<std::uint64_t>(size);
    if (file_size < ahead.base + ahead.end) {
      ahead.end = file_size > ahead.base + ahead.at
                      ? static_cast<std::size_t>(file_size - ahead.base)
                      : ahead.at;
    }
  }
  // A file gives as many bytes as asked for until its end, as a read of
  // the host's own does.
  std::size_t done = 0;
  while (done < buffer.size()) {
    if (ahead.end == ahead.at) {
      ahead.base += ahead.at;
      ahead.at = ahead.end = 0;
      std::size_t wanted = buffer.size() - done;
      // Large reads gain nothing from going through the read-ahead.
      bool straight = wanted >= kReadStraightBytes;
      std::uint8_t* into = buffer.data() + done;
      if (!straight) {
        if (!ahead.bytes) {
          ahead.bytes =
              std::make_unique_for_overwrite<std::uint8_t[]>(kReadAheadBytes);
        }
        into = ahead.bytes.get();
        wanted = kReadAheadBytes;
      }
      ssize_t n;
      while ((n = pread(fd, into, wanted, static_cast<off_t>(ahead.base))) <
                 0 &&
             errno == EINTR) {
      }
      if (n < 0) {
        if (done > 0) break;
        return Fail<std::size_t>(LastHostError(HostCall::kRead));
      }
      if (n == 0) break;
      if (straight) {
        ahead.base += static_cast<std::uint64_t>(n);
        done += static_cast<std::size_t>(n);
        continue;
      }
      ahead.end = static_cast<std::size_t>(n);
    }
    std::size_t count = std::min(buffer.size() - done, ahead.end - ahead.at);
    std::copy_n(ahead.bytes.get() + ahead.at, count, buffer.data() + done);
    ahead.at += count;
    done += count;
  }
  return {DosStatus::Ok(), done};
}

DosResult<DosHandle> PosixHost::State::OpenDevice(const std::string& device,
                                                  int flags) {
  const char* host = nullptr;
  if (device == "NUL") host = "/dev/null";
  if (device == "CON") host = "/dev/tty";
  if (host == nullptr) {
    return Fail<DosHandle>(
        DosStatus::Critical({critical_error::kNotReady, false}));
  }
  int fd = open(host, flags | O_NOCTTY);
  if (fd < 0) {
    return Fail<DosHandle>(
        DosStatus::Critical({critical_error::kNotReady, false}));
  }
  ForgetHandle(fd);
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

// The kernel keeps no sharing modes; a program that must keep writers off
// takes a lock or a lease.
DosResult<DosHandle> PosixHost::OpenFileDenyingWrites(const std::string& path) {
  return OpenFile(path, OpenAccess::kRead);
}

DosResult<DosHandle> PosixHost::OpenFile(const std::string& path,
                                         OpenAccess access) {
  int flags = access == OpenAccess::kRead    ? O_RDONLY
              : access == OpenAccess::kWrite ? O_WRONLY
                                             : O_RDWR;
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail<DosHandle>(r.status);
  if (r.device) return state_->OpenDevice(*r.device, flags);
  if (!r.exists) return state_->Fail<DosHandle>(FileNotFound());
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) {
    return state_->Fail<DosHandle>(LastHostError());
  }
  if (!S_ISREG(st.st_mode) || (IsReadOnly(st) && access != OpenAccess::kRead)) {
    return state_->Fail<DosHandle>(AccessDenied());
  }
  // What is opened for writing may be truncated: never through a link.
  if (access != OpenAccess::kRead) {
    struct stat link;
    if (lstat(r.host_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return state_->Fail<DosHandle>(MapHostError(EACCES, HostCall::kOther));
    }
    flags |= O_NOFOLLOW;
  }
  int fd = OpenRegular(r.host_path, flags);
  if (fd < 0 && errno == ELOOP && access != OpenAccess::kRead) {
    return state_->Fail<DosHandle>(MapHostError(EACCES, HostCall::kOther));
  }
  if (fd < 0) return state_->Fail<DosHandle>(LastHostError());
  state_->ForgetHandle(fd);
  state_->handles[fd].host_path = r.host_path;
  // OpenRegular opened a regular file, whatever the name showed before.
  state_->handles[fd].may_read_ahead = access == OpenAccess::kRead;
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosResult<DosHandle> PosixHost::CreateFile(const std::string& path,
                                           std::uint8_t attributes) {
  return state_->Create(path, attributes, false);
}

DosResult<DosHandle> PosixHost::CreateNewFile(const std::string& path,
                                              std::uint8_t attributes) {
  return state_->Create(path, attributes, true);
}

DosResult<DosHandle> PosixHost::CreateScratchFile(const std::string& path) {
  DosResult<DosHandle> made = state_->Create(path, 0, true, 0600);
  if (made.ok()) DeleteAtSignal(state_->handles[made.value].host_path);
  return made;
}

namespace {

// Empties the file open on `fd` as opening it with O_TRUNC would, its
// modification time made now; false with errno set when it cannot. A file
// that is empty already (one made to be redirected into, say) is not cut:
// ext4 takes a cut to nothing for a file about to be written anew and sends
// everything written to it to the disk when it is closed, which for a
// listing read back and deleted at once is work thrown away.
bool EmptyFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (st.st_size != 0) return ftruncate(fd, 0) == 0;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = 0;
  times[1].tv_nsec = UTIME_NOW;
  return futimens(fd, times) == 0;
}

}  // namespace

DosResult<DosHandle> PosixHost::State::Create(const std::string& path,
                                              std::uint8_t attributes,
                                              bool only_new,
                                              unsigned permissions) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<DosHandle>(r.status);
  // A device's name is never free.
  if (only_new && (r.device || r.exists)) {
    return Fail<DosHandle>(MapHostError(EEXIST, HostCall::kCreate));
  }
  if (r.device) return OpenDevice(*r.device, O_RDWR);
  int fd;
  bool existed = r.exists;
  if (r.exists) {
    // Written through a symbolic link, the bytes would land wherever its
    // maker pointed it.
    struct stat st;
    if (lstat(r.host_path.c_str(), &st) != 0) {
      return Fail<DosHandle>(LastHostError(HostCall::kCreate));
    }
    if (!S_ISREG(st.st_mode) || IsReadOnly(st)) {
      return Fail<DosHandle>(AccessDenied());
    }
    fd = OpenRegular(r.host_path, O_RDWR | O_NOFOLLOW);
    if (fd >= 0 && !EmptyFile(fd)) {
      int error = errno;
      close(fd);
      errno = error;
      fd = -1;
    }
  } else {
    if (HasWildcard(r.name)) {
      return Fail<DosHandle>(PathNotFound());
    }
    fd = open(r.host_path.c_str(),
              O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW,
              static_cast<mode_t>(permissions));
    ForgetHostNames(r.parent);
  }
  if (fd < 0) {
    // A link put there since the look-up.
    if (errno == ELOOP) {
      return Fail<DosHandle>(MapHostError(EACCES, HostCall::kCreate));
    }
    return Fail<DosHandle>(LastHostError(HostCall::kCreate));
  }
  ForgetHandle(fd);
  handles[fd].host_path = r.host_path;
  std::uint8_t stored = attributes & (attribute::kHidden | attribute::kSystem |
                                      attribute::kArchive);
  if (existed ? StoredAttributes(r.host_path) != stored : stored != 0) {
    StoreAttributes(r.host_path, fd, stored);
  }
  if ((attributes & attribute::kReadOnly) != 0) {
    struct stat st;
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~S_IWUSR & 07777);
  }
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosStatus PosixHost::CloseFile(DosHandle handle) {
  auto known = state_->handles.find(handle);
  if (known != state_->handles.end() && known->second.ahead) {
    GiveLeaseBack(handle, *known->second.ahead);
  }
  if (known != state_->handles.end() && known->second.unnamed &&
      !known->second.temporary_path.empty()) {
    // Still held, so the name is still this file's.
    unlink(known->second.temporary_path.c_str());
  }
  if (close(handle) != 0 && errno != EINTR) {
    return state_->Fail(LastHostError());
  }
  state_->ForgetHandle(handle);
  return DosStatus::Ok();
}

DosResult<std::size_t> PosixHost::ReadFile(DosHandle handle,
                                           std::span<std::uint8_t> buffer) {
  auto known = state_->handles.find(handle);
  if (known != state_->handles.end() && known->second.may_read_ahead &&
      !buffer.empty()) {
    return state_->ReadAheadFile(handle, known->second, buffer);
  }
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return state_->Fail<std::size_t>(LastHostError());
  if ((flags & O_ACCMODE) == O_WRONLY) {
    return state_->Fail<std::size_t>(AccessDenied());
  }
  if (buffer.empty()) return {DosStatus::Ok(), 0};
  for (;;) {
    ssize_t n = read(handle, buffer.data(), buffer.size());
    if (n >= 0) return {DosStatus::Ok(), static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    return state_->Fail<std::size_t>(LastHostError(HostCall::kRead));
  }
}

DosResult<std::size_t> PosixHost::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return state_->Fail<std::size_t>(LastHostError());
  if ((flags & O_ACCMODE) == O_RDONLY) {
    return state_->Fail<std::size_t>(AccessDenied());
  }
  if (data.empty()) {
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
      off_t at = lseek(handle, 0, SEEK_CUR);
      if (at < 0 || ftruncate(handle, at) != 0) {
        return state_->Fail<std::size_t>(LastHostError(HostCall::kWrite));
      }
    }
    state_->handles[handle].written = true;
    return {DosStatus::Ok(), 0};
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(handle, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full disk is a short count, as DOS reports it.
    if (n == 0 || errno == ENOSPC || errno == EDQUOT || done > 0) break;
    return state_->Fail<std::size_t>(LastHostError(HostCall::kWrite));
  }
  // The bytes stay with the kernel until it sends them or a commit asks for
  // them: what goes through here is mostly a listing or a scratch file that
  // is read back and deleted soon, and sending it early would only make the
  // disk write what is thrown away. A copy sends its bytes as it goes
  // itself (CopyHostFile).
  state_->handles[handle].written = true;
  return {DosStatus::Ok(), done};
}

DosResult<std::uint64_t> PosixHost::SeekFile(DosHandle handle,
                                             SeekOrigin origin,
                                             std::int64_t offset) {
  int whence = origin == SeekOrigin::kStart     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  state_->SettleReadAhead(handle);
  off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) {
    // DOS lets a program seek on a device; the position stays 0.
    if (errno == ESPIPE) return {DosStatus::Ok(), 0};
    return state_->Fail<std::uint64_t>(LastHostError());
  }
  return {DosStatus::Ok(), static_cast<std::uint64_t>(at)};
}

DosStatus PosixHost::CommitFile(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return state_->Fail(LastHostError());
  if (!S_ISREG(st.st_mode)) return DosStatus::Ok();
  if (fsync(handle) != 0 && errno != EINVAL) {
    return state_->Fail(LastHostError(HostCall::kWrite));
  }
  auto known = state_->handles.find(handle);
  if (known != state_->handles.end() && !known->second.host_path.empty()) {
    SyncDirectory(ParentOf(known->second.host_path));
  }
  return DosStatus::Ok();
}

DosResult<FileDateTime> PosixHost::GetFileDateTime(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) {
    return state_->Fail<FileDateTime>(LastHostError());
  }
  return {DosStatus::Ok(), DosDateTimeOf(st.st_mtime)};
}

DosStatus PosixHost::SetFileDateTime(DosHandle handle, FileDateTime stamp) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = HostTimeOf(stamp);
  times[1].tv_nsec = 0;
  if (futimens(handle, times) != 0) {
    return state_->Fail(LastHostError(HostCall::kWrite));
  }
  return DosStatus::Ok();
}

DosResult<FileIdentity> PosixHost::GetFileIdentity(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) {
    return state_->Fail<FileIdentity>(LastHostError());
  }
  return {DosStatus::Ok(), FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                        static_cast<std::uint64_t>(st.st_ino)}};
}

DosResult<DosHandle> PosixHost::DuplicateHandle(DosHandle handle) {
  // The two handles share one position from now on.
  state_->SettleReadAhead(handle, true);
  int fd = dup(handle);
  if (fd < 0) return state_->Fail<DosHandle>(LastHostError());
  auto known = state_->handles.find(handle);
  HandleState state =
      known != state_->handles.end() ? known->second : HandleState{};
  // The first handle alone places an unnamed file or removes its name.
  state.unnamed = false;
  state.temporary_path.clear();
  state_->handles[fd] = state;
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosStatus PosixHost::ForceDuplicateHandle(DosHandle handle, DosHandle target) {
  if (target >= kHandleTableSize) return state_->Fail(InvalidHandle());
  if (fcntl(handle, F_GETFD) < 0) return state_->Fail(LastHostError());
  if (handle == target) return DosStatus::Ok();
  state_->SettleReadAhead(handle, true);
  if (dup2(handle, target) < 0) return state_->Fail(LastHostError());
  auto known = state_->handles.find(handle);
  HandleState state =
      known != state_->handles.end() ? known->second : HandleState{};
  state.unnamed = false;
  state.temporary_path.clear();
  state_->handles[target] = state;
  return DosStatus::Ok();
}

DosStatus PosixHost::DeleteFile(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail(r.status);
  if (r.device || r.is_root) return state_->Fail(AccessDenied());
  if (!r.exists) return state_->Fail(FileNotFound());
  struct stat st;
  if (lstat(r.host_path.c_str(), &st) != 0) {
    return state_->Fail(LastHostError());
  }
  if (S_ISDIR(st.st_mode) || IsReadOnly(st) || IsSpecial(r.host_path)) {
    return state_->Fail(AccessDenied());
  }
  if (unlink(r.host_path.c_str()) != 0) return state_->Fail(LastHostError());
  ForgetAtSignal(r.host_path);
  return DosStatus::Ok();
}

DosStatus PosixHost::RenameFile(const std::string& from,
                                const std::string& to) {
  Resolved source = state_->Resolve(from);
  if (!source.status.ok()) return state_->Fail(source.status);
  if (source.device || source.is_root) {
    return state_->Fail(AccessDenied());
  }
  if (!source.exists) return state_->Fail(FileNotFound());
  Resolved target = state_->Resolve(to);
  if (!target.status.ok()) return state_->Fail(target.status);
  if (target.device || target.exists || HasWildcard(target.name)) {
    return state_->Fail(AccessDenied());
  }
  struct stat st;
  if (lstat(source.host_path.c_str(), &st) != 0) {
    return state_->Fail(LastHostError());
  }
  if (IsReadOnly(st) || IsSpecial(source.host_path)) {
    return state_->Fail(AccessDenied());
  }
  // A file that appeared under the new name since it was looked up is not
  // replaced: DOS never renames over a file.
  state_->ForgetHostNames(target.parent);
  int renamed = RenameWithoutReplacing(source.host_path, target.host_path,
                                       state_->fast_paths);
  if (renamed != 0) {
    return state_->Fail(MapHostError(renamed, HostCall::kOther));
  }
  SyncDirectory(target.parent);
  if (source.parent != target.parent) SyncDirectory(source.parent);
  return DosStatus::Ok();
}

DosResult<DosHandle> PosixHost::CreateUnnamedFile(
    const std::string& directory) {
  Resolved r = state_->Resolve(DirectoryPath(directory));
  if (!r.status.ok()) return state_->Fail<DosHandle>(r.status);
  if (r.device || !r.exists || !IsDirectory(r.host_path)) {
    return state_->Fail<DosHandle>(PathNotFound());
  }
  NewFile made = CreateHiddenFile(r.host_path, state_->fast_paths);
  if (made.fd < 0) {
    return state_->Fail<DosHandle>(MapHostError(made.error, HostCall::kCreate));
  }
  state_->ForgetHandle(made.fd);
  HandleState& state = state_->handles[made.fd];
  state.unnamed = true;
  state.unnamed_directory = r.host_path;
  state.temporary_path = made.temporary_path;
  return {DosStatus::Ok(), static_cast<DosHandle>(made.fd)};
}

DosStatus PosixHost::PlaceFile(DosHandle handle, const std::string& path,
                               std::optional<FileIdentity> replacing) {
  auto known = state_->handles.find(handle);
  if (known == state_->handles.end() || !known->second.unnamed) {
    return state_->Fail(InvalidHandle());
  }
  HandleState& state = known->second;
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail(r.status);
  if (r.device || r.is_root) return state_->Fail(AccessDenied());
  if (HasWildcard(r.name)) {
    return state_->Fail(PathNotFound());
  }
  if (r.parent != state.unnamed_directory) {
    return state_->Fail(NotSameDevice());
  }
  if (r.exists && !replacing) return state_->Fail(FileExists());
  std::optional<HostIdentity> old;
  if (replacing) old = HostIdentity{replacing->volume, replacing->node};
  state_->ForgetHostNames(r.parent);
  int placed = PlaceHostFile(handle, state.temporary_path, r.host_path, old,
                             state_->fast_paths);
  if (placed != 0) return state_->Fail(MapHostError(placed, HostCall::kOther));
  state.unnamed = false;
  state.temporary_path.clear();
  state.host_path = r.host_path;
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::CopyFileContents(DosHandle from, DosHandle to) {
  std::optional<CopyFailure> failed =
      CopyHostFile(from, to, state_->fast_paths);
  state_->handles[to].written = true;
  if (!failed) return DosStatus::Ok();
  using Side = CopyFailure::Side;
  if (failed->side == Side::kSpace) {
    return state_->Fail(MapHostError(failed->error, HostCall::kCopy));
  }
  DosStatus status = MapHostError(failed->error, failed->side == Side::kRead
                                                     ? HostCall::kRead
                                                     : HostCall::kWrite);
  if (status.critical()) return state_->Fail(status);
  return state_->Fail(DosStatus::Error(failed->side == Side::kRead
                                           ? dos_error::kReadFault
                                           : dos_error::kWriteFault));
}

DosResult<std::string> PosixHost::LongFileName(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail<std::string>(r.status);
  if (r.device) return {DosStatus::Ok(), *r.device};
  if (!r.exists) return state_->Fail<std::string>(FileNotFound());
  return {DosStatus::Ok(), r.name};
}

DosResult<std::string> PosixHost::ShortFileName(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail<std::string>(r.status);
  if (r.device) return {DosStatus::Ok(), *r.device};
  if (!r.exists) return state_->Fail<std::string>(FileNotFound());
  struct stat named;
  if (stat(r.host_path.c_str(), &named) != 0) {
    return state_->Fail<std::string>(LastHostError());
  }
  std::string dos = "C:";
  std::string_view rest = r.host_path;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view()
                                           : rest.substr(slash + 1);
    if (piece.empty()) continue;
    dos += '\\';
    dos += DosNameOf(piece);
  }
  if (dos == "C:") dos += '\\';
  // A name whose first choice another file of its directory holds is
  // listed under a later one: only a spelling that leads back to this very
  // file will do.
  Resolved back = state_->Resolve(dos);
  struct stat found;
  if (!back.status.ok() || !back.exists ||
      stat(back.host_path.c_str(), &found) != 0 ||
      found.st_dev != named.st_dev || found.st_ino != named.st_ino) {
    return state_->Fail<std::string>(FileNotFound());
  }
  return {DosStatus::Ok(), dos};
}

DosStatus PosixHost::LockFileRegion(DosHandle handle, std::uint32_t,
                                    std::uint32_t, bool lock) {
  // A lock of the whole open file, whatever it was opened for: a region
  // lock needs write access to exclude another reader, which an archive
  // opened for reading has not. It goes with the open file, not with the
  // process, so closing another handle of the same file leaves it alone.
  if (flock(handle, (lock ? LOCK_EX : LOCK_UN) | LOCK_NB) == 0) {
    // The kernel grants a read lease only while no process has the file
    // open for writing: one that is still being written is not taken. The
    // lease is given back at once, so that no writer that opens the file
    // later is kept waiting for it.
    int flags = fcntl(handle, F_GETFL);
    if (lock && flags != -1 && (flags & O_ACCMODE) == O_RDONLY) {
      if (fcntl(handle, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(handle, F_SETLEASE, F_UNLCK);
      } else if (errno == EAGAIN) {
        flock(handle, LOCK_UN);
        return state_->Fail(DosStatus::Error(dos_error::kSharingViolation));
      }
    }
    return DosStatus::Ok();
  }
  if (errno == EWOULDBLOCK) {
    return state_->Fail(DosStatus::Error(dos_error::kLockViolation));
  }
  return state_->Fail(LastHostError());
}

void PosixHost::RemoveLeftovers(const std::string& directory) {
  Resolved r = state_->Resolve(directory);
  if (!r.status.ok() || r.device || !(r.exists || r.is_root)) return;
  RemoveStaleTemporaries(r.host_path);
}

namespace {

// Whether the kernel keeps the file or directory from losing a name: it is
// immutable or only to be appended to. What cannot be opened or asked is
// taken to allow it; the delete itself then tells.
bool KeptByFlags(const std::string& host_path, int open_flags) {
  int fd = open(host_path.c_str(),
                O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC |
                    open_flags);
  if (fd < 0) return false;
  int flags = 0;
  bool kept = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(fd);
  return kept;
}

}  // namespace

// The kernel's own questions of an unlink, asked without making it.
DosStatus PosixHost::CheckDeletable(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail(r.status);
  if (r.device || r.is_root) return state_->Fail(AccessDenied());
  if (!r.exists) return state_->Fail(FileNotFound());
  struct stat st;
  struct stat directory;
  if (lstat(r.host_path.c_str(), &st) != 0 ||
      stat(r.parent.c_str(), &directory) != 0) {
    return state_->Fail(LastHostError());
  }
  if (S_ISDIR(st.st_mode) || IsReadOnly(st) || IsSpecial(r.host_path)) {
    return state_->Fail(AccessDenied());
  }
  // Leave to write the directory and to pass through it, on a mount that
  // may be written; root has the first two whatever the bits say.
  bool refused =
      faccessat(AT_FDCWD, r.parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
  // A sticky directory lets only the owner of the file or of the directory
  // (or root) take a name out of it.
  uid_t me = geteuid();
  refused = refused || ((directory.st_mode & S_ISVTX) != 0 && me != 0 &&
                        me != st.st_uid && me != directory.st_uid);
  refused = refused || KeptByFlags(r.parent, O_DIRECTORY) ||
            (S_ISREG(st.st_mode) && KeptByFlags(r.host_path, 0));
  if (refused) return state_->Fail(AccessDenied());
  return DosStatus::Ok();
}

DosResult<std::uint8_t> PosixHost::GetFileAttributes(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail<std::uint8_t>(r.status);
  if (r.is_root) return {DosStatus::Ok(), attribute::kDirectory};
  if (r.device || !r.exists) {
    return state_->Fail<std::uint8_t>(FileNotFound());
  }
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) {
    return state_->Fail<std::uint8_t>(LastHostError());
  }
  if (!IsVisible(st)) {
    return state_->Fail<std::uint8_t>(AccessDenied());
  }
  return {DosStatus::Ok(), AttributesOf(r.host_path, st)};
}

DosStatus PosixHost::SetFileAttributes(const std::string& path,
                                       std::uint8_t attributes) {
  if ((attributes & (attribute::kDirectory | attribute::kVolumeLabel)) != 0) {
    return state_->Fail(AccessDenied());
  }
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail(r.status);
  if (r.device || r.is_root) return state_->Fail(AccessDenied());
  if (!r.exists) return state_->Fail(FileNotFound());
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) return state_->Fail(LastHostError());
  if (!IsVisible(st)) return state_->Fail(AccessDenied());
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & attribute::kReadOnly) ? (mode & ~S_IWUSR)
                                               : (mode | S_IWUSR);
    if (chmod(r.host_path.c_str(), mode) != 0) {
      return state_->Fail(LastHostError());
    }
  }
  std::uint8_t stored =
      attributes & (attribute::kReadOnly | attribute::kHidden |
                    attribute::kSystem | attribute::kArchive);
  if (!StoreAttributes(r.host_path, -1, stored)) {
    return state_->Fail(LastHostError(HostCall::kWrite));
  }
  return DosStatus::Ok();
}

}  // namespace platform::posix
