// A scratch directory for one test, removed with everything in it at the
// end, and a way to run a shell command there.
#ifndef TESTS_LISTER_TEMP_DIR_H_
#define TESTS_LISTER_TEMP_DIR_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/files.h"

namespace lister::testing {

using test_support::Quoted;

class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    do {
      path_ = base / ("lister_test_" + std::to_string(seed()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const {
    return (path_ / name).string();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path path_;
};

// Runs `command` with sh in `directory`; returns its exit code, or -1 when
// the shell could not be run.
inline int RunShell(const std::filesystem::path& directory,
                    const std::string& command) {
  std::string script = "cd " + Quoted(directory.string()) + " && { " + command +
                       "; }; echo $? > .exit_code";
  if (std::system(script.c_str()) == -1) return -1;
  std::ifstream in(directory / ".exit_code");
  int code = -1;
  in >> code;
  return code;
}

inline bool HaveProgram(const std::string& name) {
  std::string probe = "command -v " + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

}  // namespace lister::testing

#endif  // TESTS_LISTER_TEMP_DIR_H_
