#include "platform/posix/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/posix/directory_index.h"
#include "platform/posix/host_entries.h"
#include "platform/posix/host_paths.h"
#include "platform/little_endian.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"

namespace platform::posix {


std::string SuiteProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<std::size_t>(n));
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return "";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string SuiteHelperDirectory() {
  std::string own = SuiteProgramDirectory();
  if (own.empty()) return own;
  std::string parent = own == "/" ? "" : own.substr(0, own.rfind('/'));
  std::string installed = parent + "/libexec/dos_batch_tools";
  struct stat st;
  if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return installed;
  }
  return own;
}


PosixHost::PosixHost(Options options)
    : tail_(std::move(options.command_tail)),
      environment_(std::move(options.environment)),
      working_host_(std::move(options.working_directory)),
      program_directory_(options.program_directory.empty()
                             ? SuiteProgramDirectory()
                             : std::move(options.program_directory)),
      hash_range_(options.names.hash_range),
      directories_(std::make_unique<DirectoryIndexes>(std::move(options.names))),
      fast_paths_(FastPathsOf(environment_)),
      tag_(next_tag.fetch_add(1) ^
           (static_cast<std::uint32_t>(getpid()) << 12)) {
  if (working_host_.empty() || working_host_[0] != '/') {
    char buffer[PATH_MAX];
    std::string here = getcwd(buffer, sizeof buffer) ? buffer : "/";
    working_host_ = working_host_.empty() ? here : Join(here, working_host_);
  }
  // DOS keeps handles 3 (AUX) and 4 (PRN) open, so a program's first file
  // gets handle 5; closed ones are held on the null device to keep it so.
  for (int reserved : {3, 4}) {
    if (fcntl(reserved, F_GETFD) >= 0 || errno != EBADF) continue;
    int fd = open("/dev/null", O_RDWR | O_NOCTTY);
    if (fd >= 0 && fd != reserved) {
      dup2(fd, reserved);
      close(fd);
    }
  }
  for (auto it = environment_.begin(); it != environment_.end(); ++it) {
    if (!it->starts_with(kKnownNamesVariable)) continue;
    std::string_view rest = std::string_view(*it).substr(kKnownNamesVariable.size());
    while (!rest.empty()) {
      std::size_t end = rest.find(';');
      std::string_view record = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      std::size_t a = record.find(','), b = record.rfind(',');
      if (a == std::string_view::npos || a == b) continue;
      auto directory = Unhex(record.substr(0, a));
      auto dos_name = Unhex(record.substr(a + 1, b - a - 1));
      auto host_name = Unhex(record.substr(b + 1));
      if (directory && dos_name && host_name) {
        known_names_.push_back({*directory, *dos_name, *host_name});
      }
    }
    environment_.erase(it);
    break;
  }
  SetWorkingDirectory(working_host_);
}

PosixHost::~PosixHost() = default;

void PosixHost::SetWorkingDirectory(const std::string& host_directory) {
  working_names_ = SplitHostPath(host_directory);
  working_host_ = "/";
  working_dos_.clear();
  for (const std::string& name : working_names_) {
    working_host_ = Join(working_host_, name);
    working_dos_.push_back(DosNameOf(name));
  }
}

std::unique_ptr<PosixHost> PosixHost::FromMain(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) options.command_tail += ' ';
    options.command_tail += argv[i];
  }
  options.environment = ProcessEnvironment();
  return std::make_unique<PosixHost>(std::move(options));
}

DosStatus PosixHost::Fail(DosStatus status) {
  if (!status.ok()) last_error_ = ExtendedErrorOf(status);
  return status;
}

// --- The program and the machine -----------------------------------------

DosVersion PosixHost::Version() { return DosVersion{5, 0}; }

std::string PosixHost::CommandTailBytes() { return tail_ + '\r'; }

std::vector<std::string> PosixHost::EnvironmentStrings() {
  return environment_;
}

bool PosixHost::BreakChecking() { return break_checking_; }

void PosixHost::SetBreakChecking(bool on) { break_checking_ = on; }

InterruptVector PosixHost::GetInterruptVector(std::uint8_t number) {
  return vectors_[number];
}

void PosixHost::SetInterruptVector(std::uint8_t number,
                                   InterruptVector vector) {
  vectors_[number] = vector;
}

