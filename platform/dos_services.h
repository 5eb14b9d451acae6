// The DOS services that the tool frame, the command interpreter and the ZIP
// lister are written against, and nothing else.
//
// One object is one running program's view of the machine: its handles, its
// transfer area, its command tail and environment. Two implementations exist:
// the POSIX host (posix_host.h), which is what users run, and the simulated
// DOS machine (simulated/simulated_dos.h), which tests use to reach every
// failure. Both are held to one conformance suite (tests/platform).
//
// Every call reports how it went in a DosStatus: success, a DOS error code
// (the value DOS returns in AX with the carry flag set), or a critical error
// (what DOS would have handed to the interrupt 24h handler). The caller maps
// those to its own errors; nothing here throws.
//
// Paths are byte strings in DOS form: an optional drive ("C:"), components
// separated by "\" or "/". Relative paths mean the current directory of the
// drive. Names are not upper-cased here; resolution on the host is
// case-insensitive. Every implementation takes paths apart with dos_path.h:
// a path ending in a separator below the root, one with two separators in a
// row and an empty one name nothing (DOS error 3), and ".." undoes the
// component before it by the letters.
#ifndef PLATFORM_DOS_SERVICES_H_
#define PLATFORM_DOS_SERVICES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using DosHandle = std::uint16_t;
inline constexpr DosHandle kStandardInput = 0;
inline constexpr DosHandle kStandardOutput = 1;
inline constexpr DosHandle kStandardError = 2;
// A program's handle table: handles 0 to 19.
inline constexpr DosHandle kHandleTableSize = 20;

// DOS error codes, as function calls return them.
namespace dos_error {
inline constexpr std::uint16_t kInvalidFunction = 1;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kArenaTrashed = 7;
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kInvalidBlock = 9;
inline constexpr std::uint16_t kBadEnvironment = 10;
inline constexpr std::uint16_t kBadFormat = 11;
inline constexpr std::uint16_t kInvalidAccess = 12;
inline constexpr std::uint16_t kInvalidDrive = 15;
inline constexpr std::uint16_t kCurrentDirectory = 16;
inline constexpr std::uint16_t kNotSameDevice = 17;
inline constexpr std::uint16_t kNoMoreFiles = 18;
inline constexpr std::uint16_t kSharingViolation = 0x20;
inline constexpr std::uint16_t kLockViolation = 0x21;
inline constexpr std::uint16_t kWriteFault = 0x1D;
inline constexpr std::uint16_t kReadFault = 0x1E;
inline constexpr std::uint16_t kDiskFull = 0x27;
inline constexpr std::uint16_t kFileExists = 0x50;
inline constexpr std::uint16_t kCannotMake = 0x52;
}  // namespace dos_error

// Critical error codes, as DOS hands them to interrupt 24h (low byte of DI).
namespace critical_error {
inline constexpr std::uint8_t kWriteProtected = 0x00;
inline constexpr std::uint8_t kUnknownUnit = 0x01;
inline constexpr std::uint8_t kNotReady = 0x02;
inline constexpr std::uint8_t kUnknownCommand = 0x03;
inline constexpr std::uint8_t kDataError = 0x04;
inline constexpr std::uint8_t kBadRequest = 0x05;
inline constexpr std::uint8_t kSeekError = 0x06;
inline constexpr std::uint8_t kUnknownMedia = 0x07;
inline constexpr std::uint8_t kSectorNotFound = 0x08;
inline constexpr std::uint8_t kOutOfPaper = 0x09;
inline constexpr std::uint8_t kWriteFault = 0x0A;
inline constexpr std::uint8_t kReadFault = 0x0B;
inline constexpr std::uint8_t kGeneralFailure = 0x0C;
}  // namespace critical_error

struct CriticalError {
  std::uint8_t code = 0;
  bool disk = true;  // false: the failing device is a character device
  bool operator==(const CriticalError&) const = default;
};

class DosStatus {
 public:
  static DosStatus Ok() { return DosStatus(); }
  static DosStatus Error(std::uint16_t code) {
    DosStatus s;
    s.error_ = code;
    return s;
  }
  static DosStatus Critical(CriticalError e) {
    DosStatus s;
    s.critical_ = e;
    return s;
  }

