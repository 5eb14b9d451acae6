#include "platform/posix/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_names.h"

namespace platform::posix {

bool Exists(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) == 0;
}

namespace {

void AddName(
    std::unordered_map<std::string, std::vector<std::string>>& by_upper,
    std::string name) {
  std::vector<std::string>& same = by_upper[AsciiUpper(name)];
  auto at = std::lower_bound(same.begin(), same.end(), name);
  if (at == same.end() || *at != name) same.insert(at, std::move(name));
}

void RemoveName(
    std::unordered_map<std::string, std::vector<std::string>>& by_upper,
    const std::string& name) {
  auto entry = by_upper.find(AsciiUpper(name));
  if (entry == by_upper.end()) return;
  std::vector<std::string>& same = entry->second;
  auto at = std::lower_bound(same.begin(), same.end(), name);
  if (at != same.end() && *at == name) same.erase(at);
  if (same.empty()) by_upper.erase(entry);
}

// Most spellings worth trying one by one instead of reading a directory of
// `directory_bytes`: a directory entry takes some 20 to 40 bytes on common
// file systems, and a look-up that fails costs about what reading and
// indexing four entries does. A directory of one block (4 KiB on most file
// systems, however few its names) is read in a few calls.
std::size_t SpellingsWorthTrying(std::uint64_t directory_bytes) {
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(16, directory_bytes / 128));
}

// Tries every spelling of the name that differs in the case of its ASCII
// letters, as long as there are at most `limit` of them. True when it did;
// `found` is then the one spelling that is in the directory, or nothing when
// none or several are.
bool TrySpellings(const std::string& host_directory, const std::string& name,
                  std::size_t limit, std::optional<std::string>& found) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      letters.push_back(i);
      if (letters.size() >= 24 || (std::size_t{1} << letters.size()) > limit) {
        return false;
      }
    }
  }
  int directory =
      open(host_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  found.reset();
  std::size_t seen = 0;
  std::string spelling = AsciiLower(name);
  for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size());
       ++mask) {
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char c = name[letters[bit]];
      spelling[letters[bit]] =
          static_cast<char>((mask >> bit) & 1 ? (c & ~0x20) : (c | 0x20));
    }
    struct stat st;
    if (fstatat(directory, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      ++seen;
      found = spelling;
    }
  }
  close(directory);
  if (seen != 1) found.reset();
  return true;
}

}  // namespace

