#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace programs::testing {

Result RunProgram(const std::vector<std::string>& argv,
                  const std::filesystem::path& directory,
                  const std::map<std::string, std::string>& environment) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  // Standard error goes to a file, which cannot fill up while standard
  // output is read.
  std::string errors_name =
      (std::filesystem::temp_directory_path() / "stderr-XXXXXX").string();
  int errors_fd = mkstemp(errors_name.data());
  if (errors_fd < 0) throw std::runtime_error("mkstemp");
  unlink(errors_name.c_str());
  pid_t pid = fork();
  if (pid == 0) {
    dup2(errors_fd, 2);
    close(errors_fd);
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : environment) {
      env_strings.push_back(name + "=" + value);
    }
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    execve(argv[0].c_str(), args.data(), env.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Result result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  lseek(errors_fd, 0, SEEK_SET);
  while ((got = read(errors_fd, buffer, sizeof buffer)) > 0) {
    result.errors.append(buffer, static_cast<std::size_t>(got));
  }
  close(errors_fd);
  return result;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetDate(const std::filesystem::path& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  std::time_t t = timegm(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::vector<std::string> Names(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(directory)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace programs::testing