  bool ok() const { return error_ == 0 && !critical_; }
  // The DOS error code; 0 when the call succeeded or failed critically.
  std::uint16_t error() const { return error_; }
  const std::optional<CriticalError>& critical() const { return critical_; }

  bool operator==(const DosStatus&) const = default;

 private:
  std::uint16_t error_ = 0;
  std::optional<CriticalError> critical_;
};

// The DOS extended error (59h) that goes with a failure: its DOS error, or
// 13h plus the code of a critical error; 0 for success.
inline std::uint16_t ExtendedErrorOf(const DosStatus& status) {
  if (status.error() != 0) return status.error();
  if (status.critical()) {
    return static_cast<std::uint16_t>(0x13 + status.critical()->code);
  }
  return 0;
}

template <class T>
struct DosResult {
  DosStatus status;
  T value{};
  bool ok() const { return status.ok(); }
};

struct DosVersion {
  std::uint8_t major = 5;
  std::uint8_t minor = 0;
};

// File attribute bits.
namespace attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attribute

// Device information word bits (IOCTL 4400h).
namespace device_info {
inline constexpr std::uint16_t kConsoleInput = 0x0001;
inline constexpr std::uint16_t kConsoleOutput = 0x0002;
inline constexpr std::uint16_t kNullDevice = 0x0004;
inline constexpr std::uint16_t kClockDevice = 0x0008;
inline constexpr std::uint16_t kRawMode = 0x0020;
inline constexpr std::uint16_t kEndOfInput = 0x0040;   // character devices
inline constexpr std::uint16_t kNotWritten = 0x0040;   // files
inline constexpr std::uint16_t kCharacterDevice = 0x0080;
inline constexpr std::uint16_t kDriveMask = 0x003F;    // files: drive, 0 = A
}  // namespace device_info

enum class OpenAccess : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekOrigin : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

// The DOS find record that find first writes into the transfer area and find
// next continues from. Field order and sizes are those of DOS's record.
struct FindRecord {
  std::array<std::uint8_t, 21> reserved{};  // the platform's search state
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;  // DOS packed time
  std::uint16_t date = 0;  // DOS packed date
  std::uint32_t size = 0;
  std::array<char, 13> name{};  // 8.3 name, NUL-terminated
};

struct FileDateTime {
  std::uint16_t date = 0;  // DOS packed date
  std::uint16_t time = 0;  // DOS packed time
  bool operator==(const FileDateTime&) const = default;
};

// What identifies a file on its volume, whatever name reaches it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t node = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A saved interrupt vector: segment in the high word, offset in the low one.
using InterruptVector = std::uint32_t;

struct CursorPosition {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  bool operator==(const CursorPosition&) const = default;
};

struct CursorShape {
  std::uint8_t start_line = 6;
  std::uint8_t end_line = 7;
  bool operator==(const CursorShape&) const = default;
};

// Every service of the interface, in its order, so that a test can name one
// (a fault, a call log) and a misspelt name does not compile.
enum class Service : std::uint8_t {
  kVersion,
  kCommandTailBytes,
  kEnvironmentStrings,
  kBreakChecking,
  kSetBreakChecking,
  kGetInterruptVector,
  kSetInterruptVector,
  kResizeProgramMemory,
  kProgramMemory,
  kDirectConsoleOutput,
  kWaitForKey,
  kResetDisks,
  kExtendedError,
  kVideoMode,
  kGetCursorPosition,
  kGetCursorShape,
  kSetCursorPosition,
  kSetCursorShape,
  kDeviceInformation,
  kSetDeviceInformation,
  kInputReady,
  kCurrentDrive,
  kCurrentDirectory,
  kOpenFile,
  kCreateFile,
  kCreateNewFile,
  kCloseFile,
  kReadFile,
  kWriteFile,
  kSeekFile,
  kCommitFile,
  kGetFileDateTime,
  kSetFileDateTime,
  kGetFileIdentity,
  kDuplicateHandle,
  kForceDuplicateHandle,
  kDeleteFile,
  kRenameFile,
  kCreateUnnamedFile,
  kPlaceFile,
  kCopyFileContents,
  kLongFileName,
  kKeptNamePath,
  kGetFileAttributes,
  kSetFileAttributes,
  kTransferArea,
  kSetTransferArea,
  kFindFirst,
  kFindNext,
  kExecute,
  kChildReturnCode,
  kSetEnvironmentStrings,
  kTakeBreak,
  kMakeDirectory,
  kRemoveDirectory,
  kChangeDirectory,
  kProgramSearchOrder,
  kMaxFullNameLength,
  kMaxCommandLength,
  kPathSeparators,
  kMaxNameLength,
  kMaxSearchPatternLength,
};

