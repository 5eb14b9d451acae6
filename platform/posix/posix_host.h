// The DOS services on a POSIX host (Linux with glibc): what users run.
//
// The machine as DOS sees it:
//   - One drive, C: (drive number 2), whose root is the host's root
//     directory. Any other drive letter in a path gives DOS error 3;
//     CurrentDirectory of any other drive gives DOS error 15.
//   - The working directory is held by the object (the process's own for
//     FromMain), by a descriptor opened on it at the start, never changed
//     with chdir. Relative DOS paths mean it; a DOS path whose leading
//     components name it is resolved by putting the host working directory
//     in their place, so it works however deep it is and whatever siblings
//     differ from it in case only. Where its own path is too long for the
//     host, or unknown, or the directory has gone, names in it are reached
//     through the descriptor (/proc/self/fd), never by a spelling of it and
//     never from the root: in a directory that has gone every name in it
//     gives DOS error 3, and without a path of its own CurrentDirectory
//     gives DOS error 15. Programs that Execute starts start in it.
//   - Every host name of a directory has a DOS name of its own, its own
//     spelling upper-cased or a hashed name (NameMap, host_names.h). DOS
//     paths are resolved one component at a time by those names, without
//     regard to case. A component that is no 8.3 name (a long name as a
//     user types it) names the host name so spelled, else the one host name
//     that differs from it in case only; where several do, it names none.
//     A missing directory on the way gives DOS error 3, a missing last
//     component DOS error 2. Files that DOS creates (CreateFile, the target
//     of RenameFile) take the DOS spelling. KeptNamePath writes a host name
//     as one component that names exactly that host file.
//   - Paths and patterns longer than PATH_MAX - 1 give DOS error 3; nothing
//     is cut to fit.
//   - Device names (platform::DeviceName) name devices in any existing
//     directory: NUL is /dev/null, CON /dev/tty; PRN, AUX, COMn, LPTn and
//     CLOCK$ give the critical error "not ready" of a character device.
//   - DOS handles are the host's file descriptors, opened without
//     close-on-exec, so that programs started by Execute inherit them.
//     Handles 0 to 2 that a program starts without are held on the null
//     device before anything else is opened (FromMain), so that no file
//     takes their place. As on DOS, handles 3 and 4 are taken (the null
//     device is put on them when they are closed), so files get handles
//     from 5 on.
//   - Attributes: read-only is the absence of the owner's write permission,
//     enforced here (open for writing, create over, delete, rename: DOS error
//     5) since the kernel lets root write anything. Hidden, system and
//     archive live in the extended attribute user.DOSATTRIB as Samba keeps
//     it (host_names.h); without extended attributes they are absent.
//     Directories report kDirectory.
//   - Dates are modification times in local time (host_names.h for the
//     clamping).
//   - Searches list a sorted snapshot of the directory taken by FindFirst
//     (so a sweep that deletes the current entry neither skips nor repeats
//     one); the find record's reserved bytes carry the snapshot's number and
//     the position in it. At most kMaxSearches unfinished searches are kept;
//     the least recently used goes first. Only regular files and
//     directories (also through symbolic links) are listed, each under its
//     DOS name; FIFOs, sockets and devices are neither listed nor opened
//     (DOS error 5, at once).
//
// New files (file_placement.h): CreateUnnamedFile makes an O_TMPFILE file, or
// where the file system cannot, one under a temporary name that it locks;
// PlaceFile links or renames it into place without replacing (or exchanges
// it with the one file it may replace); RenameFile never replaces either.
// CopyFileContents copies inside the kernel (copy_file_range) where it can.
// DOSHOST_WITHOUT in the environment turns these fast paths off for tests.
//
// Reads of a regular file opened for reading are served from a read-ahead
// of 64 KiB per handle, so that a program reading 512 bytes at a time makes
// one quick system call for each (the file's size) instead of a read: a file
// cut while it is read ends where it was cut, one that grows is read on to
// its new end. What was read ahead is given back (the handle's position put
// where the program is) before a seek, a position asked for, a duplication
// (after which the handle reads ahead no more, its position being shared)
// and before a program is started, which inherits the handle. Bytes written
// over in place within the 64 KiB already read may be served as they were,
// as a DOS program's own buffer serves them.
//
// Host errors become DOS errors in one place, MapHostError (host_errors.h,
// where the table is).
// A write that the disk cuts short (ENOSPC, EDQUOT, or a short count) is
// reported as the number of bytes written, not as an error. ExtendedError
// reports the DOS error of the last failure, or 13h plus the code of a
// critical error, as DOS does; sharing and lock violations cannot happen.
//
// Execute runs the program with this object's environment, the open
// handles and this object's working directory, and waits for it. One of the
// suite's own programs (program_arguments.h) gets argv = {its host path, the
// tail text} (no second argument for an empty tail text), any other program
// its host path and the tail's words as the Windows C runtime splits a
// command line (SplitProgramArguments). A program named by a host path
// that names a regular file as it is spelled is run as it is, without
// looking for another spelling first. When
// "\COMMAND.COM" or "C:\COMMAND.COM" (any case) resolves to nothing, the
// suite's own interpreter "cmdinterp" in SuiteProgramDirectory() (or the
// directory that the options name) runs in its place. The suite's
// interpreter also gets the names this object resolved last, in a sealed
// memory file on kHandedNamesDescriptor in it alone (handed_names.h), which
// its own host reads and closes as it starts; every other child finds that
// descriptor closed. The child is started by vfork with every signal
// blocked until it runs its program, so that nothing of this process's
// runs in it meanwhile. ExecuteInPlace gives the program the same start in
// this process itself (execve); where it cannot start, the process's own
// working directory and descriptor kHandedNamesDescriptor are put back as
// they were. It is refused (DOS error 1) while a file from
// CreateUnnamedFile awaits its name or one from CreateScratchFile its
// deletion.
//
// Names resolved of late: a DOS name that took more than one look-up (a
// hashed one, or one whose host spelling is not in upper case) is recorded
// with its host name, and a later path takes the record while its file is
// there and the name is its own (its upper-case spelling, or one of its
// hashed choices); so a sweep does not try each spelling of a name again
// for every call. The upper-case spelling is still looked for first. A
// name that another process gives a twin in case meanwhile goes on naming
// the file recorded; one this object makes in a directory drops the
// records of that directory.
//
// A child's return code is its exit status, or 128 plus the signal that
// ended it. TakeBreak counts SIGINT from its first call on (before it, SIGINT
// ends the program as usual). ChangeDirectory changes this object's working
// directory only. Programs are looked for in the suite's directory first
// (ProgramSearchOrder).
//
// The interrupt vectors, break checking, program memory, video mode, cursor
// and transfer area are kept as KeptServices keeps them.
// MaxFullNameLength is the host's PATH_MAX - 1 (with a working directory
// reached through its descriptor: the length of its DOS path more), and
// MaxSearchPatternLength one more (so that a longer pattern is refused, not
// cut); MaxCommandLength is what one argument of a new program may hold less
// "/C " (131,068 with 4 KiB pages); MaxNameLength is NAME_MAX; "/" separates a
// path's parts as well as "\" and ":".
//
// A file is never created, opened for writing or truncated through a
// symbolic link: CreateFile, CreateNewFile and OpenFile for writing give
// DOS error 5 for a link, as for a read-only file.
#ifndef PLATFORM_POSIX_POSIX_HOST_H_
#define PLATFORM_POSIX_POSIX_HOST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"
#include "platform/kept_services.h"
#include "platform/search_snapshots.h"

