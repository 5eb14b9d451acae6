// What one PosixHost keeps behind its services: the working directory and
// the names it was reached by, the directory index, the fast paths, the
// names handed to the suite's interpreter, the state of each handle, the
// searches and what the machine-only services were last given. Private to
// the POSIX host; posix_host.h holds the contract.
#ifndef PLATFORM_POSIX_HOST_STATE_H_
#define PLATFORM_POSIX_HOST_STATE_H_

#include <limits.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/posix/directory_index.h"
#include "platform/posix/file_placement.h"
#include "platform/posix/handed_names.h"
#include "platform/posix/posix_host.h"
#include "platform/search_snapshots.h"

namespace platform::posix {

// The longest full name, and path, the host takes.
inline constexpr std::size_t kMaxFullName = PATH_MAX - 1;

// What a DOS path leads to on the host, as PosixHost::State::Resolve finds
// it.
struct Resolved {
  DosStatus status;  // not ok: a drive or a directory on the way is missing
  bool exists = false;
  bool is_root = false;
  std::optional<std::string> device;
  std::string host_path;  // the entry found, or where a new one would go
  std::string parent;     // the host directory holding it
  std::string name;       // its host name, or the DOS spelling when new
};

// Bytes of a file read beyond what the program has asked for. While it is
// in use the kernel's position of the handle means nothing; the program's
// is `base + at`.
//
// A read served from it is checked against the file's size, so that bytes
// cut off the file meanwhile are never served, unless the handle holds a
// read lease: nothing can then write or cut the file before the kernel has
// told this process (LeaseSignal), and the size is looked at again only
// when a lease of the process was broken since the last look.
struct ReadAhead {
  std::unique_ptr<std::uint8_t[]> bytes;
  bool in_use = false;
  std::uint64_t base = 0;  // the file position of bytes[0]
  std::size_t at = 0, end = 0;
  bool leased = false;
  // The process's count of broken leases when the lease was taken.
  std::uint32_t breaks_seen = 0;
  // Reads checked against the size since the read-ahead was last given
  // back; a lease is asked for once a file is read on at some length.
  unsigned checked_reads = 0;
};

struct HandleState {
  bool written = false;
  bool raw = false;
  std::string host_path;   // "" when not opened by this object
  // A regular file opened for reading only, on a handle not shared with
  // another: its reads may be served ahead.
  bool may_read_ahead = false;
  // The handle was open when a program was started, which may keep it
  // after it ends: it never holds a lease, since nobody would answer for
  // it once this process has gone.
  bool lent = false;
  std::shared_ptr<ReadAhead> ahead;
  // A file from CreateUnnamedFile not yet placed: its directory, and its
  // temporary name where it has one.
  bool unnamed = false;
  std::string unnamed_directory;
  std::string temporary_path;
};

// What a new program is started with (Execute, ExecuteInPlace). `argv`
// points into its strings, `envp` into the host's environment: it stays
// where it is made, and the environment as it is, until the program runs.
struct Launch {
  Launch() = default;
  ~Launch();
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  std::string host_path;  // as the new program is named in its directory
  std::vector<std::string> words;  // its arguments
  int handed = -1;  // the names of late, for the suite's interpreter
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// A program this executable carries (CarryProgram): its file, the file's
// directory, and the routine that runs in its place.
struct CarriedProgram {
  std::string path;
  std::string directory;
  PosixHost::CarriedRoutine routine;
};

// How much is read at once for a handle that may read ahead, and from how
// large a read on the bytes go straight to the program.
inline constexpr std::size_t kReadAheadBytes = 64 * 1024;
inline constexpr std::size_t kReadStraightBytes = 16 * 1024;
inline constexpr unsigned kReadsBeforeLease = 8;

// The signal with which the kernel tells this process that someone wants
// to write or cut a file it holds a read lease on.
int LeaseSignal();
inline constexpr std::size_t kKnownNamesHeld = 16;

struct PosixHost::State {
  // Also holds handles 0 to 4 on the null device when they are closed, and
  // takes the names handed over on options.handed_names.
  explicit State(Options options);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  Resolved Resolve(const std::string& dos_path);
  // A new file gets `permissions`, less the umask.
  DosResult<DosHandle> Create(const std::string& path, std::uint8_t attributes,
                              bool only_new, unsigned permissions = 0666);
  // The host directory that a directory's DOS path names ("" and "C:" the
  // working directory); DOS error 15 for another drive, 3 for no directory.
  DosResult<std::string> HostDirectoryOf(const std::string& path);
  // Notes a failure for ExtendedError; returns `status`.
  DosStatus Fail(DosStatus status);
  template <class T>
  DosResult<T> Fail(DosStatus status) {
    return DosResult<T>{Fail(status), T{}};
  }
  DosResult<DosHandle> OpenDevice(const std::string& device, int flags);
  void ForgetHandle(int fd);
  // Serves a read from the handle's read-ahead, filling it when empty.
  DosResult<std::size_t> ReadAheadFile(int fd, HandleState& state,
                                       std::span<std::uint8_t> buffer);
  // Gives back what was read ahead: the kernel's position of the handle is
  // the program's again. With `for_good`, the handle reads ahead no more.
  void SettleReadAhead(int fd, bool for_good = false);
  void SettleAllReadAheads();
  // Finds the program as Execute takes it and makes what it is started
  // with; what was read ahead is given back.
  DosStatus PrepareLaunch(const std::string& program,
                          const std::string& program_tail, Launch& launch);
  // Makes the directory open on `fd` the working directory, taking the
  // descriptor; `path` is its absolute host path where it is known.
  void SetWorkingDirectory(std::optional<std::string> path, int fd);
  // Whether names in the working directory can be looked up: it has a host
  // path, and one held by its descriptor has not been removed.
  bool WorkingDirectoryUsable();
  // The longest DOS path Resolve takes (MaxFullNameLength).
  std::size_t MaxFullName() const;
  std::optional<std::string> KnownHostName(const std::string& directory,
                                           const std::string& dos_name);
  void RememberHostName(const std::string& directory,
                        const std::string& dos_name,
                        const std::string& host_name);
  // Records the name of the entry the transfer area holds, as its search
  // listed it.
  void RememberListedName(const FindRecord& area);
  // A name made in the directory may take another's spelling or choice.
  void ForgetHostNames(const std::string& directory);

  std::string tail;
  std::vector<std::string> environment;
  // The working directory: a descriptor held on it, the host path by which
  // names in it are reached (its own, or the descriptor's in /proc when its
  // own is too long for the host or unknown or the directory has gone; ""
  // when neither can be used), and the names of its components where its
  // path is known.
  int working_fd = -1;
  std::string working_host;
  bool working_by_descriptor = false;
  bool working_known = false;
  std::vector<std::string> working_dos;    // DOS names of its components
  std::vector<std::string> working_names;  // host names of its components
  std::string program_directory;
  std::uint32_t hash_range = 0;
  DirectoryIndexes directories;
  FastPaths fast_paths;
  // The names resolved of late, newest first, and those handed to this one.
  std::vector<KnownName> known_names;

  std::uint16_t last_error = 0;

  SearchSnapshots searches;

  std::map<int, HandleState> handles;
  std::uint8_t child_return_code = 0;
  // The programs this executable carries (CarryProgram).
  std::vector<CarriedProgram> carried;
};

// The command tail FromMain makes of a program's arguments.
std::string TailOfArguments(int argc, char* const* argv, bool quote_grouped);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HOST_STATE_H_
