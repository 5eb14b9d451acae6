// The DOS services that the tool frame, the command interpreter and the ZIP
// lister are written against, and nothing else.
//
// One object is one running program's view of the machine: its handles, its
// transfer area, its command tail and environment. The implementations: the
// POSIX host (posix/posix_host.h) and the Windows host (windows/
// windows_host.h), which are what users run, and the simulated DOS machine
// (simulated/simulated_dos.h), which tests use to reach every failure. All
// are held to one conformance suite (tests/platform). The services are
// declared once, in dos_services.def, with their contracts; this header
// makes the interface, the Service enumeration and its name table from it.
// The services that only keep values are implemented once for all of them
// (kept_services.h).
//
// Every call reports how it went in a DosStatus: success, a DOS error code
// (the value DOS returns in AX with the carry flag set), or a critical error
// (what DOS would have handed to the interrupt 24h handler). The caller maps
// those to its own errors; nothing here throws.
//
// Paths are byte strings in DOS form: an optional drive ("C:"), components
// separated by "\" or "/". Relative paths mean the current directory of the
// drive. Names are not upper-cased here; resolution on the host is
// case-insensitive. Every implementation walks paths with dos_path.h's
// WalkDosPath and looks up only what the walk leaves: a path ending in a
// separator below the root, one with two separators in a row, an empty one
// and one whose ".." climbs above the root name nothing (DOS error 3), ".."
// undoes the component before it by the letters, and a component's
// trailing blanks and a dot with nothing after it are the padding of its
// name ("ETC." names ETC).
#ifndef PLATFORM_DOS_SERVICES_H_
#define PLATFORM_DOS_SERVICES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
inline constexpr std::uint16_t kInvalidData = 13;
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
// A program's own handler for interrupt n, as it asks for it: this segment
// and n as the offset. An implementation that runs real interrupts puts its
// own handler for n into the vector instead; the others keep the value.
inline constexpr InterruptVector kProgramHandlerSegment = 0xF7A00000;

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

// The system's date (21h 2Ah / 2Bh): weekday 0 is Sunday.
struct SystemDate {
  std::uint16_t year = 1980;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t weekday = 2;
  bool operator==(const SystemDate&) const = default;
};

// The system's time of day (21h 2Ch / 2Dh).
struct SystemTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t hundredths = 0;
  bool operator==(const SystemTime&) const = default;
};

// Whether 21h 2Bh and 2Dh take the value: a day of the calendar from 1980 to
// 2099, a time of day before 24:00:00.00.
bool IsDosDate(const SystemDate& date);
bool IsDosTime(const SystemTime& time);

// How much a disk holds and how much of it is free (21h 36h).
struct DiskSpace {
  std::uint64_t free_bytes = 0;
  std::uint64_t total_bytes = 0;
  bool operator==(const DiskSpace&) const = default;
};

// A disk's volume label (the root's entry with attribute 08h; empty when
// it has none) and serial number (21h 6900h; none before DOS 4 or where the
// volume has none).
struct VolumeInfo {
  std::string label;
  std::optional<std::uint32_t> serial;
  bool operator==(const VolumeInfo&) const = default;
};

// Where a command word without a path is looked for first. DOS: the
// current directory, then PATH. A host where any directory may hold files
// of anyone's: the suite's own directory first for the names of the
// suite's programs, so that a file elsewhere can never stand in for one of
// them; then, for every other name, DOS's order and the host's own
// programs last.
enum class ProgramSearch { kCurrentDirectoryFirst, kSuiteDirectoryFirst };

// How an interpreter reads the commands the suite builds for it and what
// its COPY does.
enum class InterpreterKind {
  // The suite's own: DOS names as words; a COPY that never replaces a file
  // and shows nothing under the target's name until the copy is whole.
  kSuite,
  // DOS's own: DOS names as words; a COPY that replaces its target and,
  // stopped midway, leaves a partial file under the target's name.
  kDos,
  // Windows' cmd.exe, and any other interpreter on Windows: a name in
  // double quotes is one word, though "%", "!" and '"' keep their meaning
  // inside them; a COPY that replaces and leaves partial files.
  kCmdExe,
};

// Every service of the interface, in the order of its list, so that a test
// can name one (a fault, a call log) and a misspelt name does not compile.
enum class Service : std::uint8_t {
#define DOS_SERVICE(name, can_fail, Result, parameters, arguments) k##name,
#include "platform/dos_services.def"
};

struct ServiceInfo {
  std::string_view name;  // the interface method's name
  // The service reports a DosStatus, so a fault can fail it.
  bool can_fail = false;
};

inline constexpr std::array kServices = {
#define DOS_SERVICE(name, can_fail, Result, parameters, arguments) \
  ServiceInfo{#name, can_fail},
#include "platform/dos_services.def"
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

// Whether a result carries a DosStatus, as a service that can fail reports.
template <class Result>
inline constexpr bool kReportsStatus = false;
template <>
inline constexpr bool kReportsStatus<DosStatus> = true;
template <class T>
inline constexpr bool kReportsStatus<DosResult<T>> = true;

class DosServices {
 public:
  using ProgramSearch = platform::ProgramSearch;
  using InterpreterKind = platform::InterpreterKind;

  virtual ~DosServices() = default;

  // The services of dos_services.def, with their contracts there.
#define DOS_SERVICE(name, can_fail, Result, parameters, arguments) \
  virtual Result name parameters = 0;
#include "platform/dos_services.def"
};

// What an implementation's class declares, one line for all its services:
//   #define DOS_SERVICE DOS_SERVICE_OVERRIDE
//   #define KEPT_SERVICE DOS_SERVICE_SKIP  // where KeptServices keeps those
//   #include "platform/dos_services.def"
#define DOS_SERVICE_OVERRIDE(name, can_fail, Result, parameters, arguments) \
  Result name parameters override;
#define DOS_SERVICE_SKIP(name, can_fail, Result, parameters, arguments)

// The list's check: a service can fail exactly when it reports a status,
// so that a fault plan can fail every service it may and no other.
#define DOS_SERVICE(name, can_fail, Result, parameters, arguments) \
  static_assert(can_fail == kReportsStatus<Result>,               \
                #name " can fail exactly when it reports a DosStatus");
#include "platform/dos_services.def"

}  // namespace platform

#endif  // PLATFORM_DOS_SERVICES_H_