DosResult<std::uint16_t> PosixHost::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  memory_ = paragraphs;
  return {DosStatus::Ok(), paragraphs};
}

std::uint16_t PosixHost::ProgramMemory() { return memory_; }

DosStatus PosixHost::DirectConsoleOutput(std::uint8_t byte) {
  for (;;) {
    ssize_t n = write(STDOUT_FILENO, &byte, 1);
    if (n == 1) {
      handles_[STDOUT_FILENO].written = true;
      return DosStatus::Ok();
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    return Fail(LastHostError(HostCall::kWrite));
  }
}

void PosixHost::WaitForKey() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

DosStatus PosixHost::ResetDisks() {
  sync();
  return DosStatus::Ok();
}

std::uint16_t PosixHost::ExtendedError() { return last_error_; }

std::uint8_t PosixHost::VideoMode() { return 3; }

CursorPosition PosixHost::GetCursorPosition() { return cursor_; }

CursorShape PosixHost::GetCursorShape() { return cursor_shape_; }

void PosixHost::SetCursorPosition(CursorPosition position) {
  cursor_ = position;
}

void PosixHost::SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }

// --- Devices ---------------------------------------------------------------

DosResult<std::uint16_t> PosixHost::DeviceInformation(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<std::uint16_t>(LastHostError());
  auto known = handles_.find(handle);
  bool raw = known != handles_.end() && known->second.raw;
  bool written = known != handles_.end() && known->second.written;
  std::uint16_t raw_bit = raw ? device_info::kRawMode : 0;
  if (S_ISCHR(st.st_mode)) {
    std::uint16_t info = device_info::kCharacterDevice | raw_bit;
    if (isatty(handle)) {
      // DOS marks CON as a special device (bit 4) besides its console bits.
      info |= device_info::kConsoleInput | device_info::kConsoleOutput | 0x10;
    } else if (IsNullDevice(st)) {
      info |= device_info::kNullDevice;
    }
    return {DosStatus::Ok(), info};
  }
  std::uint16_t info = 2;
  if (!written) info |= device_info::kNotWritten;
  return {DosStatus::Ok(), info};
}

DosStatus PosixHost::SetDeviceInformation(DosHandle handle,
                                          std::uint16_t info) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail(LastHostError());
  if ((info & 0xFF00) != 0) {
    return Fail(DosStatus::Error(dos_error::kInvalidFunction));
  }
  if (S_ISCHR(st.st_mode)) {
    handles_[handle].raw = (info & device_info::kRawMode) != 0;
  }
  return DosStatus::Ok();
}

DosResult<bool> PosixHost::InputReady(DosHandle handle) {
  SettleReadAhead(handle);
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<bool>(LastHostError());
  if (S_ISREG(st.st_mode)) {
    off_t at = lseek(handle, 0, SEEK_CUR);
    return {DosStatus::Ok(), at >= 0 && at < st.st_size};
  }
  if (S_ISCHR(st.st_mode) && IsNullDevice(st)) return {DosStatus::Ok(), false};
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) {
    // A pipe's writer may still be at work: wait for data or its end. A
    // terminal is only asked.
    int wait = S_ISCHR(st.st_mode) ? 0 : -1;
    pollfd p{handle, POLLIN, 0};
    int rc;
    while ((rc = poll(&p, 1, wait)) < 0 && errno == EINTR) {
    }
    if (rc <= 0) return {DosStatus::Ok(), false};
    if (S_ISCHR(st.st_mode))
      return {DosStatus::Ok(), (p.revents & POLLIN) != 0};
    int waiting = 0;
    if (ioctl(handle, FIONREAD, &waiting) != 0) {
      return {DosStatus::Ok(), (p.revents & POLLIN) != 0};
    }
    return {DosStatus::Ok(), waiting > 0};
  }
  return {DosStatus::Ok(), false};
}

// --- Drives and directories -----------------------------------------------

std::uint8_t PosixHost::CurrentDrive() { return 2; }

DosResult<std::string> PosixHost::CurrentDirectory(std::uint8_t drive) {
  if (drive != 2) {
    return Fail<std::string>(DosStatus::Error(dos_error::kInvalidDrive));
  }
  std::string text;
  for (const std::string& name : working_dos_) {
    if (!text.empty()) text += '\\';
    text += name;
  }
  return {DosStatus::Ok(), text};
}

