// The floor that the tools' times are set against: each job done in one
// process with the same guarantees and nothing else, as no batch file could
// do it.
//
//   floor brantole ARCHIVE TEXT   reads the archive's central directory once
//                                 and looks for TEXT in every member's name;
//                                 exit code 1 when a name holds it, 0 when not
//   floor maldrek SRC YEAR DEST   moves every *.zip of SRC (any case) whose
//                                 date lies in a year before YEAR into DEST
//                                 with the commits a safe move needs: an
//                                 unnamed file in DEST, the bytes copied by
//                                 the kernel, the file committed, linked
//                                 under the archive's name (never replacing),
//                                 the directory committed, both files
//                                 compared, the archive unlinked; exit code
//                                 the number moved, modulo 256
//
// A measuring tool of the benchmarks, for Linux only; no part of the suite.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::uint32_t Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Get32(const unsigned char* p) {
  return Get16(p) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16);
}
std::uint64_t Get64(const unsigned char* p) {
  return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}

bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t at) {
  auto* p = static_cast<char*>(into);
  while (size > 0) {
    ssize_t got = pread(fd, p, size, static_cast<off_t>(at));
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

int Brantole(const char* archive, std::string_view wanted) {
  int fd = open(archive, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  auto size = static_cast<std::uint64_t>(st.st_size);
  // The end record lies within the last 22 + 65,535 bytes.
  std::uint64_t tail_size = size < 65557 ? size : 65557;
  std::vector<unsigned char> tail(tail_size);
  if (!ReadAt(fd, tail.data(), tail_size, size - tail_size)) return 0;
  std::int64_t end = -1;
  for (std::int64_t i = static_cast<std::int64_t>(tail_size) - 22; i >= 0; --i) {
    if (Get32(&tail[static_cast<std::size_t>(i)]) == 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end < 0) return 0;
  const unsigned char* e = &tail[static_cast<std::size_t>(end)];
  std::uint64_t entries = Get16(e + 10);
  std::uint64_t directory_size = Get32(e + 12);
  std::uint64_t directory_at = Get32(e + 16);
  if (end >= 20 && Get32(e - 20) == 0x07064b50) {
    unsigned char record[56];
    if (!ReadAt(fd, record, sizeof record, Get64(e - 20 + 8))) return 0;
    entries = Get64(record + 32);
    directory_size = Get64(record + 40);
    directory_at = Get64(record + 48);
  }
  std::vector<unsigned char> directory(directory_size);
  if (!ReadAt(fd, directory.data(), directory_size, directory_at)) return 0;
  std::size_t at = 0;
  for (std::uint64_t n = 0; n < entries && at + 46 <= directory.size(); ++n) {
    const unsigned char* h = &directory[at];
    if (Get32(h) != 0x02014b50) break;
    std::size_t name_length = Get16(h + 28);
    std::string_view name(reinterpret_cast<const char*>(h + 46),
                          std::min(name_length, directory.size() - at - 46));
    if (name.find(wanted) != std::string_view::npos) return 1;
    at += 46 + name_length + Get16(h + 30) + Get16(h + 32);
  }
  return 0;
}

bool IsZipName(const char* name) {
  std::size_t n = std::strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".zip") == 0;
}

bool SameBytes(int a, int b, std::vector<char>& x, std::vector<char>& y) {
  std::uint64_t at = 0;
  for (;;) {
    ssize_t got_a = pread(a, x.data(), x.size(), static_cast<off_t>(at));
    ssize_t got_b = pread(b, y.data(), y.size(), static_cast<off_t>(at));
    if (got_a < 0 || got_a != got_b) return false;
    if (got_a == 0) return true;
    if (std::memcmp(x.data(), y.data(), static_cast<std::size_t>(got_a)) != 0) {
      return false;
    }
    at += static_cast<std::uint64_t>(got_a);
  }
}

// Moves one archive; false leaves it where it is.
bool MoveOne(int source_dir, int dest_dir, const char* name,
             std::vector<char>& x, std::vector<char>& y) {
  int in = openat(source_dir, name, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  int out = -1;
  bool moved = false;
  if (fstat(in, &st) == 0 &&
      (out = openat(dest_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC,
                    st.st_mode & 07777)) >= 0) {
    off_t left = st.st_size;
    bool copied = true;
    while (left > 0) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr,
                                  static_cast<std::size_t>(left), 0);
      if (n <= 0) {
        copied = false;
        break;
      }
      left -= n;
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
    moved = copied && futimens(out, times) == 0 && fsync(out) == 0 &&
            linkat(AT_FDCWD, proc, dest_dir, name, AT_SYMLINK_FOLLOW) == 0 &&
            fsync(dest_dir) == 0 && SameBytes(in, out, x, y) &&
            unlinkat(source_dir, name, 0) == 0;
    close(out);
  }
  close(in);
  return moved;
}

int Maldrek(const char* source, int year, const char* destination) {
  int source_dir = open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int dest_dir = open(destination, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source_dir < 0 || dest_dir < 0) return 0;
  DIR* listing = fdopendir(dup(source_dir));
  if (listing == nullptr) return 0;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(listing)) {
    if (IsZipName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(listing);
  std::vector<char> x(1 << 20), y(1 << 20);
  int moved = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(source_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    struct tm local;
    localtime_r(&st.st_mtime, &local);
    if (local.tm_year + 1900 >= year) continue;
    if (MoveOne(source_dir, dest_dir, name.c_str(), x, y)) ++moved;
  }
  return moved % 256;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "brantole") == 0) {
    return Brantole(argv[2], argv[3]);
  }
  if (argc == 5 && std::strcmp(argv[1], "maldrek") == 0) {
    return Maldrek(argv[2], std::atoi(argv[3]), argv[4]);
  }
  std::fprintf(stderr,
               "usage: floor brantole ARCHIVE TEXT\n"
               "       floor maldrek SRC YEAR DEST\n");
  return 2;
}
