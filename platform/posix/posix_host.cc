#include "platform/posix/posix_host.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"
#include "platform/posix/directory_index.h"
#include "platform/posix/host_entries.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_state.h"

namespace platform::posix {

namespace {

// Tells the searches of the hosts of one process apart.
std::atomic<std::uint32_t> next_tag{1};

}  // namespace

std::string SuiteProgramDirectory() {
  // The executable a process runs stays the same: it is asked once.
  static const std::string directory = [] {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    std::string path(buffer, static_cast<std::size_t>(n));
    std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? std::string("/") : path.substr(0, cut);
  }();
  return directory;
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

PosixHost::State::State(Options options)
    : tail(std::move(options.command_tail)),
      environment(std::move(options.environment)),
      working_host(std::move(options.working_directory)),
      program_directory(options.program_directory.empty()
                            ? SuiteProgramDirectory()
                            : std::move(options.program_directory)),
      hash_range(options.names.hash_range),
      directories(std::move(options.names)),
      fast_paths(FastPathsOf(environment)),
      searches(next_tag.fetch_add(1) ^
               (static_cast<std::uint32_t>(getpid()) << 12)) {
  if (working_host.empty() || working_host[0] != '/') {
    char buffer[PATH_MAX];
    std::string here = getcwd(buffer, sizeof buffer) ? buffer : "/";
    working_host = working_host.empty() ? here : Join(here, working_host);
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
  for (auto it = environment.begin(); it != environment.end(); ++it) {
    if (!it->starts_with(kKnownNamesVariable)) continue;
    std::string_view rest =
        std::string_view(*it).substr(kKnownNamesVariable.size());
    while (!rest.empty()) {
      std::size_t end = rest.find(';');
      std::string_view record = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view()
                                           : rest.substr(end + 1);
      std::size_t a = record.find(','), b = record.rfind(',');
      if (a == std::string_view::npos || a == b) continue;
      auto directory = Unhex(record.substr(0, a));
      auto dos_name = Unhex(record.substr(a + 1, b - a - 1));
      auto host_name = Unhex(record.substr(b + 1));
      if (directory && dos_name && host_name) {
        known_names.push_back({*directory, *dos_name, *host_name});
      }
    }
    environment.erase(it);
    break;
  }
  SetWorkingDirectory(working_host);
}

PosixHost::PosixHost(Options options)
    : state_(std::make_unique<State>(std::move(options))) {}

PosixHost::~PosixHost() = default;

const std::string& PosixHost::HostWorkingDirectory() const {
  return state_->working_host;
}

void PosixHost::State::SetWorkingDirectory(const std::string& host_directory) {
  working_names = SplitHostPath(host_directory);
  std::string host = "/";
  working_dos.clear();
  for (const std::string& name : working_names) {
    host = Join(host, name);
    working_dos.push_back(DosNameOf(name));
  }
  working_host = std::move(host);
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

DosStatus PosixHost::State::Fail(DosStatus status) {
  if (!status.ok()) last_error = ExtendedErrorOf(status);
  return status;
}

// --- The program and the machine -----------------------------------------

DosVersion PosixHost::Version() { return DosVersion{5, 0}; }

std::string PosixHost::CommandTailBytes() { return state_->tail + '\r'; }

std::vector<std::string> PosixHost::EnvironmentStrings() {
  return state_->environment;
}

DosStatus PosixHost::DirectConsoleOutput(std::uint8_t byte) {
  for (;;) {
    ssize_t n = write(STDOUT_FILENO, &byte, 1);
    if (n == 1) {
      state_->handles[STDOUT_FILENO].written = true;
      return DosStatus::Ok();
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    return state_->Fail(LastHostError(HostCall::kWrite));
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

std::uint16_t PosixHost::ExtendedError() { return state_->last_error; }

// --- Devices ---------------------------------------------------------------

DosResult<std::uint16_t> PosixHost::DeviceInformation(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) {
    return state_->Fail<std::uint16_t>(LastHostError());
  }
  auto known = state_->handles.find(handle);
  bool raw = known != state_->handles.end() && known->second.raw;
  bool written = known != state_->handles.end() && known->second.written;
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
  if (fstat(handle, &st) != 0) return state_->Fail(LastHostError());
  if ((info & 0xFF00) != 0) {
    return state_->Fail(DosStatus::Error(dos_error::kInvalidFunction));
  }
  if (S_ISCHR(st.st_mode)) {
    state_->handles[handle].raw = (info & device_info::kRawMode) != 0;
  }
  return DosStatus::Ok();
}

DosResult<bool> PosixHost::InputReady(DosHandle handle) {
  state_->SettleReadAhead(handle);
  struct stat st;
  if (fstat(handle, &st) != 0) return state_->Fail<bool>(LastHostError());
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
    if (S_ISCHR(st.st_mode)) {
      return {DosStatus::Ok(), (p.revents & POLLIN) != 0};
    }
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
    return state_->Fail<std::string>(
        DosStatus::Error(dos_error::kInvalidDrive));
  }
  std::string text;
  for (const std::string& name : state_->working_dos) {
    if (!text.empty()) text += '\\';
    text += name;
  }
  return {DosStatus::Ok(), text};
}

// --- Directories -------------------------------------------------------------

DosStatus PosixHost::MakeDirectory(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail(r.status);
  if (r.device || r.exists || r.is_root || HasWildcard(r.name)) {
    return state_->Fail(AccessDenied());
  }
  state_->ForgetHostNames(r.parent);
  if (mkdir(r.host_path.c_str(), 0777) != 0) {
    return state_->Fail(LastHostError(HostCall::kCreate));
  }
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::RemoveDirectory(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail(r.status);
  if (r.device || !r.exists) {
    return state_->Fail(PathNotFound());
  }
  struct stat st;
  if (lstat(r.host_path.c_str(), &st) != 0) {
    return state_->Fail(LastHostError());
  }
  if (!S_ISDIR(st.st_mode)) {
    return state_->Fail(PathNotFound());
  }
  std::string within = state_->working_host + "/";
  if (r.is_root ||
      within.compare(0, r.host_path.size() + 1, r.host_path + "/") == 0) {
    return state_->Fail(DosStatus::Error(dos_error::kCurrentDirectory));
  }
  if (rmdir(r.host_path.c_str()) != 0) {
    return state_->Fail(
        MapHostError(errno == ENOTEMPTY ? EACCES : errno, HostCall::kOther));
  }
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::ChangeDirectory(const std::string& path) {
  Resolved r = state_->Resolve(path);
  if (!r.status.ok()) return state_->Fail(r.status);
  if (r.device || !r.exists || !IsDirectory(r.host_path)) {
    return state_->Fail(PathNotFound());
  }
  state_->SetWorkingDirectory(r.host_path);
  return DosStatus::Ok();
}

DosServices::ProgramSearch PosixHost::ProgramSearchOrder() {
  return ProgramSearch::kSuiteDirectoryFirst;
}

// --- Platform properties -----------------------------------------------------

std::size_t PosixHost::MaxFullNameLength() { return kMaxFullName; }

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

std::size_t PosixHost::LargestBuffer() {
  return 16 * 1024 * 1024;
}

}  // namespace platform::posix
