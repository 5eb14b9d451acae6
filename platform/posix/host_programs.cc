// Child processes: programs run through Execute, the environment they get,
// and the breaks pressed meanwhile.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/posix/directory_index.h"
#include "platform/posix/handed_names.h"
#include "platform/posix/host_entries.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_state.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/program_arguments.h"
#include "platform/posix/scratch_files.h"

namespace platform::posix {

// --- Programs ----------------------------------------------------------------

namespace {

// Whether a child may have the hand-over's descriptor at all.
bool HandedNamesFit() {
  static const bool fits = [] {
    struct rlimit limit;
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
           limit.rlim_cur > static_cast<rlim_t>(kHandedNamesDescriptor);
  }();
  return fits;
}

}  // namespace

namespace {

// The signals whose handlers a program of this host may have: SIGINT's of
// TakeBreak, and those with which scratch files are deleted (SIGTERM,
// SIGHUP, SIGINT; scratch_files.h); besides, the one with which the kernel
// tells of a broken read lease (LeaseSignal). Every other signal is at its
// default or ignored, as the program came with it, and exec leaves it so.
constexpr int kSignalsCaught[] = {SIGINT, SIGTERM, SIGHUP};

// A handler of this program's would run in the memory of the program that
// follows it: it goes back to the default, as exec would set it. An
// ignored signal stays ignored. Only what a signal handler may call.
void SetSignalBack(int signal_number) {
  struct sigaction action {};
  if (sigaction(signal_number, nullptr, &action) == 0 &&
      action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal_number, &plain, nullptr);
  }
}

void SetCaughtSignalsBack() {
  for (int signal_number : kSignalsCaught) SetSignalBack(signal_number);
  SetSignalBack(LeaseSignal());
}

// The descriptors that exec would close: those marked close-on-exec.
void CloseOnExecDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return;
  std::vector<int> closing;
  while (dirent* entry = readdir(listing)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(listing)) continue;
    int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) != 0) {
      closing.push_back(static_cast<int>(fd));
    }
  }
  closedir(listing);
  for (int fd : closing) close(fd);
}

// The carried program in this process, started as execve would start its
// file with `launch` (CarryProgram); ends the process with its exit code.
[[noreturn]] void RunCarried(const Launch& launch,
                             const CarriedProgram& carried) {
  SetCaughtSignalsBack();
  CloseOnExecDescriptors();
  PosixHost::Options options;
  options.command_tail = TailOfArguments(
      static_cast<int>(launch.argv.size()) - 1, launch.argv.data(), false);
  for (char* const* entry = launch.envp.data(); *entry != nullptr; ++entry) {
    options.environment.emplace_back(*entry);
  }
  options.program_directory = carried.directory;
  if (fcntl(kHandedNamesDescriptor, F_GETFD) >= 0) {
    options.handed_names = kHandedNamesDescriptor;
  }
  int code = 0;
  {
    PosixHost host(std::move(options));
    code = carried.routine(host);
  }
  std::exit(code);
}

// The child of vfork, in the parent's memory until execve replaces it: it
// touches nothing of the parent's but `failure`, calls only what a signal
// handler may call, and never returns.
[[noreturn]] void StartChild(const Launch& launch, int working_fd,
                             const char* working_path,
                             const sigset_t& program_mask,
                             volatile int& failure) {
  // Before any signal can come in.
  SetCaughtSignalsBack();
  // The child starts in the working directory itself, however long its
  // path and also when it has gone.
  int moved = working_fd >= 0 ? fchdir(working_fd) : chdir(working_path);
  int handed = 0;
  if (moved == 0) {
    handed = launch.handed >= 0 ? dup2(launch.handed, kHandedNamesDescriptor)
                                : (close(kHandedNamesDescriptor), 0);
  }
  if (moved == 0 && handed >= 0) {
    sigprocmask(SIG_SETMASK, &program_mask, nullptr);
    execve(launch.host_path.c_str(), launch.argv.data(), launch.envp.data());
  }
  failure = errno != 0 ? errno : ENOEXEC;
  _exit(127);
}

}  // namespace

