// The host's index of directory names: how a DOS path component finds its
// host name. Private to the POSIX host.
#ifndef PLATFORM_POSIX_DIRECTORY_INDEX_H_
#define PLATFORM_POSIX_DIRECTORY_INDEX_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/host_names.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {

// Whether the host path names an entry, whatever it is (a link included).
bool Exists(const std::string& host_path);

// Finds the host name that a DOS path component stands for in a host
// directory (posix_host.h above for the rules). A name that is not there can
// be told only by trying each of its spellings in upper and lower case, or by
// reading the whole directory. A name that is not hashed is looked for by its
// spellings while they are fewer than the directory's size suggests it has
// entries; a hashed name in the directory's names, read in one pass. The
// names read are kept for a few directories and used again while the
// directory's device, inode, modification and change times are unchanged,
// but only when the directory had been left alone for some seconds before
// the pass: a change within the same tick of a coarse file system clock
// would not change the times. The names of a large directory are kept
// current instead by the kernel's notices of names made and removed there
// (inotify), whoever changes it: reading it again would cost more. Small
// directories are not watched, because a process that has asked for notices
// waits for the kernel as it ends, in some runs for 20 ms.
class DirectoryIndexes {
 public:
  using Settings = NameLookupSettings;
  DirectoryIndexes() = default;
  explicit DirectoryIndexes(Settings settings)
      : settings_(std::move(settings)) {}
  DirectoryIndexes(const DirectoryIndexes&) = delete;
  DirectoryIndexes& operator=(const DirectoryIndexes&) = delete;
  ~DirectoryIndexes();

  // `upper_tried`: the caller has found no entry spelled in upper case.
  std::optional<std::string> LookUp(const std::string& host_directory,
                                    const std::string& name,
                                    bool upper_tried = false);

 private:
  struct Stamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Index {
    Stamp stamp;
    bool settled = false;  // may be used again while the stamp holds
    int watch = -1;        // the inotify watch keeping it current, if any
    // The host names by their upper-case spelling; names that differ in
    // case only share an entry, in byte order.
    std::unordered_map<std::string, std::vector<std::string>> by_upper;
    std::optional<NameMap> map;  // made when a hashed name is asked for
  };
  using Entry = std::pair<std::string, Index>;
  static constexpr std::size_t kIndexesHeld = 8;
  // A directory whose entries take this much is watched: about a thousand
  // names, which take longer to read again than a watch costs.
  static constexpr std::uint64_t kWatchedDirectoryBytes = 32 * 1024;

  static Stamp StampOf(const struct stat& st);
  static bool HasSettled(const Stamp& stamp, std::int64_t asked);
  std::int64_t Now() const;
  // The index of the directory that `st`, taken just after `asked`,
  // describes.
  Index* Current(const std::string& host_directory, const struct stat& st,
                 std::int64_t asked);
  // The index of the directory when a watch keeps one current.
  Index* Watched(const std::string& host_directory);
  // Applies the notices that have arrived to the indexes they concern.
  void TakeNotices();
  void Forget(std::list<Entry>::iterator at);

  Settings settings_;
  std::list<Entry> indexes_;  // most recent first
  int notices_ = -2;          // the inotify descriptor; -2 not asked yet
};

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_DIRECTORY_INDEX_H_
