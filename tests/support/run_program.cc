#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace test_support {

namespace {

// Reads what is left in a file from its start.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// A file of no name for the child's input or errors.
int UnnamedFile() {
  std::string name =
      (std::filesystem::temp_directory_path() / "run-XXXXXX").string();
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  unlink(name.c_str());
  return fd;
}

}  // namespace

Outcome RunProgram(const ProgramRun& run) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  // Standard error goes to a file, which cannot fill up while standard
  // output is read.
  int errors_fd = UnnamedFile();
  int input_fd = -1;
  if (run.input) {
    input_fd = UnnamedFile();
    if (write(input_fd, run.input->data(), run.input->size()) !=
        static_cast<ssize_t>(run.input->size())) {
      throw std::runtime_error("cannot write the input");
    }
    lseek(input_fd, 0, SEEK_SET);
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(errors_fd, 2);
    close(errors_fd);
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int in = input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (in != 0) close(in);
    if (chdir(run.directory.c_str()) != 0) _exit(126);
    if (run.input_closed) close(0);
    if (run.output_closed) close(1);
    if (run.errors_closed) close(2);
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : run.environment) {
      env_strings.push_back(name + "=" + value);
    }
    std::vector<char*> args, env;
    for (const auto& a : run.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    execve(run.argv[0].c_str(), args.data(), env.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (input_fd >= 0) close(input_fd);
  Outcome outcome;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    outcome.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.errors = Drain(errors_fd);
  close(errors_fd);
  if (run.files_after) outcome.files = FilesBelow(run.directory);
  return outcome;
}

ProgramRun WithClosed(ProgramRun run, const ClosedHandles& closed) {
  run.input_closed = closed.input;
  run.output_closed = closed.output;
  run.errors_closed = closed.errors;
  return run;
}

Outcome RunProgram(const std::vector<std::string>& argv,
                   const std::filesystem::path& directory,
                   const std::map<std::string, std::string>& environment) {
  return RunProgram(ProgramRun{
      .argv = argv, .directory = directory, .environment = environment});
}

}  // namespace test_support
