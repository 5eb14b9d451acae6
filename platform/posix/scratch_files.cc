#include "platform/posix/scratch_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace platform::posix {

namespace {

// A slot is taken (kFilling) while its path is written, and only a kHeld
// one is read by the handler, which may come at any moment.
enum Slot : int { kFree, kFilling, kHeld };

struct HeldFile {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

std::array<HeldFile, 32> held;

extern "C" void DeleteHeldFiles(int signal_number) {
  for (HeldFile& file : held) {
    if (file.state.load() == kHeld) unlink(file.path);
  }
  // Ended by the signal as it would have been without the handler.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

void SetHandlers() {
  static const bool set = [] {
    struct sigaction action {};
    action.sa_handler = DeleteHeldFiles;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
      struct sigaction old {};
      if (sigaction(signal_number, nullptr, &old) != 0) continue;
      // A signal ignored stays ignored; a break noted by TakeBreak stays
      // noted, the program deleting its files itself then.
      if (old.sa_handler != SIG_DFL) continue;
      sigaction(signal_number, &action, nullptr);
    }
    return true;
  }();
  (void)set;
}

}  // namespace

void DeleteAtSignal(const std::string& host_path) {
  if (host_path.size() >= PATH_MAX) return;
  SetHandlers();
  for (HeldFile& file : held) {
    int expected = kFree;
    if (!file.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(file.path, host_path.c_str(), host_path.size() + 1);
    file.state.store(kHeld);
    return;
  }
}

void ForgetAtSignal(const std::string& host_path) {
  for (HeldFile& file : held) {
    if (file.state.load() == kHeld && host_path == file.path) {
      file.state.store(kFree);
    }
  }
}

}  // namespace platform::posix
