#include "platform/posix/host_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/dos_names.h"
#include "platform/posix/file_placement.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"

namespace platform::posix {

DosStatus LastHostError(HostCall call) { return MapHostError(errno, call); }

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
//
// A file that another process holds a read lease on (one of the suite's
// programs reading it on, say) answers an open for writing with
// EWOULDBLOCK, the open being non-blocking, and its holder is told to give
// the lease back: the open is made again until it has, which the suite's
// programs do at once, and the kernel itself does after its lease-break
// time (45 seconds by default).
int OpenRegular(const std::string& host_path, int flags) {
  constexpr long kFirstPause = 20'000;  // nanoseconds
  constexpr long kLongestPause = 10'000'000;
  constexpr long long kLongestWait = 120'000'000'000;
  int fd;
  long pause = kFirstPause;
  long long waited = 0;
  while ((fd = open(host_path.c_str(), flags | O_NOCTTY | O_NONBLOCK)) < 0 &&
         errno == EWOULDBLOCK && waited < kLongestWait) {
    timespec nap{0, pause};
    nanosleep(&nap, nullptr);
    waited += pause;
    pause = std::min(pause * 2, kLongestPause);
  }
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

bool NamesCommandCom(const std::string& program) {
  return EqualsIgnoringCase(program, "\\COMMAND.COM") ||
         EqualsIgnoringCase(program, "C:\\COMMAND.COM");
}

bool IsNullDevice(const struct stat& st) {
  struct stat null_st;
  return stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode) &&
         st.st_rdev == null_st.st_rdev;
}

}  // namespace platform::posix