struct ServiceInfo {
  std::string_view name;  // the interface method's name
  // The service reports a DosStatus, so a fault can fail it.
  bool can_fail = false;
};

inline constexpr std::array kServices = {
    ServiceInfo{"Version", false},
    ServiceInfo{"CommandTailBytes", false},
    ServiceInfo{"EnvironmentStrings", false},
    ServiceInfo{"BreakChecking", false},
    ServiceInfo{"SetBreakChecking", false},
    ServiceInfo{"GetInterruptVector", false},
    ServiceInfo{"SetInterruptVector", false},
    ServiceInfo{"ResizeProgramMemory", true},
    ServiceInfo{"ProgramMemory", false},
    ServiceInfo{"DirectConsoleOutput", true},
    ServiceInfo{"WaitForKey", false},
    ServiceInfo{"ResetDisks", true},
    ServiceInfo{"ExtendedError", false},
    ServiceInfo{"VideoMode", false},
    ServiceInfo{"GetCursorPosition", false},
    ServiceInfo{"GetCursorShape", false},
    ServiceInfo{"SetCursorPosition", false},
    ServiceInfo{"SetCursorShape", false},
    ServiceInfo{"DeviceInformation", true},
    ServiceInfo{"SetDeviceInformation", true},
    ServiceInfo{"InputReady", true},
    ServiceInfo{"CurrentDrive", false},
    ServiceInfo{"CurrentDirectory", true},
    ServiceInfo{"OpenFile", true},
    ServiceInfo{"CreateFile", true},
    ServiceInfo{"CreateNewFile", true},
    ServiceInfo{"CloseFile", true},
    ServiceInfo{"ReadFile", true},
    ServiceInfo{"WriteFile", true},
    ServiceInfo{"SeekFile", true},
    ServiceInfo{"CommitFile", true},
    ServiceInfo{"GetFileDateTime", true},
    ServiceInfo{"SetFileDateTime", true},
    ServiceInfo{"GetFileIdentity", true},
    ServiceInfo{"DuplicateHandle", true},
    ServiceInfo{"ForceDuplicateHandle", true},
    ServiceInfo{"DeleteFile", true},
    ServiceInfo{"RenameFile", true},
    ServiceInfo{"CreateUnnamedFile", true},
    ServiceInfo{"PlaceFile", true},
    ServiceInfo{"CopyFileContents", true},
    ServiceInfo{"LongFileName", true},
    ServiceInfo{"KeptNamePath", true},
    ServiceInfo{"GetFileAttributes", true},
    ServiceInfo{"SetFileAttributes", true},
    ServiceInfo{"TransferArea", false},
    ServiceInfo{"SetTransferArea", false},
    ServiceInfo{"FindFirst", true},
    ServiceInfo{"FindNext", true},
    ServiceInfo{"Execute", true},
    ServiceInfo{"ChildReturnCode", false},
    ServiceInfo{"SetEnvironmentStrings", false},
    ServiceInfo{"TakeBreak", false},
    ServiceInfo{"MakeDirectory", true},
    ServiceInfo{"RemoveDirectory", true},
    ServiceInfo{"ChangeDirectory", true},
    ServiceInfo{"ProgramSearchOrder", false},
    ServiceInfo{"MaxFullNameLength", false},
    ServiceInfo{"MaxCommandLength", false},
    ServiceInfo{"PathSeparators", false},
    ServiceInfo{"MaxNameLength", false},
    ServiceInfo{"MaxSearchPatternLength", false},
};

