// How the host writes a new file where no name sees it, puts it in place
// without replacing what it did not mean to, and copies one file onto
// another.
//
// The fast paths (an unnamed file, a rename that refuses to replace, an
// exchange of two names, a copy inside the kernel) are missing on some file
// systems (NFSv3, CIFS, FUSE mounts). Each has a fallback with the same
// guarantees, and the environment variable DOSHOST_WITHOUT (a comma-separated
// list of "unnamed", "noreplace", "exchange" and "copyrange") turns the fast
// paths off so that tests reach the fallbacks on any file system.
//
// Without an unnamed file, the new file gets a temporary name of its own
// (kTemporaryPrefix, the process id, a counter and random digits) and holds
// an exclusive lock on it for as long as it is open. A temporary name that
// nobody holds is left over from a process that was killed: the next file
// made in that directory removes it. Two processes removing at once cannot
// remove a file that is held, nor one that took a removed file's name.
#ifndef PLATFORM_POSIX_FILE_PLACEMENT_H_
#define PLATFORM_POSIX_FILE_PLACEMENT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

inline constexpr char kFallbackVariable[] = "DOSHOST_WITHOUT";

// How much of a copy is written before the disk is asked to take it while
// the rest is written.
inline constexpr std::size_t kWriteBehind = std::size_t{16} << 20;
inline constexpr std::string_view kTemporaryPrefix = ".partial-copy-";

// The fast paths the host may take.
struct FastPaths {
  bool unnamed_files = true;      // O_TMPFILE and a link into place
  bool no_replace_rename = true;  // renameat2 with RENAME_NOREPLACE
  bool exchange = true;           // renameat2 with RENAME_EXCHANGE
  bool copy_range = true;         // copy_file_range
};

// The fast paths that the environment strings ("NAME=value") leave on.
FastPaths FastPathsOf(const std::vector<std::string>& environment);

// Whether a host name is one that a new file is written under.
bool IsTemporaryName(std::string_view host_name);

// Removes the temporary files of the directory that no process holds.
void RemoveStaleTemporaries(const std::string& host_directory);

struct NewFile {
  int fd = -1;
  std::string temporary_path;  // "" for an unnamed file
  int error = 0;               // errno when fd is -1
};

// A new file in the directory, mode 0600, open for reading and writing.
NewFile CreateHiddenFile(const std::string& host_directory,
                         const FastPaths& paths);

struct HostIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Gives the new file open on `fd` the name `target`: 0, or the errno of the
// failure (EEXIST when the name is taken by a file it may not replace).
int PlaceHostFile(int fd, const std::string& temporary_path,
                  const std::string& target,
                  std::optional<HostIdentity> replacing,
                  const FastPaths& paths);

// A rename that never replaces an existing name: 0 or the errno.
int RenameWithoutReplacing(const std::string& from, const std::string& to,
                           const FastPaths& paths);

struct CopyFailure {
  int error = 0;
  enum class Side { kRead, kWrite, kSpace } side = Side::kWrite;
};

// Copies the data, permission bits (never wider than the source's), owner
// and group where permitted, user.DOSATTRIB and times of `from` onto `to`.
std::optional<CopyFailure> CopyHostFile(int from, int to,
                                        const FastPaths& paths);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_FILE_PLACEMENT_H_
