// Runs a piece of a test in a child process of its own, where it may end
// the process or put another program in its place. POSIX hosts.
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H_
#define TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace test_support {

// Runs `body` in a child process, which ends with body's result unless
// body ends it first; returns how it ended, as waitpid gives it.
inline int StatusOfChild(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = -1;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H_