// --- Files -------------------------------------------------------------------

void PosixHost::ForgetHandle(int fd) { handles_.erase(fd); }

void PosixHost::SettleReadAhead(int fd, bool for_good) {
  auto known = handles_.find(fd);
  if (known == handles_.end()) return;
  HandleState& state = known->second;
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

void PosixHost::SettleAllReadAheads() {
  for (auto& [fd, state] : handles_) {
    if (state.ahead) SettleReadAhead(fd);
  }
}

DosResult<std::size_t> PosixHost::ReadAheadFile(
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
  // Bytes beyond where the file now ends are not served.
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) return Fail<std::size_t>(LastHostError());
  auto file_size = static_cast<std::uint64_t>(size);
  if (file_size < ahead.base + ahead.end) {
    ahead.end = file_size > ahead.base + ahead.at
                    ? static_cast<std::size_t>(file_size - ahead.base)
                    : ahead.at;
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

DosResult<DosHandle> PosixHost::OpenDevice(const std::string& device,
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

DosResult<DosHandle> PosixHost::OpenFile(const std::string& path,
                                         OpenAccess access) {
  int flags = access == OpenAccess::kRead    ? O_RDONLY
              : access == OpenAccess::kWrite ? O_WRONLY
                                             : O_RDWR;
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<DosHandle>(r.status);
  if (r.device) return OpenDevice(*r.device, flags);
  if (!r.exists) return Fail<DosHandle>(FileNotFound());
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) {
    return Fail<DosHandle>(LastHostError());
  }
  if (!S_ISREG(st.st_mode) ||
      (IsReadOnly(st) && access != OpenAccess::kRead)) {
    return Fail<DosHandle>(AccessDenied());
  }
  // What is opened for writing may be truncated: never through a link.
  if (access != OpenAccess::kRead) {
    struct stat link;
    if (lstat(r.host_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return Fail<DosHandle>(MapHostError(EACCES, HostCall::kOther));
    }
    flags |= O_NOFOLLOW;
  }
  int fd = OpenRegular(r.host_path, flags);
  if (fd < 0 && errno == ELOOP && access != OpenAccess::kRead) {
    return Fail<DosHandle>(MapHostError(EACCES, HostCall::kOther));
  }
  if (fd < 0) return Fail<DosHandle>(LastHostError());
  ForgetHandle(fd);
  handles_[fd].host_path = r.host_path;
  // OpenRegular opened a regular file, whatever the name showed before.
  handles_[fd].may_read_ahead = access == OpenAccess::kRead;
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosResult<DosHandle> PosixHost::CreateFile(const std::string& path,
                                           std::uint8_t attributes) {
  return Create(path, attributes, false);
}

DosResult<DosHandle> PosixHost::CreateNewFile(const std::string& path,
                                              std::uint8_t attributes) {
  return Create(path, attributes, true);
}

DosResult<DosHandle> PosixHost::Create(const std::string& path,
                                       std::uint8_t attributes,
                                       bool only_new) {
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
    fd = OpenRegular(r.host_path, O_RDWR | O_TRUNC | O_NOFOLLOW);
  } else {
    if (HasWildcard(r.name)) {
      return Fail<DosHandle>(
          PathNotFound());
    }
    fd = open(r.host_path.c_str(),
              O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, 0666);
  }
  if (fd < 0) {
    // A link put there since the look-up.
    if (errno == ELOOP) {
      return Fail<DosHandle>(MapHostError(EACCES, HostCall::kCreate));
    }
    return Fail<DosHandle>(LastHostError(HostCall::kCreate));
  }
  ForgetHandle(fd);
  handles_[fd].host_path = r.host_path;
  std::uint8_t stored = attributes & (attribute::kHidden | attribute::kSystem |
                                      attribute::kArchive);
  if (stored != 0 || existed) StoreAttributes(r.host_path, fd, stored);
  if ((attributes & attribute::kReadOnly) != 0) {
    struct stat st;
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~S_IWUSR & 07777);
  }
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosStatus PosixHost::CloseFile(DosHandle handle) {
  auto known = handles_.find(handle);
  if (known != handles_.end() && known->second.unnamed &&
      !known->second.temporary_path.empty()) {
    // Still held, so the name is still this file's.
    unlink(known->second.temporary_path.c_str());
  }
  if (close(handle) != 0 && errno != EINTR) return Fail(LastHostError());
  ForgetHandle(handle);
  return DosStatus::Ok();
}

DosResult<std::size_t> PosixHost::ReadFile(DosHandle handle,
                                           std::span<std::uint8_t> buffer) {
  auto known = handles_.find(handle);
  if (known != handles_.end() && known->second.may_read_ahead &&
      !buffer.empty()) {
    return ReadAheadFile(handle, known->second, buffer);
  }
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return Fail<std::size_t>(LastHostError());
  if ((flags & O_ACCMODE) == O_WRONLY) {
    return Fail<std::size_t>(AccessDenied());
  }
  if (buffer.empty()) return {DosStatus::Ok(), 0};
  for (;;) {
    ssize_t n = read(handle, buffer.data(), buffer.size());
    if (n >= 0) return {DosStatus::Ok(), static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    return Fail<std::size_t>(LastHostError(HostCall::kRead));
  }
}

DosResult<std::size_t> PosixHost::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return Fail<std::size_t>(LastHostError());
  if ((flags & O_ACCMODE) == O_RDONLY) {
    return Fail<std::size_t>(AccessDenied());
  }
  if (data.empty()) {
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
      off_t at = lseek(handle, 0, SEEK_CUR);
      if (at < 0 || ftruncate(handle, at) != 0) {
        return Fail<std::size_t>(LastHostError(HostCall::kWrite));
      }
    }
    handles_[handle].written = true;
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
    return Fail<std::size_t>(LastHostError(HostCall::kWrite));
  }
  HandleState& state = handles_[handle];
  state.written = true;
  // A file written in bulk goes to the disk while it grows, so that
  // committing it waits only for its last stretch.
  state.unsent += done;
  if (state.unsent >= kWriteBehind) {
    off_t at = lseek(handle, 0, SEEK_CUR);
    if (at >= static_cast<off_t>(state.unsent)) {
      sync_file_range(handle, at - static_cast<off_t>(state.unsent),
                      static_cast<off_t>(state.unsent),
                      SYNC_FILE_RANGE_WRITE);
    }
    state.unsent = 0;
  }
  return {DosStatus::Ok(), done};
}

DosResult<std::uint64_t> PosixHost::SeekFile(DosHandle handle,
                                             SeekOrigin origin,
                                             std::int64_t offset) {
  int whence = origin == SeekOrigin::kStart     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  SettleReadAhead(handle);
  off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) {
    // DOS lets a program seek on a device; the position stays 0.
    if (errno == ESPIPE) return {DosStatus::Ok(), 0};
    return Fail<std::uint64_t>(LastHostError());
  }
  return {DosStatus::Ok(), static_cast<std::uint64_t>(at)};
}

DosStatus PosixHost::CommitFile(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail(LastHostError());
  if (!S_ISREG(st.st_mode)) return DosStatus::Ok();
  if (fsync(handle) != 0 && errno != EINVAL) {
    return Fail(LastHostError(HostCall::kWrite));
  }
  auto known = handles_.find(handle);
  if (known != handles_.end() && !known->second.host_path.empty()) {
    SyncDirectory(ParentOf(known->second.host_path));
  }
  return DosStatus::Ok();
}

DosResult<FileDateTime> PosixHost::GetFileDateTime(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<FileDateTime>(LastHostError());
  return {DosStatus::Ok(), DosDateTimeOf(st.st_mtime)};
}

DosStatus PosixHost::SetFileDateTime(DosHandle handle, FileDateTime stamp) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = HostTimeOf(stamp);
  times[1].tv_nsec = 0;
  if (futimens(handle, times) != 0)
    return Fail(LastHostError(HostCall::kWrite));
  return DosStatus::Ok();
}

