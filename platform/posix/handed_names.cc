#include "platform/posix/handed_names.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/posix/host_paths.h"

namespace platform::posix {

namespace {

constexpr unsigned kSeals =
    F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
// Far more than a parent holds (kKnownNamesHeld in host_state.h).
constexpr off_t kLargestHandOver = 1 << 20;

void PutText(std::string& out, std::string_view text) {
  auto size = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((size >> (8 * i)) & 0xFF);
  out += text;
}

bool GetText(std::string_view& in, std::string& text) {
  if (in.size() < 4) return false;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) {
    size |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
  }
  in.remove_prefix(4);
  if (in.size() < size) return false;
  text.assign(in.substr(0, size));
  in.remove_prefix(size);
  return true;
}

bool IsOneComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\0/\\", 3)) ==
             std::string_view::npos;
}

}  // namespace

bool MayTake(const KnownName& name) {
  if (name.directory.empty() || name.directory[0] != '/' ||
      name.directory.find('\0') != std::string::npos) {
    return false;
  }
  for (const std::string& part : SplitHostPath(name.directory)) {
    if (part == "." || part == "..") return false;
  }
  return IsValidShortName(name.dos_name) &&
         AsciiUpper(name.dos_name) == name.dos_name &&
         IsOneComponent(name.host_name);
}

int HandNames(const std::vector<KnownName>& names) {
  std::string bytes;
  for (const KnownName& name : names) {
    if (!MayTake(name)) continue;
    PutText(bytes, name.directory);
    PutText(bytes, name.dos_name);
    PutText(bytes, name.host_name);
  }
  int fd = memfd_create("handed-names", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fcntl(fd, F_ADD_SEALS, kSeals) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<KnownName> TakeHandedNames(int fd) {
  std::vector<KnownName> names;
  // Only a memory file sealed against every change is a hand-over.
  int seals = fcntl(fd, F_GET_SEALS);
  struct stat st;
  if (seals < 0 || (static_cast<unsigned>(seals) & kSeals) != kSeals ||
      fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > kLargestHandOver) {
    close(fd);
    return names;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done,
                      static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  std::string_view in(bytes.data(), done);
  while (!in.empty()) {
    KnownName name;
    if (!GetText(in, name.directory) || !GetText(in, name.dos_name) ||
        !GetText(in, name.host_name)) {
      break;
    }
    if (MayTake(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace platform::posix
