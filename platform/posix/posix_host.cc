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
#include <cstdlib>
#include <optional>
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

namespace {

// Tells the searches of the hosts of one process apart.
std::atomic<std::uint32_t> next_tag{1};

// The process's working directory: getcwd's answer, however long; for one
// that has been removed, the path the kernel last knew it by.
std::optional<std::string> ProcessWorkingPath() {
  if (char* cwd = getcwd(nullptr, 0)) {
    std::string path(cwd);
    free(cwd);
    return path;
  }
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/cwd", buffer, sizeof buffer);
  if (n <= 0) return std::nullopt;
  std::string path(buffer, static_cast<std::size_t>(n));
  constexpr std::string_view kRemoved = " (deleted)";
  if (path.ends_with(kRemoved)) path.resize(path.size() - kRemoved.size());
  if (path.empty() || path[0] != '/') return std::nullopt;
  return path;
}

// Handles 0 to 2 closed when a program starts are held on the null device
// before anything else is opened, or the first file opened would take the
// place of standard input or output. DOS also keeps handles 3 (AUX) and 4
// (PRN) open, so that a program's first file gets handle 5; closed ones are
// held on the null device to keep it so.
void HoldReservedHandles() {
  for (int reserved : {0, 1, 2, 3, 4}) {
    if (fcntl(reserved, F_GETFD) >= 0 || errno != EBADF) continue;
    int fd = open("/dev/null", O_RDWR | O_NOCTTY);
    if (fd >= 0 && fd != reserved) {
      dup2(fd, reserved);
      close(fd);
    }
  }
}

}  // namespace

PosixHost::State::State(Options options)
    : tail(std::move(options.command_tail)),
      environment(std::move(options.environment)),
      program_directory(options.program_directory.empty()
                            ? SuiteProgramDirectory()
                            : std::move(options.program_directory)),
      hash_range(options.names.hash_range),
      directories(std::move(options.names)),
      fast_paths(FastPathsOf(environment)),
      searches(next_tag.fetch_add(1) ^
               (static_cast<std::uint32_t>(getpid()) << 12)) {
  HoldReservedHandles();
  // Relative names mean the directory itself, never a spelling of it: the
  // descriptor is held from the start, also where the directory has gone
  // or its path is longer than the host takes.
  std::optional<std::string> path;
  std::string& given = options.working_directory;
  if (given.empty()) {
    path = ProcessWorkingPath();
  } else if (given[0] == '/') {
    path = given;
  } else if (std::optional<std::string> here = ProcessWorkingPath()) {
    path = Join(*here, given);
  }
  int fd = open(given.empty() ? "."
                : path        ? path->c_str()
                              : given.c_str(),
                O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (options.handed_names >= 0) {
    known_names = TakeHandedNames(options.handed_names);
  }
  SetWorkingDirectory(std::move(path), fd);
}

PosixHost::State::~State() {
  if (working_fd >= 0) close(working_fd);
  // What the object opened goes with it, as a program's files go when it
  // ends, so that an object made inside a longer-lived process leaves no
  // descriptor behind for the next to take for a handle of its own. The
  // standard handles and the two taken after them stay.
  for (auto& [fd, state] : handles) {
    if (fd < 5) continue;
    if (state.unnamed && !state.temporary_path.empty()) {
      unlink(state.temporary_path.c_str());
    }
    close(fd);
  }
}

PosixHost::PosixHost(Options options)
    : state_(std::make_unique<State>(std::move(options))) {}

PosixHost::~PosixHost() = default;

const std::string& PosixHost::HostWorkingDirectory() const {
  return state_->working_host;
}

void PosixHost::State::SetWorkingDirectory(std::optional<std::string> path,
                                           int fd) {
  if (working_fd >= 0 && working_fd != fd) close(working_fd);
  working_fd = fd;
  working_known = path.has_value();
  working_names = path ? SplitHostPath(*path) : std::vector<std::string>();
  std::string own = "/";
  working_dos.clear();
  for (const std::string& name : working_names) {
    own = Join(own, name);
    working_dos.push_back(DosNameOf(name));
  }
  struct stat st;
  bool gone = fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 0;
  // The directory's own path while it can name what is in it, else the
  // descriptor's.
  bool fits = working_known && own.size() + 1 + NAME_MAX < PATH_MAX;
  std::string held = fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : "";
  working_by_descriptor = !fits || gone;
  if (!working_by_descriptor) {
    working_host = std::move(own);
  } else if (!held.empty() && access(held.c_str(), F_OK) == 0) {
    working_host = std::move(held);
  } else {
    // Without /proc the descriptor names nothing: a path that is gone or
    // too long is no working directory a name can be looked up in.
    working_by_descriptor = false;
    working_host = fits ? std::move(own) : std::string();
  }
}

bool PosixHost::State::WorkingDirectoryUsable() {
  if (working_host.empty()) return false;
  if (!working_by_descriptor) return true;
  struct stat st;
  return fstat(working_fd, &st) == 0 && st.st_nlink > 0;
}

std::size_t PosixHost::State::MaxFullName() const {
  if (!working_by_descriptor) return kMaxFullName;
  // Below a working directory held by its descriptor a path may be as long
  // as the host takes, after the DOS path of that directory.
  std::size_t spelled = 3;  // "C:\"
  for (const std::string& name : working_dos) spelled += name.size() + 1;
  return spelled + kMaxFullName;
}

std::unique_ptr<PosixHost> PosixHost::FromMain(int argc, char** argv,
                                               bool quote_grouped) {
  HoldReservedHandles();
  Options options;
  if (fcntl(kHandedNamesDescriptor, F_GETFD) >= 0) {
    options.handed_names = kHandedNamesDescriptor;
  }
  options.command_tail = TailOfArguments(argc, argv, quote_grouped);
  options.environment = ProcessEnvironment();
  return std::make_unique<PosixHost>(std::move(options));
}

std::string TailOfArguments(int argc, char* const* argv, bool quote_grouped) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    // The shell took away the quotes that made one argument of words with
    // blanks between them; the programs read a quoted field as one path.
    std::string_view argument = argv[i];
    bool grouped = quote_grouped && argc > 2 &&
                   argument.find_first_of(" \t") != std::string_view::npos &&
                   argument.find('"') == std::string_view::npos;
    if (grouped) tail += '"';
    tail += argument;
    if (grouped) tail += '"';
  }
  return tail;
}