DosResult<FileIdentity> PosixHost::GetFileIdentity(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<FileIdentity>(LastHostError());
  return {DosStatus::Ok(), FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                        static_cast<std::uint64_t>(st.st_ino)}};
}

DosResult<DosHandle> PosixHost::DuplicateHandle(DosHandle handle) {
  // The two handles share one position from now on.
  SettleReadAhead(handle, true);
  int fd = dup(handle);
  if (fd < 0) return Fail<DosHandle>(LastHostError());
  auto known = handles_.find(handle);
  HandleState state = known != handles_.end() ? known->second : HandleState{};
  // The first handle alone places an unnamed file or removes its name.
  state.unnamed = false;
  state.temporary_path.clear();
  handles_[fd] = state;
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosStatus PosixHost::ForceDuplicateHandle(DosHandle handle, DosHandle target) {
  if (fcntl(handle, F_GETFD) < 0) return Fail(LastHostError());
  if (handle == target) return DosStatus::Ok();
  SettleReadAhead(handle, true);
  if (dup2(handle, target) < 0) return Fail(LastHostError());
  auto known = handles_.find(handle);
  HandleState state = known != handles_.end() ? known->second : HandleState{};
  state.unnamed = false;
  state.temporary_path.clear();
  handles_[target] = state;
  return DosStatus::Ok();
}

DosStatus PosixHost::DeleteFile(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.is_root)
    return Fail(AccessDenied());
  if (!r.exists) return Fail(FileNotFound());
  struct stat st;
  if (lstat(r.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (S_ISDIR(st.st_mode) || IsReadOnly(st) || IsSpecial(r.host_path)) {
    return Fail(AccessDenied());
  }
  if (unlink(r.host_path.c_str()) != 0) return Fail(LastHostError());
  return DosStatus::Ok();
}

DosStatus PosixHost::RenameFile(const std::string& from,
                                const std::string& to) {
  Resolved source = Resolve(from);
  if (!source.status.ok()) return Fail(source.status);
  if (source.device || source.is_root) {
    return Fail(AccessDenied());
  }
  if (!source.exists) return Fail(FileNotFound());
  Resolved target = Resolve(to);
  if (!target.status.ok()) return Fail(target.status);
  if (target.device || target.exists || HasWildcard(target.name)) {
    return Fail(AccessDenied());
  }
  struct stat st;
  if (lstat(source.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (IsReadOnly(st) || IsSpecial(source.host_path)) {
    return Fail(AccessDenied());
  }
  // A file that appeared under the new name since it was looked up is not
  // replaced: DOS never renames over a file.
  int renamed = RenameWithoutReplacing(source.host_path, target.host_path,
                                       fast_paths_);
  if (renamed != 0) return Fail(MapHostError(renamed, HostCall::kOther));
  SyncDirectory(target.parent);
  if (source.parent != target.parent) SyncDirectory(source.parent);
  return DosStatus::Ok();
}

DosResult<DosHandle> PosixHost::CreateUnnamedFile(
    const std::string& directory) {
  Resolved r = Resolve(DirectoryPath(directory));
  if (!r.status.ok()) return Fail<DosHandle>(r.status);
  if (r.device || !r.exists || !IsDirectory(r.host_path)) {
    return Fail<DosHandle>(PathNotFound());
  }
  NewFile made = CreateHiddenFile(r.host_path, fast_paths_);
  if (made.fd < 0) {
    return Fail<DosHandle>(MapHostError(made.error, HostCall::kCreate));
  }
  ForgetHandle(made.fd);
  HandleState& state = handles_[made.fd];
  state.unnamed = true;
  state.unnamed_directory = r.host_path;
  state.temporary_path = made.temporary_path;
  return {DosStatus::Ok(), static_cast<DosHandle>(made.fd)};
}

DosStatus PosixHost::PlaceFile(DosHandle handle, const std::string& path,
                               std::optional<FileIdentity> replacing) {
  auto known = handles_.find(handle);
  if (known == handles_.end() || !known->second.unnamed) {
    return Fail(InvalidHandle());
  }
  HandleState& state = known->second;
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.is_root) return Fail(AccessDenied());
  if (HasWildcard(r.name)) {
    return Fail(PathNotFound());
  }
  if (r.parent != state.unnamed_directory) {
    return Fail(NotSameDevice());
  }
  if (r.exists && !replacing) return Fail(FileExists());
  std::optional<HostIdentity> old;
  if (replacing) old = HostIdentity{replacing->volume, replacing->node};
  int placed = PlaceHostFile(handle, state.temporary_path, r.host_path, old,
                             fast_paths_);
  if (placed != 0) return Fail(MapHostError(placed, HostCall::kOther));
  state.unnamed = false;
  state.temporary_path.clear();
  state.host_path = r.host_path;
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::CopyFileContents(DosHandle from, DosHandle to) {
  std::optional<CopyFailure> failed = CopyHostFile(from, to, fast_paths_);
  handles_[to].written = true;
  if (!failed) return DosStatus::Ok();
  using Side = CopyFailure::Side;
  if (failed->side == Side::kSpace) {
    return Fail(MapHostError(failed->error, HostCall::kCopy));
  }
  DosStatus status = MapHostError(
      failed->error, failed->side == Side::kRead ? HostCall::kRead
                                                 : HostCall::kWrite);
  if (status.critical()) return Fail(status);
  return Fail(DosStatus::Error(failed->side == Side::kRead
                                   ? dos_error::kReadFault
                                   : dos_error::kWriteFault));
}

DosResult<std::string> PosixHost::LongFileName(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<std::string>(r.status);
  if (r.device) return {DosStatus::Ok(), *r.device};
  if (!r.exists)
    return Fail<std::string>(FileNotFound());
  return {DosStatus::Ok(), r.name};
}

DosResult<std::uint8_t> PosixHost::GetFileAttributes(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<std::uint8_t>(r.status);
  if (r.is_root) return {DosStatus::Ok(), attribute::kDirectory};
  if (r.device || !r.exists) {
    return Fail<std::uint8_t>(FileNotFound());
  }
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) {
    return Fail<std::uint8_t>(LastHostError());
  }
  if (!IsVisible(st)) {
    return Fail<std::uint8_t>(AccessDenied());
  }
  return {DosStatus::Ok(), AttributesOf(r.host_path, st)};
}

DosStatus PosixHost::SetFileAttributes(const std::string& path,
                                       std::uint8_t attributes) {
  if ((attributes & (attribute::kDirectory | attribute::kVolumeLabel)) != 0) {
    return Fail(AccessDenied());
  }
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.is_root)
    return Fail(AccessDenied());
  if (!r.exists) return Fail(FileNotFound());
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (!IsVisible(st)) return Fail(AccessDenied());
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & attribute::kReadOnly) ? (mode & ~S_IWUSR)
                                               : (mode | S_IWUSR);
    if (chmod(r.host_path.c_str(), mode) != 0) return Fail(LastHostError());
  }
  std::uint8_t stored =
      attributes & (attribute::kReadOnly | attribute::kHidden |
                    attribute::kSystem | attribute::kArchive);
  if (!StoreAttributes(r.host_path, -1, stored)) {
    return Fail(LastHostError(HostCall::kWrite));
  }
  return DosStatus::Ok();
}

