// The tests' one set of helpers for host files, on every host: reading and
// writing whole files, listing a directory, a scratch directory of a test's
// own, and paths the build wrote down.
#ifndef TESTS_SUPPORT_FILES_H_
#define TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/outcome.h"

namespace test_support {

// The bytes of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);
// The bytes of a regular file; nothing when there is none.
std::optional<std::string> ReadIfThere(const std::filesystem::path& path);

// Writes the bytes as the whole file, making the directories on the way.
void WriteAll(const std::filesystem::path& path, std::string_view bytes);

// The names of a directory's entries, sorted.
std::vector<std::string> Names(const std::filesystem::path& directory);
// Every entry below the directory (Outcome's files), symbolic links not
// followed.
Files FilesBelow(const std::filesystem::path& directory);

// A path as the build wrote it down, in the host's own form: on Windows
// under Wine, "/x/y" is Z:\x\y.
std::filesystem::path NativePath(std::string_view written);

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
