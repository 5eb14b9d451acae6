#include "platform/posix/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"

namespace platform::posix {

namespace {

DosStatus LastHostError(HostCall call = HostCall::kOther) {
  return MapHostError(errno, call);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& directory, const std::string& name) {
  if (directory == "/") return "/" + name;
  return directory + "/" + name;
}

std::string ParentOf(const std::string& host_path) {
  std::size_t cut = host_path.rfind('/');
  if (cut == std::string::npos || cut == 0) return "/";
  return host_path.substr(0, cut);
}

bool Exists(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnly(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

std::uint8_t StoredAttributes(const std::string& host_path) {
  char buffer[256];
  ssize_t n =
      getxattr(host_path.c_str(), kDosAttributeXattr, buffer, sizeof buffer);
  if (n <= 0) return 0;
  std::optional<std::uint8_t> parsed = ParseDosAttributeValue(
      std::string_view(buffer, static_cast<std::size_t>(n)));
  if (!parsed) return 0;
  return *parsed &
         (attribute::kHidden | attribute::kSystem | attribute::kArchive);
}

std::uint8_t AttributesOf(const std::string& host_path, const struct stat& st) {
  std::uint8_t attributes = StoredAttributes(host_path);
  if (S_ISDIR(st.st_mode)) return attributes | attribute::kDirectory;
  if (IsReadOnly(st)) attributes |= attribute::kReadOnly;
  return attributes;
}

// Failure to store the attributes where the file system has no extended
// attributes is not an error: they are simply absent there.
bool StoreAttributes(const std::string& host_path, int fd,
                     std::uint8_t attributes) {
  std::string value = FormatDosAttributeValue(attributes);
  int rc =
      fd >= 0 ? fsetxattr(fd, kDosAttributeXattr, value.data(), value.size(), 0)
              : setxattr(host_path.c_str(), kDosAttributeXattr, value.data(),
                         value.size(), 0);
  return rc == 0 || errno == ENOTSUP || errno == EOPNOTSUPP;
}

void SyncDirectory(const std::string& host_directory) {
  int fd = open(host_directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::vector<std::string> ReadNames(const std::string& host_directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(host_directory.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // A copy being written under a temporary name is not yet a file DOS
    // may see.
    if (name != "." && name != ".." && !IsTemporaryName(name)) {
      names.push_back(std::move(name));
    }
  }
  closedir(dir);
  return names;
}

// Only what DOS can have: a file or a directory (also through a symbolic
// link); FIFOs, sockets and devices never reach a program.
bool IsVisible(const struct stat& st) {
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// What DOS cannot see, also through a link: a FIFO, a socket, a device.
bool IsSpecial(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && !IsVisible(st);
}

// Opens a regular file and nothing else: a FIFO put in its place since it
// was looked at must neither block the open nor be read. -1 with errno set
// otherwise.
int OpenRegular(const std::string& host_path, int flags) {
  int fd = open(host_path.c_str(), flags | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The environment string that hands known names to the suite's interpreter;
// its host takes it out before the program sees its environment.
constexpr std::string_view kKnownNamesVariable = "\x01KNOWN-NAMES=";

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 0xF];
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view digits) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int hi = digit(digits[i]), lo = digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// A copy's name, kept whole as one path component: the marker, then the
// host name in hexadecimal digits, so that no byte of it can be read as a
// separator, a wildcard or a device.
constexpr char kKeptNameMark = '\x01';

std::string MarkKeptName(std::string_view host_name) {
  return std::string(1, kKeptNameMark) + Hex(host_name);
}

// The host name a marked component stands for; "" for a bad one.
std::optional<std::string> KeptNameOf(std::string_view piece) {
  if (piece.empty() || piece[0] != kKeptNameMark) return std::nullopt;
  std::optional<std::string> decoded = Unhex(piece.substr(1));
  if (!decoded) return std::string();
  std::string name = std::move(*decoded);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return std::string();
  }
  return name;
}

std::vector<std::string> SplitHostPath(const std::string& host_path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : host_path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

bool NamesCommandCom(const std::string& program) {
  return EqualsIgnoringCase(program, "\\COMMAND.COM") ||
         EqualsIgnoringCase(program, "C:\\COMMAND.COM");
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

void PutLittleEndian32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

constexpr std::uint8_t kSearchMark = 0xA5;

bool IsNullDevice(const struct stat& st) {
  struct stat null_st;
  return stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode) &&
         st.st_rdev == null_st.st_rdev;
}

std::atomic<std::uint32_t> next_tag{1};

void AddName(std::unordered_map<std::string, std::vector<std::string>>& by_upper,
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
// file systems, and trying a spelling costs about what reading an entry
// does.
std::size_t SpellingsWorthTrying(std::uint64_t directory_bytes) {
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(64, directory_bytes / 32));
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
  int directory = open(host_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  found.reset();
  std::size_t seen = 0;
  std::string spelling = AsciiLower(name);
  for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size());
       ++mask) {
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char c = name[letters[bit]];
      spelling[letters[bit]] = static_cast<char>(
          (mask >> bit) & 1 ? (c & ~0x20) : (c | 0x20));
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
    const std::string& host_directory, const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos ||
      name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  std::string upper = AsciiUpper(name);
  bool short_form = IsValidShortName(upper);
  bool hashed = short_form && LooksHashed(upper);
  if (!short_form) {
    if (Exists(Join(host_directory, name))) return name;
  } else if (!hashed) {
    // A device's base names no file; an upper-case spelling always keeps
    // its name.
    if (!KeepsOwnSpelling(upper)) return std::nullopt;
    if (Exists(Join(host_directory, upper))) return upper;
    // A host path as the host spells it (from PATH, say) names its own
    // entry, without trying every other spelling of each component.
    if (name != upper && Exists(Join(host_directory, name))) return name;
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
        TrySpellings(host_directory, name,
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
  if (std::find(spellings.begin(), spellings.end(), short_form ? upper : name) !=
      spellings.end()) {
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
      int watch = inotify_add_watch(
          notices_, host_directory.c_str(),
          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
      // One directory reached by two paths has one watch; the second path
      // is left to its stamps.
      bool shared = std::any_of(
          indexes_.begin(), indexes_.end(),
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

std::string SuiteProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<std::size_t>(n));
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return "";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string SuiteHelperDirectory() {
  std::string own = SuiteProgramDirectory();
  if (own.empty()) return own;
  std::string parent = own == "/" ? "" : own.substr(0, own.rfind('/'));
  std::string installed = parent + "/libexec/dos_batch_tools";
  struct stat st;
  if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return installed;
  }
  return own;
}

struct PosixHost::Resolved {
  DosStatus status;  // not ok: a drive or a directory on the way is missing
  bool exists = false;
  bool is_root = false;
  std::optional<std::string> device;
  std::string host_path;  // the entry found, or where a new one would go
  std::string parent;     // the host directory holding it
  std::string name;       // its host name, or the DOS spelling when new
};

PosixHost::PosixHost(Options options)
    : tail_(std::move(options.command_tail)),
      environment_(std::move(options.environment)),
      working_host_(std::move(options.working_directory)),
      program_directory_(options.program_directory.empty()
                             ? SuiteProgramDirectory()
                             : std::move(options.program_directory)),
      hash_range_(options.names.hash_range),
      directories_(std::move(options.names)),
      fast_paths_(FastPathsOf(environment_)),
      tag_(next_tag.fetch_add(1) ^
           (static_cast<std::uint32_t>(getpid()) << 12)) {
  if (working_host_.empty() || working_host_[0] != '/') {
    char buffer[PATH_MAX];
    std::string here = getcwd(buffer, sizeof buffer) ? buffer : "/";
    working_host_ = working_host_.empty() ? here : Join(here, working_host_);
  }
  // DOS keeps handles 3 (AUX) and 4 (PRN) open, so a program's first file
  // gets handle 5; closed ones are held on the null device to keep it so.
  for (int reserved : {3, 4}) {
    if (fcntl(reserved, F_GETFD) >= 0 || errno != EBADF) continue;
    int fd = open("/dev/null", O_RDWR | O_NOCTTY);
    if (fd >= 0 && fd != reserved) {
      dup2(fd, reserved);
      close(fd);
    }
  }
  for (auto it = environment_.begin(); it != environment_.end(); ++it) {
    if (!it->starts_with(kKnownNamesVariable)) continue;
    std::string_view rest = std::string_view(*it).substr(kKnownNamesVariable.size());
    while (!rest.empty()) {
      std::size_t end = rest.find(';');
      std::string_view record = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      std::size_t a = record.find(','), b = record.rfind(',');
      if (a == std::string_view::npos || a == b) continue;
      auto directory = Unhex(record.substr(0, a));
      auto dos_name = Unhex(record.substr(a + 1, b - a - 1));
      auto host_name = Unhex(record.substr(b + 1));
      if (directory && dos_name && host_name) {
        known_names_.push_back({*directory, *dos_name, *host_name});
      }
    }
    environment_.erase(it);
    break;
  }
  SetWorkingDirectory(working_host_);
}

void PosixHost::SetWorkingDirectory(const std::string& host_directory) {
  working_names_ = SplitHostPath(host_directory);
  working_host_ = "/";
  working_dos_.clear();
  for (const std::string& name : working_names_) {
    working_host_ = Join(working_host_, name);
    working_dos_.push_back(DosNameOf(name));
  }
}

std::unique_ptr<PosixHost> PosixHost::FromMain(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) options.command_tail += ' ';
    options.command_tail += argv[i];
  }
  options.environment = ProcessEnvironment();
  return std::make_unique<PosixHost>(std::move(options));
}

DosStatus PosixHost::Fail(DosStatus status) {
  if (!status.ok()) last_error_ = ExtendedErrorOf(status);
  return status;
}

PosixHost::Resolved PosixHost::Resolve(const std::string& dos_path) {
  Resolved r;
  // Nothing is cut to fit: a path the host cannot take names nothing.
  if (dos_path.size() > MaxFullNameLength()) {
    r.status = DosStatus::Error(dos_error::kPathNotFound);
    return r;
  }
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (AsciiUpper(rest.substr(0, 1)) != "C") {
      r.status = DosStatus::Error(dos_error::kPathNotFound);
      return r;
    }
    rest.remove_prefix(2);
  }
  bool absolute = !rest.empty() && IsSeparator(rest[0]);
  struct Part {
    std::string name;
    bool kept = false;  // a host name to be taken exactly as spelled
  };
  std::vector<Part> parts;
  if (!absolute) {
    for (const std::string& name : working_names_) parts.push_back({name, true});
  }
  std::string last_piece;
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t end = at;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string piece(rest.substr(at, end - at));
    at = end + 1;
    if (piece.empty()) continue;
    last_piece = piece;
    if (std::optional<std::string> kept = KeptNameOf(piece)) {
      if (kept->empty()) {
        r.status = MapHostError(ENOENT, HostCall::kDirectoryOnTheWay);
        return r;
      }
      parts.push_back({std::move(*kept), true});
      continue;
    }
    if (piece == ".") continue;
    if (piece == "..") {
      if (parts.empty()) {
        r.status = MapHostError(ENOENT, HostCall::kDirectoryOnTheWay);
        return r;
      }
      parts.pop_back();
      continue;
    }
    parts.push_back({std::move(piece), false});
  }

  std::string host = "/";
  std::size_t first = 0;
  if (parts.size() >= working_names_.size()) {
    bool within = true;
    for (std::size_t i = 0; i < working_names_.size() && within; ++i) {
      within = parts[i].kept ? parts[i].name == working_names_[i]
                             : (EqualsIgnoringCase(parts[i].name, working_dos_[i]) ||
                                EqualsIgnoringCase(parts[i].name, working_names_[i]));
    }
    if (within) {
      host = working_host_;
      first = working_names_.size();
    }
  }
  if (parts.empty()) {
    r.exists = true;
    r.is_root = true;
    r.host_path = "/";
    r.parent = "/";
    return r;
  }
  auto look_up = [&](const std::string& directory,
                     const Part& part) -> std::optional<std::string> {
    if (part.kept) {
      if (Exists(Join(directory, part.name))) return part.name;
      return std::nullopt;
    }
    std::string upper = AsciiUpper(part.name);
    if (!LooksHashed(upper)) return directories_.LookUp(directory, part.name);
    if (std::optional<std::string> known = KnownHostName(directory, upper)) {
      return known;
    }
    std::optional<std::string> found = directories_.LookUp(directory, part.name);
    if (found) RememberHostName(directory, upper, *found);
    return found;
  };
  for (std::size_t i = first; i + 1 < parts.size(); ++i) {
    std::optional<std::string> found = look_up(host, parts[i]);
    std::string next = found ? Join(host, *found) : std::string();
    if (!found || !IsDirectory(next)) {
      r.status = MapHostError(ENOENT, HostCall::kDirectoryOnTheWay);
      return r;
    }
    host = next;
  }
  if (first == parts.size()) {
    // The path names the working directory itself.
    r.exists = true;
    r.host_path = working_host_;
    r.parent = ParentOf(working_host_);
    r.name = working_names_.back();
    return r;
  }
  r.parent = host;
  const Part& last = parts.back();
  if (!last.kept && last_piece != "." && last_piece != "..") {
    r.device = DeviceName(last_piece);
    if (r.device) {
      r.name = *r.device;
      return r;
    }
  }
  std::optional<std::string> found = look_up(host, last);
  r.exists = found.has_value();
  r.name = found ? *found : last.name;
  r.host_path = Join(host, r.name);
  if (r.host_path.size() >= PATH_MAX) {
    r = Resolved{};
    r.status = DosStatus::Error(dos_error::kPathNotFound);
  }
  return r;
}

// A known name counts while its file is there and has the name among its
// own choices: no record can lead to another file or another directory.
std::optional<std::string> PosixHost::KnownHostName(
    const std::string& directory, const std::string& dos_name) {
  for (const KnownName& known : known_names_) {
    if (known.directory != directory || known.dos_name != dos_name) continue;
    if (known.host_name.empty() ||
        known.host_name.find('/') != std::string::npos ||
        known.host_name == "." || known.host_name == ".." ||
        !IsChoiceOf(dos_name, known.host_name, hash_range_) ||
        !Exists(Join(directory, known.host_name))) {
      return std::nullopt;
    }
    return known.host_name;
  }
  return std::nullopt;
}

void PosixHost::RememberHostName(const std::string& directory,
                                 const std::string& dos_name,
                                 const std::string& host_name) {
  std::erase_if(known_names_, [&](const KnownName& k) {
    return k.directory == directory && k.dos_name == dos_name;
  });
  known_names_.insert(known_names_.begin(), {directory, dos_name, host_name});
  if (known_names_.size() > kKnownNamesHeld) known_names_.pop_back();
}

DosResult<std::string> PosixHost::KeptNamePath(const std::string& source,
                                               const std::string& directory) {
  Resolved r = Resolve(source);
  if (!r.status.ok()) return Fail<std::string>(r.status);
  if (r.device || r.is_root || !r.exists) {
    return Fail<std::string>(MapHostError(ENOENT, HostCall::kOther));
  }
  std::string path = directory;
  if (!path.empty() && !IsSeparator(path.back()) && path.back() != ':') {
    path += '\\';
  }
  return {DosStatus::Ok(), path + MarkKeptName(r.name)};
}

DosResult<std::string> PosixHost::HostPathOf(const std::string& dos_path) {
  Resolved r = Resolve(dos_path);
  if (!r.status.ok()) return Fail<std::string>(r.status);
  if (r.device || !r.exists) {
    return Fail<std::string>(DosStatus::Error(dos_error::kFileNotFound));
  }
  return {DosStatus::Ok(), r.host_path};
}

// --- The program and the machine -----------------------------------------

DosVersion PosixHost::Version() { return DosVersion{5, 0}; }

std::string PosixHost::CommandTailBytes() { return tail_ + '\r'; }

std::vector<std::string> PosixHost::EnvironmentStrings() {
  return environment_;
}

bool PosixHost::BreakChecking() { return break_checking_; }

void PosixHost::SetBreakChecking(bool on) { break_checking_ = on; }

InterruptVector PosixHost::GetInterruptVector(std::uint8_t number) {
  return vectors_[number];
}

void PosixHost::SetInterruptVector(std::uint8_t number,
                                   InterruptVector vector) {
  vectors_[number] = vector;
}

DosResult<std::uint16_t> PosixHost::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  memory_ = paragraphs;
  return {DosStatus::Ok(), paragraphs};
}

std::uint16_t PosixHost::ProgramMemory() { return memory_; }

DosStatus PosixHost::DirectConsoleOutput(std::uint8_t byte) {
  for (;;) {
    ssize_t n = write(STDOUT_FILENO, &byte, 1);
    if (n == 1) {
      handles_[STDOUT_FILENO].written = true;
      return DosStatus::Ok();
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    return Fail(LastHostError(HostCall::kWrite));
  }
}

void PosixHost::WaitForKey() {
  if (!isatty(STDIN_FILENO)) return;
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

DosStatus PosixHost::ResetDisks() {
  sync();
  return DosStatus::Ok();
}

std::uint16_t PosixHost::ExtendedError() { return last_error_; }

std::uint8_t PosixHost::VideoMode() { return 3; }

CursorPosition PosixHost::GetCursorPosition() { return cursor_; }

CursorShape PosixHost::GetCursorShape() { return cursor_shape_; }

void PosixHost::SetCursorPosition(CursorPosition position) {
  cursor_ = position;
}

void PosixHost::SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }

// --- Devices ---------------------------------------------------------------

DosResult<std::uint16_t> PosixHost::DeviceInformation(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<std::uint16_t>(LastHostError());
  auto known = handles_.find(handle);
  bool raw = known != handles_.end() && known->second.raw;
  bool written = known != handles_.end() && known->second.written;
  std::uint16_t raw_bit = raw ? device_info::kRawMode : 0;
  if (S_ISCHR(st.st_mode)) {
    std::uint16_t info = device_info::kCharacterDevice | raw_bit;
    if (isatty(handle)) {
      // DOS marks CON as a special device (bit 4) besides its console bits.
      info |= device_info::kConsoleInput | device_info::kConsoleOutput | 0x10;
    } else if (IsNullDevice(st)) {
      info |= device_info::kNullDevice;
    }
    return {DosStatus::Ok(), info};
  }
  std::uint16_t info = 2;
  if (!written) info |= device_info::kNotWritten;
  return {DosStatus::Ok(), info};
}

DosStatus PosixHost::SetDeviceInformation(DosHandle handle,
                                          std::uint16_t info) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail(LastHostError());
  if ((info & 0xFF00) != 0) {
    return Fail(DosStatus::Error(dos_error::kInvalidFunction));
  }
  if (S_ISCHR(st.st_mode)) {
    handles_[handle].raw = (info & device_info::kRawMode) != 0;
  }
  return DosStatus::Ok();
}

DosResult<bool> PosixHost::InputReady(DosHandle handle) {
  SettleReadAhead(handle);
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<bool>(LastHostError());
  if (S_ISREG(st.st_mode)) {
    off_t at = lseek(handle, 0, SEEK_CUR);
    return {DosStatus::Ok(), at >= 0 && at < st.st_size};
  }
  if (S_ISCHR(st.st_mode) && IsNullDevice(st)) return {DosStatus::Ok(), false};
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) {
    // A pipe's writer may still be at work: wait for data or its end. A
    // terminal is only asked.
    int wait = S_ISCHR(st.st_mode) ? 0 : -1;
    pollfd p{handle, POLLIN, 0};
    int rc;
    while ((rc = poll(&p, 1, wait)) < 0 && errno == EINTR) {
    }
    if (rc <= 0) return {DosStatus::Ok(), false};
    if (S_ISCHR(st.st_mode))
      return {DosStatus::Ok(), (p.revents & POLLIN) != 0};
    int waiting = 0;
    if (ioctl(handle, FIONREAD, &waiting) != 0) {
      return {DosStatus::Ok(), (p.revents & POLLIN) != 0};
    }
    return {DosStatus::Ok(), waiting > 0};
  }
  return {DosStatus::Ok(), false};
}

// --- Drives and directories -----------------------------------------------

std::uint8_t PosixHost::CurrentDrive() { return 2; }

DosResult<std::string> PosixHost::CurrentDirectory(std::uint8_t drive) {
  if (drive != 2) {
    return Fail<std::string>(DosStatus::Error(dos_error::kInvalidDrive));
  }
  std::string text;
  for (const std::string& name : working_dos_) {
    if (!text.empty()) text += '\\';
    text += name;
  }
  return {DosStatus::Ok(), text};
}

// --- Files -------------------------------------------------------------------

void PosixHost::ForgetHandle(int fd) { handles_.erase(fd); }

void PosixHost::SettleReadAhead(int fd, bool for_good) {
  auto known = handles_.find(fd);
  if (known == handles_.end()) return;
  HandleState& state = known->second;
  if (state.ahead && state.ahead->in_use) {
    ReadAhead& ahead = *state.ahead;
    lseek(fd, static_cast<off_t>(ahead.base + ahead.at), SEEK_SET);
    ahead.in_use = false;
    ahead.at = ahead.end = 0;
  }
  if (for_good) {
    state.may_read_ahead = false;
    state.ahead.reset();
  }
}

void PosixHost::SettleAllReadAheads() {
  for (auto& [fd, state] : handles_) {
    if (state.ahead) SettleReadAhead(fd);
  }
}

DosResult<std::size_t> PosixHost::ReadAheadFile(
    int fd, HandleState& state, std::span<std::uint8_t> buffer) {
  if (!state.ahead) state.ahead = std::make_shared<ReadAhead>();
  ReadAhead& ahead = *state.ahead;
  if (!ahead.in_use) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return Fail<std::size_t>(LastHostError());
    ahead.base = static_cast<std::uint64_t>(at);
    ahead.at = ahead.end = 0;
    ahead.in_use = true;
  }
  // Bytes beyond where the file now ends are not served.
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) return Fail<std::size_t>(LastHostError());
  auto file_size = static_cast<std::uint64_t>(size);
  if (file_size < ahead.base + ahead.end) {
    ahead.end = file_size > ahead.base + ahead.at
                    ? static_cast<std::size_t>(file_size - ahead.base)
                    : ahead.at;
  }
  // A file gives as many bytes as asked for until its end, as a read of
  // the host's own does.
  std::size_t done = 0;
  while (done < buffer.size()) {
    if (ahead.end == ahead.at) {
      ahead.base += ahead.at;
      ahead.at = ahead.end = 0;
      std::size_t wanted = buffer.size() - done;
      // Large reads gain nothing from going through the read-ahead.
      bool straight = wanted >= kReadStraightBytes;
      std::uint8_t* into = buffer.data() + done;
      if (!straight) {
        if (!ahead.bytes) {
          ahead.bytes =
              std::make_unique_for_overwrite<std::uint8_t[]>(kReadAheadBytes);
        }
        into = ahead.bytes.get();
        wanted = kReadAheadBytes;
      }
      ssize_t n;
      while ((n = pread(fd, into, wanted, static_cast<off_t>(ahead.base))) <
                 0 &&
             errno == EINTR) {
      }
      if (n < 0) {
        if (done > 0) break;
        return Fail<std::size_t>(LastHostError(HostCall::kRead));
      }
      if (n == 0) break;
      if (straight) {
        ahead.base += static_cast<std::uint64_t>(n);
        done += static_cast<std::size_t>(n);
        continue;
      }
      ahead.end = static_cast<std::size_t>(n);
    }
    std::size_t count = std::min(buffer.size() - done, ahead.end - ahead.at);
    std::copy_n(ahead.bytes.get() + ahead.at, count, buffer.data() + done);
    ahead.at += count;
    done += count;
  }
  return {DosStatus::Ok(), done};
}

DosResult<DosHandle> PosixHost::OpenDevice(const std::string& device,
                                           int flags) {
  const char* host = nullptr;
  if (device == "NUL") host = "/dev/null";
  if (device == "CON") host = "/dev/tty";
  if (host == nullptr) {
    return Fail<DosHandle>(
        DosStatus::Critical({critical_error::kNotReady, false}));
  }
  int fd = open(host, flags | O_NOCTTY);
  if (fd < 0) {
    return Fail<DosHandle>(
        DosStatus::Critical({critical_error::kNotReady, false}));
  }
  ForgetHandle(fd);
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosResult<DosHandle> PosixHost::OpenFile(const std::string& path,
                                         OpenAccess access) {
  int flags = access == OpenAccess::kRead    ? O_RDONLY
              : access == OpenAccess::kWrite ? O_WRONLY
                                             : O_RDWR;
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<DosHandle>(r.status);
  if (r.device) return OpenDevice(*r.device, flags);
  if (!r.exists) return Fail<DosHandle>(MapHostError(ENOENT, HostCall::kOther));
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) {
    return Fail<DosHandle>(LastHostError());
  }
  if (!S_ISREG(st.st_mode) ||
      (IsReadOnly(st) && access != OpenAccess::kRead)) {
    return Fail<DosHandle>(MapHostError(EACCES, HostCall::kOther));
  }
  // What is opened for writing may be truncated: never through a link.
  if (access != OpenAccess::kRead) {
    struct stat link;
    if (lstat(r.host_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return Fail<DosHandle>(MapHostError(EACCES, HostCall::kOther));
    }
    flags |= O_NOFOLLOW;
  }
  int fd = OpenRegular(r.host_path, flags);
  if (fd < 0 && errno == ELOOP && access != OpenAccess::kRead) {
    return Fail<DosHandle>(MapHostError(EACCES, HostCall::kOther));
  }
  if (fd < 0) return Fail<DosHandle>(LastHostError());
  ForgetHandle(fd);
  handles_[fd].host_path = r.host_path;
  // OpenRegular opened a regular file, whatever the name showed before.
  handles_[fd].may_read_ahead = access == OpenAccess::kRead;
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosResult<DosHandle> PosixHost::CreateFile(const std::string& path,
                                           std::uint8_t attributes) {
  return Create(path, attributes, false);
}

DosResult<DosHandle> PosixHost::CreateNewFile(const std::string& path,
                                              std::uint8_t attributes) {
  return Create(path, attributes, true);
}

DosResult<DosHandle> PosixHost::Create(const std::string& path,
                                       std::uint8_t attributes,
                                       bool only_new) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<DosHandle>(r.status);
  // A device's name is never free.
  if (only_new && (r.device || r.exists)) {
    return Fail<DosHandle>(MapHostError(EEXIST, HostCall::kCreate));
  }
  if (r.device) return OpenDevice(*r.device, O_RDWR);
  int fd;
  bool existed = r.exists;
  if (r.exists) {
    // Written through a symbolic link, the bytes would land wherever its
    // maker pointed it.
    struct stat st;
    if (lstat(r.host_path.c_str(), &st) != 0) {
      return Fail<DosHandle>(LastHostError(HostCall::kCreate));
    }
    if (!S_ISREG(st.st_mode) || IsReadOnly(st)) {
      return Fail<DosHandle>(MapHostError(EACCES, HostCall::kCreate));
    }
    fd = OpenRegular(r.host_path, O_RDWR | O_TRUNC | O_NOFOLLOW);
  } else {
    if (HasWildcard(r.name)) {
      return Fail<DosHandle>(
          MapHostError(ENOENT, HostCall::kDirectoryOnTheWay));
    }
    fd = open(r.host_path.c_str(),
              O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, 0666);
  }
  if (fd < 0) {
    // A link put there since the look-up.
    if (errno == ELOOP) {
      return Fail<DosHandle>(MapHostError(EACCES, HostCall::kCreate));
    }
    return Fail<DosHandle>(LastHostError(HostCall::kCreate));
  }
  ForgetHandle(fd);
  handles_[fd].host_path = r.host_path;
  std::uint8_t stored = attributes & (attribute::kHidden | attribute::kSystem |
                                      attribute::kArchive);
  if (stored != 0 || existed) StoreAttributes(r.host_path, fd, stored);
  if ((attributes & attribute::kReadOnly) != 0) {
    struct stat st;
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~S_IWUSR & 07777);
  }
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosStatus PosixHost::CloseFile(DosHandle handle) {
  auto known = handles_.find(handle);
  if (known != handles_.end() && known->second.unnamed &&
      !known->second.temporary_path.empty()) {
    // Still held, so the name is still this file's.
    unlink(known->second.temporary_path.c_str());
  }
  if (close(handle) != 0 && errno != EINTR) return Fail(LastHostError());
  ForgetHandle(handle);
  return DosStatus::Ok();
}

DosResult<std::size_t> PosixHost::ReadFile(DosHandle handle,
                                           std::span<std::uint8_t> buffer) {
  auto known = handles_.find(handle);
  if (known != handles_.end() && known->second.may_read_ahead &&
      !buffer.empty()) {
    return ReadAheadFile(handle, known->second, buffer);
  }
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return Fail<std::size_t>(LastHostError());
  if ((flags & O_ACCMODE) == O_WRONLY) {
    return Fail<std::size_t>(MapHostError(EACCES, HostCall::kRead));
  }
  if (buffer.empty()) return {DosStatus::Ok(), 0};
  for (;;) {
    ssize_t n = read(handle, buffer.data(), buffer.size());
    if (n >= 0) return {DosStatus::Ok(), static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    return Fail<std::size_t>(LastHostError(HostCall::kRead));
  }
}

DosResult<std::size_t> PosixHost::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return Fail<std::size_t>(LastHostError());
  if ((flags & O_ACCMODE) == O_RDONLY) {
    return Fail<std::size_t>(MapHostError(EACCES, HostCall::kWrite));
  }
  if (data.empty()) {
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
      off_t at = lseek(handle, 0, SEEK_CUR);
      if (at < 0 || ftruncate(handle, at) != 0) {
        return Fail<std::size_t>(LastHostError(HostCall::kWrite));
      }
    }
    handles_[handle].written = true;
    return {DosStatus::Ok(), 0};
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(handle, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full disk is a short count, as DOS reports it.
    if (n == 0 || errno == ENOSPC || errno == EDQUOT || done > 0) break;
    return Fail<std::size_t>(LastHostError(HostCall::kWrite));
  }
  HandleState& state = handles_[handle];
  state.written = true;
  // A file written in bulk goes to the disk while it grows, so that
  // committing it waits only for its last stretch.
  state.unsent += done;
  if (state.unsent >= kWriteBehind) {
    off_t at = lseek(handle, 0, SEEK_CUR);
    if (at >= static_cast<off_t>(state.unsent)) {
      sync_file_range(handle, at - static_cast<off_t>(state.unsent),
                      static_cast<off_t>(state.unsent),
                      SYNC_FILE_RANGE_WRITE);
    }
    state.unsent = 0;
  }
  return {DosStatus::Ok(), done};
}

DosResult<std::uint64_t> PosixHost::SeekFile(DosHandle handle,
                                             SeekOrigin origin,
                                             std::int64_t offset) {
  int whence = origin == SeekOrigin::kStart     ? SEEK_SET
               : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                : SEEK_END;
  SettleReadAhead(handle);
  off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) {
    // DOS lets a program seek on a device; the position stays 0.
    if (errno == ESPIPE) return {DosStatus::Ok(), 0};
    return Fail<std::uint64_t>(LastHostError());
  }
  return {DosStatus::Ok(), static_cast<std::uint64_t>(at)};
}

DosStatus PosixHost::CommitFile(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail(LastHostError());
  if (!S_ISREG(st.st_mode)) return DosStatus::Ok();
  if (fsync(handle) != 0 && errno != EINVAL) {
    return Fail(LastHostError(HostCall::kWrite));
  }
  auto known = handles_.find(handle);
  if (known != handles_.end() && !known->second.host_path.empty()) {
    SyncDirectory(ParentOf(known->second.host_path));
  }
  return DosStatus::Ok();
}

DosResult<FileDateTime> PosixHost::GetFileDateTime(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<FileDateTime>(LastHostError());
  return {DosStatus::Ok(), DosDateTimeOf(st.st_mtime)};
}

DosStatus PosixHost::SetFileDateTime(DosHandle handle, FileDateTime stamp) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = HostTimeOf(stamp);
  times[1].tv_nsec = 0;
  if (futimens(handle, times) != 0)
    return Fail(LastHostError(HostCall::kWrite));
  return DosStatus::Ok();
}

DosResult<FileIdentity> PosixHost::GetFileIdentity(DosHandle handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return Fail<FileIdentity>(LastHostError());
  return {DosStatus::Ok(), FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                        static_cast<std::uint64_t>(st.st_ino)}};
}

DosResult<DosHandle> PosixHost::DuplicateHandle(DosHandle handle) {
  // The two handles share one position from now on.
  SettleReadAhead(handle, true);
  int fd = dup(handle);
  if (fd < 0) return Fail<DosHandle>(LastHostError());
  auto known = handles_.find(handle);
  HandleState state = known != handles_.end() ? known->second : HandleState{};
  // The first handle alone places an unnamed file or removes its name.
  state.unnamed = false;
  state.temporary_path.clear();
  handles_[fd] = state;
  return {DosStatus::Ok(), static_cast<DosHandle>(fd)};
}

DosStatus PosixHost::ForceDuplicateHandle(DosHandle handle, DosHandle target) {
  if (fcntl(handle, F_GETFD) < 0) return Fail(LastHostError());
  if (handle == target) return DosStatus::Ok();
  SettleReadAhead(handle, true);
  if (dup2(handle, target) < 0) return Fail(LastHostError());
  auto known = handles_.find(handle);
  HandleState state = known != handles_.end() ? known->second : HandleState{};
  state.unnamed = false;
  state.temporary_path.clear();
  handles_[target] = state;
  return DosStatus::Ok();
}

DosStatus PosixHost::DeleteFile(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.is_root)
    return Fail(MapHostError(EACCES, HostCall::kOther));
  if (!r.exists) return Fail(MapHostError(ENOENT, HostCall::kOther));
  struct stat st;
  if (lstat(r.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (S_ISDIR(st.st_mode) || IsReadOnly(st) || IsSpecial(r.host_path)) {
    return Fail(MapHostError(EACCES, HostCall::kOther));
  }
  if (unlink(r.host_path.c_str()) != 0) return Fail(LastHostError());
  return DosStatus::Ok();
}

DosStatus PosixHost::RenameFile(const std::string& from,
                                const std::string& to) {
  Resolved source = Resolve(from);
  if (!source.status.ok()) return Fail(source.status);
  if (source.device || source.is_root) {
    return Fail(MapHostError(EACCES, HostCall::kOther));
  }
  if (!source.exists) return Fail(MapHostError(ENOENT, HostCall::kOther));
  Resolved target = Resolve(to);
  if (!target.status.ok()) return Fail(target.status);
  if (target.device || target.exists || HasWildcard(target.name)) {
    return Fail(MapHostError(EACCES, HostCall::kOther));
  }
  struct stat st;
  if (lstat(source.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (IsReadOnly(st) || IsSpecial(source.host_path)) {
    return Fail(MapHostError(EACCES, HostCall::kOther));
  }
  // A file that appeared under the new name since it was looked up is not
  // replaced: DOS never renames over a file.
  int renamed = RenameWithoutReplacing(source.host_path, target.host_path,
                                       fast_paths_);
  if (renamed != 0) return Fail(MapHostError(renamed, HostCall::kOther));
  SyncDirectory(target.parent);
  if (source.parent != target.parent) SyncDirectory(source.parent);
  return DosStatus::Ok();
}

DosResult<DosHandle> PosixHost::CreateUnnamedFile(
    const std::string& directory) {
  std::string probe = directory;
  if (probe.empty() || IsSeparator(probe.back()) || probe.back() == ':') {
    probe += '.';
  }
  Resolved r = Resolve(probe);
  if (!r.status.ok()) return Fail<DosHandle>(r.status);
  if (r.device || !r.exists || !IsDirectory(r.host_path)) {
    return Fail<DosHandle>(MapHostError(ENOENT, HostCall::kDirectoryOnTheWay));
  }
  NewFile made = CreateHiddenFile(r.host_path, fast_paths_);
  if (made.fd < 0) {
    return Fail<DosHandle>(MapHostError(made.error, HostCall::kCreate));
  }
  ForgetHandle(made.fd);
  HandleState& state = handles_[made.fd];
  state.unnamed = true;
  state.unnamed_directory = r.host_path;
  state.temporary_path = made.temporary_path;
  return {DosStatus::Ok(), static_cast<DosHandle>(made.fd)};
}

DosStatus PosixHost::PlaceFile(DosHandle handle, const std::string& path,
                               std::optional<FileIdentity> replacing) {
  auto known = handles_.find(handle);
  if (known == handles_.end() || !known->second.unnamed) {
    return Fail(MapHostError(EBADF, HostCall::kOther));
  }
  HandleState& state = known->second;
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.is_root) return Fail(MapHostError(EACCES, HostCall::kOther));
  if (HasWildcard(r.name)) {
    return Fail(MapHostError(ENOENT, HostCall::kDirectoryOnTheWay));
  }
  if (r.parent != state.unnamed_directory) {
    return Fail(MapHostError(EXDEV, HostCall::kOther));
  }
  if (r.exists && !replacing) return Fail(MapHostError(EEXIST, HostCall::kOther));
  std::optional<HostIdentity> old;
  if (replacing) old = HostIdentity{replacing->volume, replacing->node};
  int placed = PlaceHostFile(handle, state.temporary_path, r.host_path, old,
                             fast_paths_);
  if (placed != 0) return Fail(MapHostError(placed, HostCall::kOther));
  state.unnamed = false;
  state.temporary_path.clear();
  state.host_path = r.host_path;
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::CopyFileContents(DosHandle from, DosHandle to) {
  std::optional<CopyFailure> failed = CopyHostFile(from, to, fast_paths_);
  handles_[to].written = true;
  if (!failed) return DosStatus::Ok();
  using Side = CopyFailure::Side;
  if (failed->side == Side::kSpace) {
    return Fail(MapHostError(failed->error, HostCall::kCopy));
  }
  DosStatus status = MapHostError(
      failed->error, failed->side == Side::kRead ? HostCall::kRead
                                                 : HostCall::kWrite);
  if (status.critical()) return Fail(status);
  return Fail(DosStatus::Error(failed->side == Side::kRead
                                   ? dos_error::kReadFault
                                   : dos_error::kWriteFault));
}

DosResult<std::string> PosixHost::LongFileName(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<std::string>(r.status);
  if (r.device) return {DosStatus::Ok(), *r.device};
  if (!r.exists)
    return Fail<std::string>(MapHostError(ENOENT, HostCall::kOther));
  return {DosStatus::Ok(), r.name};
}

DosResult<std::uint8_t> PosixHost::GetFileAttributes(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<std::uint8_t>(r.status);
  if (r.is_root) return {DosStatus::Ok(), attribute::kDirectory};
  if (r.device || !r.exists) {
    return Fail<std::uint8_t>(MapHostError(ENOENT, HostCall::kOther));
  }
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) {
    return Fail<std::uint8_t>(LastHostError());
  }
  if (!IsVisible(st)) {
    return Fail<std::uint8_t>(MapHostError(EACCES, HostCall::kOther));
  }
  return {DosStatus::Ok(), AttributesOf(r.host_path, st)};
}

DosStatus PosixHost::SetFileAttributes(const std::string& path,
                                       std::uint8_t attributes) {
  if ((attributes & (attribute::kDirectory | attribute::kVolumeLabel)) != 0) {
    return Fail(MapHostError(EACCES, HostCall::kOther));
  }
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.is_root)
    return Fail(MapHostError(EACCES, HostCall::kOther));
  if (!r.exists) return Fail(MapHostError(ENOENT, HostCall::kOther));
  struct stat st;
  if (stat(r.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (!IsVisible(st)) return Fail(MapHostError(EACCES, HostCall::kOther));
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & attribute::kReadOnly) ? (mode & ~S_IWUSR)
                                               : (mode | S_IWUSR);
    if (chmod(r.host_path.c_str(), mode) != 0) return Fail(LastHostError());
  }
  std::uint8_t stored =
      attributes & (attribute::kReadOnly | attribute::kHidden |
                    attribute::kSystem | attribute::kArchive);
  if (!StoreAttributes(r.host_path, -1, stored)) {
    return Fail(LastHostError(HostCall::kWrite));
  }
  return DosStatus::Ok();
}

// --- Directory searches ------------------------------------------------------

FindRecord* PosixHost::TransferArea() { return area_; }

void PosixHost::SetTransferArea(FindRecord* area) { area_ = area; }

DosStatus PosixHost::WriteSearchResult(std::uint32_t id, Snapshot& snapshot,
                                       std::uint32_t position) {
  FindRecord record = snapshot.entries[position];
  record.reserved.fill(0);
  PutLittleEndian32(&record.reserved[0], tag_);
  PutLittleEndian32(&record.reserved[4], id);
  PutLittleEndian32(&record.reserved[8], position + 1);
  record.reserved[12] = kSearchMark;
  snapshot.last_use = ++use_clock_;
  *area_ = record;
  return DosStatus::Ok();
}

DosStatus PosixHost::FindFirst(const std::string& pattern,
                               std::uint8_t attribute_mask) {
  if (pattern.size() > MaxFullNameLength()) {
    return Fail(DosStatus::Error(dos_error::kPathNotFound));
  }
  std::string_view last = LastComponent(pattern);
  std::string directory = pattern.substr(0, pattern.size() - last.size());
  Resolved where = Resolve(directory);
  if (!where.status.ok()) return Fail(where.status);
  if (where.device || !where.exists || !IsDirectory(where.host_path)) {
    return Fail(MapHostError(ENOENT, HostCall::kDirectoryOnTheWay));
  }
  const std::uint8_t kChosen =
      attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  std::vector<std::pair<std::string, std::string>> candidates;  // DOS, host
  if (!where.is_root) {
    candidates.emplace_back(".", where.host_path);
    candidates.emplace_back("..", ParentOf(where.host_path));
  }
  NameMap names(ReadNames(where.host_path), hash_range_);
  for (const auto& [dos_name, host_name] : names.Listed()) {
    candidates.emplace_back(dos_name, Join(where.host_path, host_name));
  }
  Snapshot snapshot;
  for (const auto& [dos_name, host_path] : candidates) {
    if (!MatchesDosPattern(last, dos_name)) continue;
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0 || !IsVisible(st)) continue;
    std::uint8_t attributes = AttributesOf(host_path, st);
    if ((attributes & kChosen & ~attribute_mask) != 0) continue;
    FindRecord record;
    record.attribute = attributes;
    FileDateTime stamp = DosDateTimeOf(st.st_mtime);
    record.date = stamp.date;
    record.time = stamp.time;
    if (S_ISREG(st.st_mode)) {
      record.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
          static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
    }
    std::size_t n = std::min<std::size_t>(dos_name.size(), 12);
    std::copy_n(dos_name.begin(), n, record.name.begin());
    snapshot.entries.push_back(record);
  }
  if (snapshot.entries.empty()) {
    return Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  // "." and ".." come first as DOS lists them; the candidates hold them in
  // front already, and a stable sort of the rest keeps it so.
  std::size_t dots = 0;
  while (dots < snapshot.entries.size() &&
         snapshot.entries[dots].name[0] == '.') {
    ++dots;
  }
  std::stable_sort(snapshot.entries.begin() + static_cast<std::ptrdiff_t>(dots),
                   snapshot.entries.end(),
                   [](const FindRecord& a, const FindRecord& b) {
                     return std::string_view(a.name.data()) <
                            std::string_view(b.name.data());
                   });
  while (searches_.size() >= kMaxSearches) {
    auto oldest = std::min_element(
        searches_.begin(), searches_.end(), [](const auto& a, const auto& b) {
          return a.second.last_use < b.second.last_use;
        });
    searches_.erase(oldest);
  }
  std::uint32_t id = next_search_++;
  Snapshot& held = searches_[id] = std::move(snapshot);
  return WriteSearchResult(id, held, 0);
}

DosStatus PosixHost::FindNext() {
  const FindRecord& record = *area_;
  std::uint32_t id = GetLittleEndian32(&record.reserved[4]);
  std::uint32_t position = GetLittleEndian32(&record.reserved[8]);
  auto search = searches_.find(id);
  if (GetLittleEndian32(&record.reserved[0]) != tag_ ||
      record.reserved[12] != kSearchMark || search == searches_.end()) {
    return Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  if (position >= search->second.entries.size()) {
    searches_.erase(search);
    return Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  return WriteSearchResult(id, search->second, position);
}

// --- Programs ----------------------------------------------------------------

DosStatus PosixHost::Execute(const std::string& program,
                             const std::string& tail) {
  std::string text;
  if (!tail.empty()) {
    std::size_t count = static_cast<unsigned char>(tail[0]);
    std::size_t end = tail.find('\r', 1);
    if (end == std::string::npos) end = std::min(tail.size(), count + 1);
    text = tail.substr(1, end - 1);
  }
  Resolved r = Resolve(program);
  std::string host_path;
  if (r.status.ok() && r.exists && !r.device) {
    host_path = r.host_path;
  } else if (NamesCommandCom(program) && !program_directory_.empty() &&
             Exists(Join(program_directory_, "cmdinterp"))) {
    host_path = Join(program_directory_, "cmdinterp");
  } else if (!r.status.ok()) {
    return Fail(r.status);
  } else {
    return Fail(MapHostError(ENOENT, HostCall::kOther));
  }
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (S_ISDIR(st.st_mode) ||
      (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return Fail(MapHostError(EACCES, HostCall::kOther));
  }

  std::vector<char*> argv;
  argv.push_back(host_path.data());
  if (!text.empty()) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_;
  if (!known_names_.empty() && !program_directory_.empty() &&
      host_path == Join(program_directory_, "cmdinterp")) {
    std::string known(kKnownNamesVariable);
    for (const KnownName& k : known_names_) {
      if (known.size() > kKnownNamesVariable.size()) known += ';';
      known += Hex(k.directory) + "," + Hex(k.dos_name) + "," + Hex(k.host_name);
    }
    environment.push_back(std::move(known));
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The child reads on from where the program is, not from where this
  // object has read to.
  SettleAllReadAheads();
  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return Fail(MapHostError(rc, HostCall::kOther));
#if defined(__GLIBC__)
  rc = posix_spawn_file_actions_addchdir_np(&actions, working_host_.c_str());
#else
#error "the POSIX host needs posix_spawn_file_actions_addchdir_np"
#endif
  pid_t child = 0;
  if (rc == 0) {
    rc = posix_spawn(&child, host_path.c_str(), &actions, nullptr, argv.data(),
                     envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(MapHostError(rc, HostCall::kOther));
  int wstatus = 0;
  while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    child_return_code_ = static_cast<std::uint8_t>(WEXITSTATUS(wstatus));
  } else if (WIFSIGNALED(wstatus)) {
    child_return_code_ = static_cast<std::uint8_t>(128 + WTERMSIG(wstatus));
  }
  return DosStatus::Ok();
}

std::uint8_t PosixHost::ChildReturnCode() { return child_return_code_; }

void PosixHost::SetEnvironmentStrings(std::vector<std::string> strings) {
  environment_ = std::move(strings);
}

namespace {
volatile sig_atomic_t break_pressed = 0;
void NoteBreak(int) { break_pressed = 1; }
}  // namespace

bool PosixHost::TakeBreak() {
  static const bool noticing = [] {
    struct sigaction action {};
    action.sa_handler = NoteBreak;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0;
  }();
  if (!noticing) return false;
  bool pressed = break_pressed != 0;
  break_pressed = 0;
  return pressed;
}

// --- Directories -------------------------------------------------------------

DosStatus PosixHost::MakeDirectory(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || r.exists || r.is_root || HasWildcard(r.name)) {
    return Fail(MapHostError(EACCES, HostCall::kOther));
  }
  if (mkdir(r.host_path.c_str(), 0777) != 0) {
    return Fail(LastHostError(HostCall::kCreate));
  }
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::RemoveDirectory(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || !r.exists) {
    return Fail(MapHostError(ENOENT, HostCall::kDirectoryOnTheWay));
  }
  struct stat st;
  if (lstat(r.host_path.c_str(), &st) != 0) return Fail(LastHostError());
  if (!S_ISDIR(st.st_mode)) {
    return Fail(MapHostError(ENOENT, HostCall::kDirectoryOnTheWay));
  }
  std::string within = working_host_ + "/";
  if (r.is_root || within.compare(0, r.host_path.size() + 1,
                                  r.host_path + "/") == 0) {
    return Fail(DosStatus::Error(dos_error::kCurrentDirectory));
  }
  if (rmdir(r.host_path.c_str()) != 0) {
    return Fail(MapHostError(errno == ENOTEMPTY ? EACCES : errno,
                             HostCall::kOther));
  }
  SyncDirectory(r.parent);
  return DosStatus::Ok();
}

DosStatus PosixHost::ChangeDirectory(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail(r.status);
  if (r.device || !r.exists || !IsDirectory(r.host_path)) {
    return Fail(MapHostError(ENOENT, HostCall::kDirectoryOnTheWay));
  }
  SetWorkingDirectory(r.host_path);
  return DosStatus::Ok();
}

DosServices::ProgramSearch PosixHost::ProgramSearchOrder() {
  return ProgramSearch::kSuiteDirectoryFirst;
}

// --- Platform properties -----------------------------------------------------

std::size_t PosixHost::MaxFullNameLength() { return PATH_MAX - 1; }

// One argument of a new program may hold 32 pages (the kernel's
// MAX_ARG_STRLEN) with its NUL; "/C " comes off that.
std::size_t PosixHost::MaxCommandLength() {
  long page = sysconf(_SC_PAGESIZE);
  std::size_t argument = 32 * static_cast<std::size_t>(page > 0 ? page : 4096);
  return argument - 1 - 3;
}

std::string_view PosixHost::PathSeparators() { return "\\:/"; }

std::size_t PosixHost::MaxNameLength() { return NAME_MAX; }

// A pattern is a full name with wildcards in its last component; a sweep of
// a deep host directory must not be cut to DOS's 79 characters. One more
// than a full name may have, so that a longer pattern reaches FindFirst too
// long, and fails there, instead of being cut to one that fits.
std::size_t PosixHost::MaxSearchPatternLength() {
  return MaxFullNameLength() + 1;
}

}  // namespace platform::posix