// --- Programs ----------------------------------------------------------------

DosStatus PosixHost::Execute(const std::string& program,
                             const std::string& tail) {
  std::string text;
  if (!tail.empty()) {
    std::size_t count = static_cast<unsigned char>(tail[0]);
    std::size_t end = tail.find('\r', 1);
    if (end == std::string::npos) end = std::min(tail.size(), count + 1);
    text = tail.substr(1, end - 1);
  }
  Resolved r = Resolve(program);
  std::string host_path;
  if (r.status.ok() && r.exists && !r.device) {
    host_path = r.host_path;
  } else if (NamesCommandCom(program) && !program_directory_.empty() &&
             Exists(Join(program_directory_, "cmdinterp"))) {
    host_path = Join(program_directory_, "cmdinterp");
  } else if (!r.status.ok()) {
    return Fail(r.status);
  } else {
    return Fail(FileNotFound());
  }
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (S_ISDIR(st.st_mode) ||
      (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return Fail(AccessDenied());
  }

  std::vector<char*> argv;
  argv.push_back(host_path.data());
  if (!text.empty()) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_;
  if (!known_names_.empty() && !program_directory_.empty() &&
      host_path == Join(program_directory_, "cmdinterp")) {
    std::string known(kKnownNamesVariable);
    for (const KnownName& k : known_names_) {
      if (known.size() > kKnownNamesVariable.size()) known += ';';
      known += Hex(k.directory) + "," + Hex(k.dos_name) + "," + Hex(k.host_name);
    }
    environment.push_back(std::move(known));
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The child reads on from where the program is, not from where this
  // object has read to.
  SettleAllReadAheads();
  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return Fail(MapHostError(rc, HostCall::kOther));
#if defined(__GLIBC__)
  rc = posix_spawn_file_actions_addchdir_np(&actions, working_host_.c_str());
#else
#error "the POSIX host needs posix_spawn_file_actions_addchdir_np"
#endif
  pid_t child = 0;
  if (rc == 0) {
    rc = posix_spawn(&child, host_path.c_str(), &actions, nullptr, argv.data(),
                     envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(MapHostError(rc, HostCall::kOther));
  int wstatus = 0;
  while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    child_return_code_ = static_cast<std::uint8_t>(WEXITSTATUS(wstatus));
  } else if (WIFSIGNALED(wstatus)) {
    child_return_code_ = static_cast<std::uint8_t>(128 + WTERMSIG(wstatus));
  }
  return DosStatus::Ok();
}

std::uint8_t PosixHost::ChildReturnCode() { return child_return_code_; }

void PosixHost::SetEnvironmentStrings(std::vector<std::string> strings) {
  environment_ = std::move(strings);
}

namespace {
volatile sig_atomic_t break_pressed = 0;
void NoteBreak(int) { break_pressed = 1; }
}  // namespace

bool PosixHost::TakeBreak() {
  static const bool noticing = [] {
    struct sigaction action {};
    action.sa_handler = NoteBreak;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0;
  }();
  if (!noticing) return false;
  bool pressed = break_pressed != 0;
  break_pressed = 0;
  return pressed;
}

// --- Directories -------------------------------------------------------------

DosStatus PosixHost::MakeDirectory(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.exists || r.is_root || HasWildcard(r.name)) {
    return Fail(AccessDenied());
  }
  if (mkdir(r.host_path.c_str(), 0777) != 0) {
    return Fail(LastHostError(HostCall::kCreate));
  }
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::RemoveDirectory(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || !r.exists) {
    return Fail(PathNotFound());
  }
  struct stat st;
  if (lstat(r.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (!S_ISDIR(st.st_mode)) {
    return Fail(PathNotFound());
  }
  std::string within = working_host_ + "/";
  if (r.is_root || within.compare(0, r.host_path.size() + 1,
                                  r.host_path + "/") == 0) {
    return Fail(DosStatus::Error(dos_error::kCurrentDirectory));
  }
  if (rmdir(r.host_path.c_str()) != 0) {
    return Fail(MapHostError(errno == ENOTEMPTY ? EACCES : errno,
                             HostCall::kOther));
  }
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::ChangeDirectory(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || !r.exists || !IsDirectory(r.host_path)) {
    return Fail(PathNotFound());
  }
  SetWorkingDirectory(r.host_path);
  return DosStatus::Ok();
}

DosServices::ProgramSearch PosixHost::ProgramSearchOrder() {
  return ProgramSearch::kSuiteDirectoryFirst;
}

// --- Platform properties -----------------------------------------------------

std::size_t PosixHost::MaxFullNameLength() { return PATH_MAX - 1; }

// One argument of a new program may hold 32 pages (the kernel's
// MAX_ARG_STRLEN) with its NUL; "/C " comes off that.
std::size_t PosixHost::MaxCommandLength() {
  long page = sysconf(_SC_PAGESIZE);
  std::size_t argument = 32 * static_cast<std::size_t>(page > 0 ? page : 4096);
  return argument - 1 - 3;
}

std::string_view PosixHost::PathSeparators() { return "\\:/"; }

std::size_t PosixHost::MaxNameLength() { return NAME_MAX; }

// A pattern is a full name with wildcards in its last component; a sweep of
// a deep host directory must not be cut to DOS's 79 characters. One more
// than a full name may have, so that a longer pattern reaches FindFirst too
// long, and fails there, instead of being cut to one that fits.
std::size_t PosixHost::MaxSearchPatternLength() {
  return MaxFullNameLength() + 1;
}

}  // namespace platform::posix