namespace platform::posix {

// The directory that holds the running executable (from /proc/self/exe),
// without a trailing "/"; "" when it cannot be found. The suite's programs
// (the command interpreter "cmdinterp", the lister) are looked up there.
std::string SuiteProgramDirectory();

// The directory that holds the suite's helpers, which are no commands of
// their own (the lister): "<executable's directory>/../libexec/
// dos_batch_tools" when it exists, as an installation has it, else the
// executable's own directory, as in the build tree. "" when neither can be
// found.
std::string SuiteHelperDirectory();

// The descriptor on which the suite's interpreter gets the names of late
// from the program that starts it.
inline constexpr int kHandedNamesDescriptor = 100;

// How the host finds the host name that a DOS path component stands for
// (directory_index.h).
struct NameLookupSettings {
  // Bounds the hash of hashed names (host_names.h); 0 for the full range.
  // Tests narrow it.
  std::uint32_t hash_range = 0;
  // Always answer from the directory's index, never by trying spellings,
  // for tests of the index.
  bool read_directories = false;
  // The seconds of the real-time clock; the system's when empty.
  std::function<std::int64_t()> clock_seconds;
};

class PosixHost : public KeptServices {
 public:
  struct Options {
    // The command tail text without its CR (CommandTailBytes appends it).
    std::string command_tail;
    // The environment strings ("NAME=value"), in order.
    std::vector<std::string> environment;
    // An absolute host path; empty means the process's working directory.
    std::string working_directory;
    // Where the suite's interpreter "cmdinterp" is; empty means
    // SuiteProgramDirectory().
    std::string program_directory = {};
    // How names are looked up; tests narrow the hash, force the index and
    // drive the clock.
    NameLookupSettings names = {};
    // A descriptor to take the names of late from, as a parent hands them
    // over (FromMain gives kHandedNamesDescriptor where it is open); taken
    // and closed. -1: none.
    int handed_names = -1;
  };

  static constexpr std::size_t kMaxSearches = SearchSnapshots::kMaxSearches;

  explicit PosixHost(Options options);
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  // The program's own view: the tail is argv[1..] joined by single blanks,
  // the environment is the process's, the working directory the process's.
  // With `quote_grouped`, each of several arguments that holds a blank and
  // no quote is put between double quotes (ToolHostFromMain).
  static std::unique_ptr<PosixHost> FromMain(int argc, char** argv,
                                             bool quote_grouped = false);

  // A program that this executable carries in itself: where ExecuteInPlace
  // is to start the file at `host_path` (that file, by whatever name it is
  // reached), `routine` runs in this process instead, on a host of its own
  // that starts as FromMain (without quote grouping) would start in the
  // program, with the program's tail, environment, working directory and
  // handles; the process then ends with the routine's exit code. It starts
  // as execve would start it: the handlers this host set are back at their
  // defaults, the descriptors that close on exec are closed, and the
  // program directory is the file's own. The file is looked at only when a
  // program is to take this one's place, so that a start that puts none
  // there pays nothing for it.
  using CarriedRoutine = int (*)(DosServices&);
  void CarryProgram(const std::string& host_path, CarriedRoutine routine);

  // The host working directory that relative DOS paths mean.
  const std::string& HostWorkingDirectory() const;
  // The host path that a DOS path names, when its last component exists.
  DosResult<std::string> HostPathOf(const std::string& dos_path);

  // DosServices, but for the services that only keep values
  // (KeptServices).
#define DOS_SERVICE DOS_SERVICE_OVERRIDE
#define KEPT_SERVICE DOS_SERVICE_SKIP
#include "platform/dos_services.def"

 private:
  // Everything the services keep between calls (host_state.h).
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_POSIX_HOST_H_