DosStatus PosixHost::State::PrepareLaunch(const std::string& program,
                                          const std::string& program_tail,
                                          Launch& launch) {
  std::string text = CommandTailText(program_tail);
  std::string& host_path = launch.host_path;
  // A host path that names a program as it is spelled is that program: no
  // other spelling is looked for first.
  struct stat literal {};
  Resolved r;
  if (!program.empty() && program[0] == '/' &&
      program.find('\\') == std::string::npos &&
      stat(program.c_str(), &literal) == 0 && S_ISREG(literal.st_mode)) {
    host_path = program;
  } else {
    r = Resolve(program);
  }
  if (!host_path.empty()) {
    // Found as it is spelled.
  } else if (r.status.ok() && r.exists && !r.device) {
    host_path = r.host_path;
  } else if (NamesCommandCom(program) && !program_directory.empty() &&
             Exists(Join(program_directory, "cmdinterp"))) {
    host_path = Join(program_directory, "cmdinterp");
  } else if (!r.status.ok()) {
    return Fail(r.status);
  } else {
    return Fail(FileNotFound());
  }
  struct stat st = literal;
  if (host_path != program && stat(host_path.c_str(), &st) != 0) {
    return Fail(LastHostError());
  }
  if (S_ISDIR(st.st_mode) ||
      (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return Fail(AccessDenied());
  }

  // The suite's own programs read their tail as DOS programs do; any other
  // program gets it as words, as a Linux program expects them.
  if (IsSuiteProgram(host_path, program_directory)) {
    if (!text.empty()) launch.words.push_back(std::move(text));
  } else {
    launch.words = SplitProgramArguments(text);
  }
  // The suite's interpreter alone gets the names of late, on a descriptor
  // of its own; every other program finds that descriptor closed.
  if (!known_names.empty() && !program_directory.empty() &&
      host_path == Join(program_directory, "cmdinterp") && HandedNamesFit()) {
    launch.handed = HandNames(known_names);
  }
  // A program reached through the held working directory is named from
  // its own, which it starts in: the descriptor is not its.
  const std::string& held = working_host;
  if (working_by_descriptor &&
      host_path.compare(0, held.size() + 1, held + "/") == 0) {
    host_path = "." + host_path.substr(held.size());
  }
  launch.argv.push_back(host_path.data());
  for (std::string& word : launch.words) launch.argv.push_back(word.data());
  launch.argv.push_back(nullptr);
  // The environment points into this object's own, which stays as it is
  // until the program has started.
  launch.envp.reserve(environment.size() + 1);
  for (std::string& entry : environment) launch.envp.push_back(entry.data());
  launch.envp.push_back(nullptr);
  // The program reads on from where this one is, not from where this
  // object has read to; it may keep what it inherits after it ends.
  SettleAllReadAheads();
  for (auto& [fd, state] : handles) state.lent = true;
  return DosStatus::Ok();
}

Launch::~Launch() {
  if (handed >= 0) close(handed);
}

DosStatus PosixHost::Execute(const std::string& program,
                             const std::string& tail) {
  Launch launch;
  DosStatus prepared = state_->PrepareLaunch(program, tail, launch);
  if (!prepared.ok()) return prepared;

  // posix_spawn's child sets every signal's action anew, two calls each;
  // this one blocks them all until the program runs, and sets back only
  // the handlers that this host may have set (kSignalsCaught).
  sigset_t all;
  sigset_t program_mask;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &program_mask);
  volatile int failure = 0;
  pid_t child = vfork();
  if (child == 0) {
    StartChild(launch, state_->working_fd, state_->working_host.c_str(),
               program_mask, failure);
  }
  int spawn_error = child < 0 ? errno : failure;
  sigprocmask(SIG_SETMASK, &program_mask, nullptr);
  int wstatus = 0;
  if (child > 0) {
    while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  if (spawn_error != 0) {
    return state_->Fail(MapHostError(spawn_error, HostCall::kOther));
  }
  if (WIFEXITED(wstatus)) {
    state_->child_return_code = static_cast<std::uint8_t>(WEXITSTATUS(wstatus));
  } else if (WIFSIGNALED(wstatus)) {
    state_->child_return_code =
        static_cast<std::uint8_t>(128 + WTERMSIG(wstatus));
  }
  return DosStatus::Ok();
}

DosStatus PosixHost::ExecuteInPlace(const std::string& program,
                                    const std::string& tail) {
  // A file not yet placed would stay unplaced, or be left under its
  // temporary name, and a scratch file would stay undeleted, when this
  // program's image goes.
  bool pending = AnyHeldAtSignal();
  for (const auto& [fd, handle] : state_->handles) pending |= handle.unnamed;
  if (pending) {
    return state_->Fail(DosStatus::Error(dos_error::kInvalidFunction));
  }
  Launch launch;
  DosStatus prepared = state_->PrepareLaunch(program, tail, launch);
  if (!prepared.ok()) return prepared;

  // What the new program starts with is set on this process itself, and
  // put back when it cannot be started: the process's own working
  // directory, which this object never uses, and the hand-over's
  // descriptor, which may be one of the program's handles.
  int back = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (back < 0)
    return state_->Fail(DosStatus::Error(dos_error::kInvalidFunction));
  int kept_flags = fcntl(kHandedNamesDescriptor, F_GETFD);
  int kept =
      kept_flags >= 0 ? fcntl(kHandedNamesDescriptor, F_DUPFD_CLOEXEC, 0) : -1;
  int error = 0;
  if (kept_flags >= 0 && kept < 0) error = errno;
  if (error == 0 &&
      (state_->working_fd >= 0 ? fchdir(state_->working_fd)
                               : chdir(state_->working_host.c_str())) != 0) {
    error = errno;
  }
  if (error == 0) {
    int handed = launch.handed >= 0
                     ? dup2(launch.handed, kHandedNamesDescriptor)
                     : (close(kHandedNamesDescriptor), 0);
    if (handed < 0) error = errno;
  }
  if (error == 0) {
    struct stat st;
    if (!state_->carried.empty() && stat(launch.host_path.c_str(), &st) == 0) {
      for (const CarriedProgram& carried : state_->carried) {
        struct stat own;
        if (stat(carried.path.c_str(), &own) == 0 && S_ISREG(own.st_mode) &&
            own.st_dev == st.st_dev && own.st_ino == st.st_ino) {
          RunCarried(launch, carried);
        }
      }
    }
    execve(launch.host_path.c_str(), launch.argv.data(), launch.envp.data());
    error = errno != 0 ? errno : ENOEXEC;
  }
  if (kept >= 0) {
    dup2(kept, kHandedNamesDescriptor);
    fcntl(kHandedNamesDescriptor, F_SETFD, kept_flags);
    close(kept);
  } else if (launch.handed >= 0) {
    close(kHandedNamesDescriptor);
  }
  if (fchdir(back) != 0) {
    // Nothing of this object depends on the process's own.
  }
  close(back);
  return state_->Fail(MapHostError(error, HostCall::kOther));
}

std::uint8_t PosixHost::ChildReturnCode() { return state_->child_return_code; }

void PosixHost::SetEnvironmentStrings(std::vector<std::string> strings) {
  state_->environment = std::move(strings);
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

}  // namespace platform::posix
