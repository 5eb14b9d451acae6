// Run-time errors and the frame's faults, and how they leave the operation
// that raised them (platform/non_local_exit.h: an exception where the build
// has them, else a jump straight to the runner).
//
// A frame operation that cannot do its work raises a numbered RuntimeError;
// it never returns a failure code. The program runner (program.h) catches it
// and either runs the program's error trap or gives the fatal report. Each
// error carries the place in the program's code that called the failing
// operation: the fatal report shows it as the module and the address.
#ifndef FRAME_RUN_TIME_ERROR_H_
#define FRAME_RUN_TIME_ERROR_H_

#include <cstdint>
#include <exception>
#include <source_location>
#include <string_view>

namespace frame {

// Error numbers that the frame raises.
namespace error {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kStringFormulaTooComplex = 16;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error

// The message of error `number` (1 to 255) or "Unprintable error".
std::string_view ErrorMessage(int number);

// What leaves a frame operation for the program runner: a numbered
// run-time error, one of the frame's own faults, or the program's orderly
// end. The runner takes each as a Departure; code outside it may catch the
// derived classes.
class Departure : public std::exception {
 public:
  enum class Kind : std::uint8_t { kError, kFault, kEnd };
  Departure() = default;
  Kind kind() const { return kind_; }
  // The error's number, or the fault's value; 0 for the end.
  int code() const { return code_; }
  const std::source_location& where() const { return where_; }
  const char* what() const noexcept override;

 protected:
  Departure(Kind kind, int code, std::source_location where)
      : kind_(kind), code_(code), where_(where) {}

 private:
  Kind kind_ = Kind::kEnd;
  int code_ = 0;
  std::source_location where_;
};

class RuntimeError : public Departure {
 public:
  RuntimeError(int number, std::source_location where)
      : Departure(Kind::kError, number, where) {}
  int number() const { return code(); }
};

[[noreturn]] void RaiseRuntimeError(
    int number, std::source_location where = std::source_location::current());

// The frame's own faults: never trapped, always the fatal report.
enum class Fault {
  kStringSpaceCorrupt,
  kOutOfStackSpace,
  kRequiresDos210,
  kMemoryArenaError,
  kFarHeapCorrupt,
};

std::string_view FaultMessage(Fault fault);
// Whether the fatal report of the fault shows a location and a key prompt.
bool FaultHasLocation(Fault fault);

class FrameFault : public Departure {
 public:
  FrameFault(Fault fault, std::source_location where)
      : Departure(Kind::kFault, static_cast<int>(fault), where) {}
  Fault fault() const { return static_cast<Fault>(code()); }
};

// The orderly end of the program (EndProgram).
class ProgramEnd : public Departure {
 public:
  ProgramEnd() : Departure(Kind::kEnd, 0, std::source_location()) {}
};

// Leaves with `departure` again, as the class it was raised as: after a
// clean-up that took it on its way to the runner.
[[noreturn]] void Resume(const Departure& departure);

[[noreturn]] void RaiseFault(
    Fault fault, std::source_location where = std::source_location::current());

}  // namespace frame

#endif  // FRAME_RUN_TIME_ERROR_H_