constexpr const ServiceInfo& Describe(Service service) {
  return kServices[static_cast<std::size_t>(service)];
}
constexpr std::string_view ServiceName(Service service) {
  return Describe(service).name;
}
constexpr bool CanFail(Service service) { return Describe(service).can_fail; }
// The service of that interface method's name, if there is one.
constexpr std::optional<Service> ServiceNamed(std::string_view name) {
  for (std::size_t i = 0; i < kServices.size(); ++i) {
    if (kServices[i].name == name) return static_cast<Service>(i);
  }
  return std::nullopt;
}
static_assert(kServices.size() ==
              static_cast<std::size_t>(Service::kMaxSearchPatternLength) + 1);
static_assert(ServiceName(Service::kMaxSearchPatternLength) ==
              "MaxSearchPatternLength");

class DosServices {
 public:
  virtual ~DosServices() = default;

  // --- The program and the machine -------------------------------------

  // 30h.
  virtual DosVersion Version() = 0;
  // The command tail of the program segment prefix (offset 81h): the bytes
  // after the program name, ended by CR. At most 127 bytes on DOS.
  virtual std::string CommandTailBytes() = 0;
  // The strings of the environment block, in order, without their NULs.
  virtual std::vector<std::string> EnvironmentStrings() = 0;
  // 33h 00h / 01h: extended Ctrl-Break checking.
  virtual bool BreakChecking() = 0;
  virtual void SetBreakChecking(bool on) = 0;
  // 35h / 25h.
  virtual InterruptVector GetInterruptVector(std::uint8_t number) = 0;
  virtual void SetInterruptVector(std::uint8_t number,
                                  InterruptVector vector) = 0;
  // 4Ah: resize the program's memory block to `paragraphs`. On failure with
  // DOS error 8 `value` is the largest size DOS could give. Success reports
  // the new size.
  virtual DosResult<std::uint16_t> ResizeProgramMemory(
      std::uint16_t paragraphs) = 0;
  // The size of the program's memory block in paragraphs, as DOS gave it.
  virtual std::uint16_t ProgramMemory() = 0;

  // 06h: one byte to standard output, following its redirection.
  virtual DosStatus DirectConsoleOutput(std::uint8_t byte) = 0;
  // 0Ch with 07h: discard the keys typed ahead, then wait for one key
  // without echoing it.
  virtual void WaitForKey() = 0;
  // 0Dh.
  virtual DosStatus ResetDisks() = 0;
  // 59h: the extended error code of the last failed call (DOS 3 and later;
  // 0 when there is none).
  virtual std::uint16_t ExtendedError() = 0;

  // BIOS video, interrupt 10h: 0Fh, 03h, 02h, 01h.
  virtual std::uint8_t VideoMode() = 0;
  virtual CursorPosition GetCursorPosition() = 0;
  virtual CursorShape GetCursorShape() = 0;
  virtual void SetCursorPosition(CursorPosition position) = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;

  // --- Devices -----------------------------------------------------------

  // 4400h / 4401h / 4406h.
  virtual DosResult<std::uint16_t> DeviceInformation(DosHandle handle) = 0;
  virtual DosStatus SetDeviceInformation(DosHandle handle,
                                         std::uint16_t info) = 0;
  // True when input is ready (a file: not at its end).
  virtual DosResult<bool> InputReady(DosHandle handle) = 0;

  // --- Drives and directories --------------------------------------------

  // 19h: 0 = A, 2 = C.
  virtual std::uint8_t CurrentDrive() = 0;
  // 47h for drive 0 = A, 2 = C: the current directory without drive and
  // without leading "\" ("" for the root, "DIR\SUB" below it). DOS error 15
  // for a drive that does not exist.
  virtual DosResult<std::string> CurrentDirectory(std::uint8_t drive) = 0;

  // --- Files ---------------------------------------------------------------