void PosixHost::CarryProgram(const std::string& host_path,
                             CarriedRoutine routine) {
  std::size_t slash = host_path.rfind('/');
  if (routine == nullptr || slash == std::string::npos) return;
  state_->carried.push_back(
      {host_path, slash == 0 ? "/" : host_path.substr(0, slash), routine});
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
  // A working directory whose path is not known has no DOS path either.
  if (!state_->working_known) {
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
  int fd = open(r.host_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return state_->Fail(PathNotFound());
  // Its own path, or the working directory's and the rest where it is
  // reached through the held descriptor.
  std::optional<std::string> own_path = r.host_path;
  const std::string& held = state_->working_host;
  if (state_->working_by_descriptor &&
      r.host_path.compare(0, held.size(), held) == 0) {
    own_path.reset();
    if (state_->working_known) {
      std::string own = "/";
      for (const std::string& name : state_->working_names) {
        own = Join(own, name);
      }
      own_path = own + r.host_path.substr(held.size());
    }
  }
  state_->SetWorkingDirectory(std::move(own_path), fd);
  return DosStatus::Ok();
}

DosServices::ProgramSearch PosixHost::ProgramSearchOrder() {
  return ProgramSearch::kSuiteDirectoryFirst;
}

// The suite's interpreter looks for a command in the helpers' directory and
// then beside itself, which is where the suite installs its programs.
DosStatus PosixHost::SuiteProgramInstalled(const std::string& name) {
  std::string file = AsciiLower(name);
  for (const std::string& directory :
       {SuiteHelperDirectory(), state_->program_directory}) {
    if (directory.empty()) continue;
    struct stat st;
    std::string path = Join(directory, file);
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
      return DosStatus::Ok();
    }
  }
  return state_->Fail(FileNotFound());
}

// The only interpreter this host runs for a shell command is the suite's.
DosServices::InterpreterKind PosixHost::InterpreterKindOf(const std::string&) {
  return InterpreterKind::kSuite;
}

bool PosixHost::QuotedNames() { return true; }

// --- Platform properties -----------------------------------------------------

std::size_t PosixHost::MaxFullNameLength() { return state_->MaxFullName(); }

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
