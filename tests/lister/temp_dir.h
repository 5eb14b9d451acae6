// A scratch directory for one test, removed with everything in it at the
// end, and a way to run a shell command there.
#ifndef TESTS_LISTER_TEMP_DIR_H_
#define TESTS_LISTER_TEMP_DIR_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/files.h"

namespace lister::testing {

using test_support::HaveProgram;
using test_support::Quoted;

class TempDir {
 public:
  const std::filesystem::path& path() const { return scratch_.path(); }
  std::string File(const std::string& name) const {
    return (scratch_ / name).string();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }

 private:
  test_support::ScratchDirectory scratch_{"lister_test"};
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

}  // namespace lister::testing

#endif  // TESTS_LISTER_TEMP_DIR_H_