  // 3Dh, compatibility sharing mode.
  virtual DosResult<DosHandle> OpenFile(const std::string& path,
                                        OpenAccess access) = 0;
  // 3Ch: create or truncate, opened for reading and writing.
  virtual DosResult<DosHandle> CreateFile(const std::string& path,
                                          std::uint8_t attributes) = 0;
  // 5Bh: create a file that does not exist yet, opened for reading and
  // writing. A name that exists, whatever it names, gives DOS error 50h
  // (kFileExists) and is left alone. DOS before 3.0 has no such call and
  // gives DOS error 1.
  virtual DosResult<DosHandle> CreateNewFile(const std::string& path,
                                             std::uint8_t attributes) = 0;
  // 3Eh.
  virtual DosStatus CloseFile(DosHandle handle) = 0;
  // 3Fh: `value` is the number of bytes read, 0 at the end of the data.
  virtual DosResult<std::size_t> ReadFile(DosHandle handle,
                                          std::span<std::uint8_t> buffer) = 0;
  // 40h: `value` is the number of bytes written; fewer than asked means the
  // disk is full. An empty span cuts the file at its current position.
  virtual DosResult<std::size_t> WriteFile(
      DosHandle handle, std::span<const std::uint8_t> data) = 0;
  // 42h: `value` is the new position from the start of the file.
  virtual DosResult<std::uint64_t> SeekFile(DosHandle handle,
                                            SeekOrigin origin,
                                            std::int64_t offset) = 0;
  // 68h: the file's data and directory entry reach the disk.
  virtual DosStatus CommitFile(DosHandle handle) = 0;
  // 5700h / 5701h.
  virtual DosResult<FileDateTime> GetFileDateTime(DosHandle handle) = 0;
  virtual DosStatus SetFileDateTime(DosHandle handle, FileDateTime stamp) = 0;
  // Which file a handle is open on, so that two names of one file can be
  // told apart from two files.
  virtual DosResult<FileIdentity> GetFileIdentity(DosHandle handle) = 0;
  // 45h / 46h.
  virtual DosResult<DosHandle> DuplicateHandle(DosHandle handle) = 0;
  virtual DosStatus ForceDuplicateHandle(DosHandle handle,
                                         DosHandle target) = 0;
  // 41h. A read-only file gives DOS error 5.
  virtual DosStatus DeleteFile(const std::string& path) = 0;
  // 56h, within one drive. The new name must not exist. The change of the
  // directory reaches the disk before the call returns.
  virtual DosStatus RenameFile(const std::string& from,
                               const std::string& to) = 0;
  // A new file in the directory that no name shows (no search lists it, no
  // path reaches it), open for reading and writing, until PlaceFile names
  // it. Closing it unnamed, or the end of the process however it comes,
  // leaves nothing behind. `directory` ends in a separator or a drive colon
  // or is empty for the current directory, as a path's directory part.
  virtual DosResult<DosHandle> CreateUnnamedFile(
      const std::string& directory) = 0;
  // Gives the file that CreateUnnamedFile opened on `handle` the name
  // `path`, in the directory it was made in; the handle stays open on it.
  // An existing file of that name is never replaced (DOS error 50h), except
  // when `replacing` is that file's identity: then that same file, and no
  // other that took its name meanwhile, is replaced, and the name holds the
  // old file or the new one at every moment. The change of the directory
  // reaches the disk before the call returns.
  virtual DosStatus PlaceFile(DosHandle handle, const std::string& path,
                              std::optional<FileIdentity> replacing) = 0;
  // Copies the whole of the file open on `from` onto the file open on `to`,
  // which is left exactly as long; then gives `to` what the platform keeps
  // of `from`: its date and DOS attributes, and on a host that has them its
  // permission bits, its owner and group where the process may set them,
  // and its times to the nanosecond. The copy is never open to more users
  // than its source, also while it is written. A full disk gives DOS error
  // 27h, a failed read 1Eh, a failed write 1Dh; a critical error as the
  // reads and writes would give it. Positions afterwards are unspecified.
  virtual DosStatus CopyFileContents(DosHandle from, DosHandle to) = 0;
  // 7160h: the long name of the last component of an existing path: the
  // host's own name where the platform has long names (a hashed name such as
  // P~AO7AJ2.ZIP then gives photos-2019.zip), else its 8.3 name.
  virtual DosResult<std::string> LongFileName(const std::string& path) = 0;
  // The path in `directory` under which a copy of the existing file
  // `source` keeps the source's own name, for every file service to take.
  // Where host names may hold bytes that a DOS path cannot carry in one
  // component (a "\" for one), the platform writes the name so that it stays
  // one component and names exactly the host file of that spelling, never a
  // device or another directory. Here: the directory and the LongFileName.
  virtual DosResult<std::string> KeptNamePath(const std::string& source,
                                              const std::string& directory) {
    DosResult<std::string> name = LongFileName(source);
    if (!name.ok()) return name;
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/' &&
        path.back() != ':') {
      path += '\\';
    }
    return {DosStatus::Ok(), path + name.value};
  }
  // 4300h / 4301h. The root directory of a drive reports kDirectory.
  virtual DosResult<std::uint8_t> GetFileAttributes(
      const std::string& path) = 0;
  virtual DosStatus SetFileAttributes(const std::string& path,
                                      std::uint8_t attributes) = 0;

  // --- Directory searches --------------------------------------------------

  // 2Fh / 1Ah. The transfer area is owned by the caller and must outlive its
  // use; a new program starts with one of the platform's own.
  virtual FindRecord* TransferArea() = 0;
  virtual void SetTransferArea(FindRecord* area) = 0;
  // 4Eh: the first entry matching the pattern (DOS wildcards in the last
  // component) and the attribute mask, written into the transfer area. No
  // match gives DOS error 18, a missing directory DOS error 3.
  virtual DosStatus FindFirst(const std::string& pattern,
                              std::uint8_t attribute_mask) = 0;
  // 4Fh: continues the search whose state the transfer area holds. A search
  // reports each entry that the directory held when it began and that is
  // still there, once; never one made after it began.
  virtual DosStatus FindNext() = 0;

  // --- Programs ------------------------------------------------------------

  // 4B00h: load and run `program` with `tail` in the DOS command-tail layout
  // (count byte, text, CR) and a copy of this program's environment; the
  // child inherits the open handles. Returns when the child has ended.
  virtual DosStatus Execute(const std::string& program,
                            const std::string& tail) = 0;
  // 4Dh: the return code of the last child that Execute ran (0 before any).
  virtual std::uint8_t ChildReturnCode() = 0;
  // The program's own environment block rewritten, as DOS's interpreter
  // rewrites its own: EnvironmentStrings and every later child see it.
  virtual void SetEnvironmentStrings(std::vector<std::string> strings) = 0;
  // Whether Ctrl-C or Ctrl-Break was pressed since the last call (what a
  // program's own interrupt 23h handler would have noted). Asking the first
  // time makes the program notice breaks from then on instead of ending.
  virtual bool TakeBreak() = 0;

  // --- Directories ---------------------------------------------------------

  // 39h, 3Ah, 3Bh. MakeDirectory over an existing name and RemoveDirectory
  // of a directory that is not empty give DOS error 5; removing a current
  // directory gives DOS error 16.
  virtual DosStatus MakeDirectory(const std::string& path) = 0;
  virtual DosStatus RemoveDirectory(const std::string& path) = 0;
  virtual DosStatus ChangeDirectory(const std::string& path) = 0;

  // --- Platform properties -------------------------------------------------

  // Where a command word without a path is looked for first. DOS: the
  // current directory, then PATH. A host where any directory may hold files
  // of anyone's: the suite's own directory first for the names of the
  // suite's programs, so that a file elsewhere can never stand in for one of
  // them; then, for every other name, DOS's order and the host's own
  // programs last.
  enum class ProgramSearch { kCurrentDirectoryFirst, kSuiteDirectoryFirst };
  virtual ProgramSearch ProgramSearchOrder() = 0;

  // The longest normalized full file name (129 on DOS).
  virtual std::size_t MaxFullNameLength() = 0;
  // The longest command that can follow "/C " in a command tail (124 on DOS).
  virtual std::size_t MaxCommandLength() = 0;
  // The characters that separate a path's parts: "\\:" on DOS; a host
  // whose own separator differs adds it.
  virtual std::string_view PathSeparators() = 0;
  // The longest name of one part of a path (12 on DOS: eight, a dot and
  // three).
  virtual std::size_t MaxNameLength() = 0;
  // The longest pattern that find first takes (79 on DOS, whose buffer for it
  // holds 80 bytes with the NUL).
  virtual std::size_t MaxSearchPatternLength() = 0;
};

}  // namespace platform

#endif  // PLATFORM_DOS_SERVICES_H_