// The host name in the directory that a DOS path component names. A name
// spelled as the host has it, or in upper case, costs one lstat. Else its
// other spellings are tried while they are few, or the directory's index
// answers; a hashed name always needs the index. So a name that is not
// there yet costs no pass over a large directory.
std::optional<std::string> DirectoryIndexes::LookUp(
    const std::string& host_directory, const std::string& name,
    bool upper_tried) {
  if (name.empty() || name.find('\0') != std::string::npos ||
      name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  std::string upper = AsciiUpper(name);
  bool short_form = IsValidShortName(upper);
  bool hashed = short_form && LooksHashed(upper);
  if (!short_form) {
    if (Exists(Join(host_directory, name))) return name;
  } else {
    // A device's base names no file; an upper-case spelling always keeps
    // its name, one that looks hashed too.
    if (!KeepsOwnSpelling(upper)) return std::nullopt;
    if (!upper_tried && Exists(Join(host_directory, upper))) return upper;
    // A host path as the host spells it (from PATH, say) names its own
    // entry, without trying every other spelling of each component.
    if (!hashed && name != upper && Exists(Join(host_directory, name))) {
      return name;
    }
  }
  Index* index = Watched(host_directory);
  if (index == nullptr) {
    // The clock is read before the stamps, so that no change can fall
    // between the two unseen.
    std::int64_t asked = Now();
    struct stat st;
    if (stat(host_directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return std::nullopt;
    }
    std::optional<std::string> found;
    if (!hashed && !settings_.read_directories &&
        TrySpellings(
            host_directory, name,
            SpellingsWorthTrying(static_cast<std::uint64_t>(st.st_size)),
            found)) {
      return found;
    }
    index = Current(host_directory, st, asked);
  }
  if (index == nullptr) return std::nullopt;
  if (hashed) {
    if (!index->map) {
      std::vector<std::string> names;
      for (const auto& [folded, same] : index->by_upper) {
        names.insert(names.end(), same.begin(), same.end());
      }
      index->map.emplace(std::move(names), settings_.hash_range);
    }
    return index->map->Find(upper);
  }
  // Names that differ in case only: one spelled in upper case keeps its
  // name; of others, none is named by their common spelling.
  auto same = index->by_upper.find(upper);
  if (same == index->by_upper.end()) return std::nullopt;
  const std::vector<std::string>& spellings = same->second;
  if (std::find(spellings.begin(), spellings.end(),
                short_form ? upper : name) != spellings.end()) {
    return short_form ? upper : name;
  }
  if (spellings.size() == 1) return spellings.front();
  return std::nullopt;
}

std::int64_t DirectoryIndexes::Now() const {
  if (settings_.clock_seconds) return settings_.clock_seconds();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

DirectoryIndexes::Stamp DirectoryIndexes::StampOf(const struct stat& st) {
  return Stamp{static_cast<std::uint64_t>(st.st_dev),
               static_cast<std::uint64_t>(st.st_ino),
               static_cast<std::int64_t>(st.st_mtim.tv_sec),
               static_cast<std::int64_t>(st.st_mtim.tv_nsec),
               static_cast<std::int64_t>(st.st_ctim.tv_sec),
               static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

// Whether a directory with these stamps, taken just after `asked`, had been
// left alone long enough that any later change must give it other stamps:
// local file systems stamp a change with the kernel's clock in steps of at
// most two seconds.
bool DirectoryIndexes::HasSettled(const Stamp& stamp, std::int64_t asked) {
  constexpr std::int64_t kSettledSeconds = 3;
  std::int64_t last_change = std::max(stamp.modified_s, stamp.changed_s);
  return asked - last_change >= kSettledSeconds;
}

DirectoryIndexes::~DirectoryIndexes() {
  if (notices_ >= 0) close(notices_);
}

void DirectoryIndexes::Forget(std::list<Entry>::iterator at) {
  if (at->second.watch >= 0) inotify_rm_watch(notices_, at->second.watch);
  indexes_.erase(at);
}

// Notices are applied as "the name is there" and "the name is gone", which
// holds whether or not the pass that made the index already saw the change.
void DirectoryIndexes::TakeNotices() {
  if (notices_ < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t got = read(notices_, buffer, sizeof buffer);
    if (got <= 0) return;  // EAGAIN: nothing more has arrived
    for (ssize_t at = 0; at < got;) {
      const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
      if (notice->mask & IN_Q_OVERFLOW) {
        // Notices were lost: no watched index can be trusted.
        for (auto it = indexes_.begin(); it != indexes_.end();) {
          auto next = std::next(it);
          if (it->second.watch >= 0) Forget(it);
          it = next;
        }
        continue;
      }
      auto entry = std::find_if(
          indexes_.begin(), indexes_.end(),
          [&](const Entry& e) { return e.second.watch == notice->wd; });
      if (entry == indexes_.end()) continue;
      Index& index = entry->second;
      if (notice->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        if (notice->mask & IN_IGNORED) index.watch = -1;
        Forget(entry);
        continue;
      }
      std::string name(notice->len > 0 ? notice->name : "");
      if (name.empty()) continue;
      if (notice->mask & (IN_CREATE | IN_MOVED_TO)) {
        // A new name may take a choice that others had to themselves.
        index.map.reset();
        AddName(index.by_upper, std::move(name));
      } else if (notice->mask & (IN_DELETE | IN_MOVED_FROM)) {
        // The others keep their names, so the map needs no new pass.
        if (index.map) index.map->Remove(name);
        RemoveName(index.by_upper, name);
      }
    }
  }
}

DirectoryIndexes::Index* DirectoryIndexes::Watched(
    const std::string& host_directory) {
  TakeNotices();
  auto at = std::find_if(indexes_.begin(), indexes_.end(), [&](const Entry& e) {
    return e.first == host_directory;
  });
  if (at == indexes_.end() || at->second.watch < 0) return nullptr;
  indexes_.splice(indexes_.begin(), indexes_, at);
  return &indexes_.front().second;
}

// The index of the directory `st` describes, when no watch keeps one: the
// one kept, while the directory's stamps still match and it had settled when
// it was read, or else one read anew. The stamps are taken before the pass,
// so that a change made during it shows next time. A large directory is
// watched before it is read, so that no change made during the pass goes
// unnoticed.
DirectoryIndexes::Index* DirectoryIndexes::Current(
    const std::string& host_directory, const struct stat& st,
    std::int64_t asked) {
  Stamp stamp = StampOf(st);
  auto at = std::find_if(indexes_.begin(), indexes_.end(), [&](const Entry& e) {
    return e.first == host_directory;
  });
  if (at != indexes_.end()) {
    if (at->second.settled && at->second.stamp == stamp) {
      indexes_.splice(indexes_.begin(), indexes_, at);
      return &indexes_.front().second;
    }
    Forget(at);
  }
  Index index;
  index.stamp = stamp;
  index.settled = HasSettled(stamp, asked);
  if (static_cast<std::uint64_t>(st.st_size) >= kWatchedDirectoryBytes) {
    if (notices_ == -2) notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices_ >= 0) {
      int watch = inotify_add_watch(notices_, host_directory.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR);
      // One directory reached by two paths has one watch; the second path
      // is left to its stamps.
      bool shared =
          std::any_of(indexes_.begin(), indexes_.end(),
                      [&](const Entry& e) { return e.second.watch == watch; });
      if (watch >= 0 && !shared) index.watch = watch;
    }
  }
  DIR* dir = opendir(host_directory.c_str());
  if (dir == nullptr) {
    if (index.watch >= 0) inotify_rm_watch(notices_, index.watch);
    return nullptr;
  }
  while (dirent* entry = readdir(dir)) {
    std::string_view host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    AddName(index.by_upper, std::string(host_name));
  }
  closedir(dir);
  indexes_.emplace_front(host_directory, std::move(index));
  if (indexes_.size() > kIndexesHeld) Forget(std::prev(indexes_.end()));
  return &indexes_.front().second;
}

}  // namespace platform::posix
