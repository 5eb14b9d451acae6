// Small helpers of the tests that work with real files and shells.
#ifndef TESTS_SUPPORT_FILES_H_
#define TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A text in single quotes for sh, whatever bytes it holds.
std::string Quoted(std::string_view text);

// The bytes of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

// Writes the bytes as the whole file, making the directories on the way.
void WriteAll(const std::filesystem::path& path, std::string_view bytes);

// Runs the command with sh; its exit status, or -1 when it did not exit.
int Shell(const std::string& command);

// Whether sh finds a program of that name on PATH.
bool HaveProgram(const std::string& name);

// A new directory of its own in the system's temporary directory, its name
// beginning with `stem`; removed with all it holds, read-only files and
// directories too, when the object goes. Throws std::runtime_error when no
// directory can be made.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view stem = "test");
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_FILES_H_
