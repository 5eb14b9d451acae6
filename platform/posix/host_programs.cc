// Child processes: programs run through Execute, the environment they get,
// and the breaks pressed meanwhile.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

namespace platform::posix {

// --- Programs ----------------------------------------------------------------

namespace {

// Every signal but those this program ignores, which a child keeps ignored
// as exec leaves them. A program of the suite ignores none that it did not
// come with, so the set is made once.
sigset_t SignalsNotIgnored() {
  static const sigset_t set = [] {
    sigset_t all;
    sigfillset(&all);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      struct sigaction action {};
      if (sigismember(&all, signal_number) == 1 &&
          sigaction(signal_number, nullptr, &action) == 0 &&
          action.sa_handler == SIG_IGN) {
        sigdelset(&all, signal_number);
      }
    }
    return all;
  }();
  return set;
}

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

DosStatus PosixHost::Execute(const std::string& program,
                             const std::string& tail) {
  std::string text = CommandTailText(tail);
  std::string host_path;
  // A host path that names a program as it is spelled is that program: no
  // other spelling is looked for first.
  struct stat literal {};
  Resolved r;
  if (!program.empty() && program[0] == '/' &&
      program.find('\\') == std::string::npos &&
      stat(program.c_str(), &literal) == 0 && S_ISREG(literal.st_mode)) {
    host_path = program;
  } else {
    r = state_->Resolve(program);
  }
  if (!host_path.empty()) {
    // Found as it is spelled.
  } else if (r.status.ok() && r.exists && !r.device) {
    host_path = r.host_path;
  } else if (NamesCommandCom(program) && !state_->program_directory.empty() &&
             Exists(Join(state_->program_directory, "cmdinterp"))) {
    host_path = Join(state_->program_directory, "cmdinterp");
  } else if (!r.status.ok()) {
    return state_->Fail(r.status);
  } else {
    return state_->Fail(FileNotFound());
  }
  struct stat st = literal;
  if (host_path != program && stat(host_path.c_str(), &st) != 0) {
    return state_->Fail(LastHostError());
  }
  if (S_ISDIR(st.st_mode) ||
      (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return state_->Fail(AccessDenied());
  }

  // The suite's own programs read their tail as DOS programs do; any other
  // program gets it as words, as a Linux program expects them.
  std::vector<std::string> words;
  if (IsSuiteProgram(host_path, state_->program_directory)) {
    if (!text.empty()) words.push_back(std::move(text));
  } else {
    words = SplitProgramArguments(text);
  }

  // A program reached through the held working directory is named from
  // the child's own, which it starts in: the descriptor is not its.
  const std::string& held = state_->working_host;
  if (state_->working_by_descriptor &&
      host_path.compare(0, held.size() + 1, held + "/") == 0) {
    host_path = "." + host_path.substr(held.size());
  }
  std::vector<char*> argv;
  argv.push_back(host_path.data());
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The child's environment points into this object's own, which stays
  // as it is until the child has started.
  std::vector<char*> envp;
  envp.reserve(state_->environment.size() + 1);
  for (std::string& entry : state_->environment) envp.push_back(entry.data());
  // The suite's interpreter alone gets the names of late, on a descriptor
  // of its own; every other child finds that descriptor closed.
  int handed = -1;
  if (!state_->known_names.empty() && !state_->program_directory.empty() &&
      host_path == Join(state_->program_directory, "cmdinterp") &&
      HandedNamesFit()) {
    handed = HandNames(state_->known_names);
  }
  envp.push_back(nullptr);

  // The child reads on from where the program is, not from where this
  // object has read to.
  state_->SettleAllReadAheads();
  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return state_->Fail(MapHostError(rc, HostCall::kOther));
#if defined(__GLIBC__)
  // The child starts in the working directory itself, however long its path
  // and also when it has gone.
  rc = state_->working_fd >= 0
           ? posix_spawn_file_actions_addfchdir_np(&actions, state_->working_fd)
           : posix_spawn_file_actions_addchdir_np(&actions,
                                                  state_->working_host.c_str());
#else
#error "the POSIX host needs posix_spawn_file_actions_addfchdir_np"
#endif
  if (rc == 0) {
    rc = handed >= 0 ? posix_spawn_file_actions_adddup2(&actions, handed,
                                                        kHandedNamesDescriptor)
                     : posix_spawn_file_actions_addclose(
                           &actions, kHandedNamesDescriptor);
  }
  pid_t child = 0;
  posix_spawnattr_t attributes;
  bool with_attributes = rc == 0 && posix_spawnattr_init(&attributes) == 0;
  if (with_attributes) {
    // The child would ask after every signal's handler before it sets it
    // back to the default, twice the system calls: it is told which ones
    // to set, every one that this program does not ignore.
    sigset_t defaults = SignalsNotIgnored();
    if (posix_spawnattr_setsigdefault(&attributes, &defaults) != 0 ||
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) != 0) {
      posix_spawnattr_destroy(&attributes);
      with_attributes = false;
    }
  }
  if (rc == 0) {
    rc = posix_spawn(&child, host_path.c_str(), &actions,
                     with_attributes ? &attributes : nullptr, argv.data(),
                     envp.data());
  }
  if (with_attributes) posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (handed >= 0) close(handed);
  if (rc != 0) return state_->Fail(MapHostError(rc, HostCall::kOther));
  int wstatus = 0;
  while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    state_->child_return_code = static_cast<std::uint8_t>(WEXITSTATUS(wstatus));
  } else if (WIFSIGNALED(wstatus)) {
    state_->child_return_code =
        static_cast<std::uint8_t>(128 + WTERMSIG(wstatus));
  }
  return DosStatus::Ok();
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
