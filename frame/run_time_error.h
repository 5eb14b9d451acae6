// Run-time errors and the frame's faults, as C++ exceptions.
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

class RuntimeError : public std::exception {
 public:
  RuntimeError(int number, std::source_location where)
      : number_(number), where_(where) {}
  int number() const { return number_; }
  const std::source_location& where() const { return where_; }
  const char* what() const noexcept override;

 private:
  int number_;
  std::source_location where_;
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

class FrameFault : public std::exception {
 public:
  FrameFault(Fault fault, std::source_location where)
      : fault_(fault), where_(where) {}
  Fault fault() const { return fault_; }
  const std::source_location& where() const { return where_; }
  const char* what() const noexcept override;

 private:
  Fault fault_;
  std::source_location where_;
};

[[noreturn]] void RaiseFault(
    Fault fault, std::source_location where = std::source_location::current());

}  // namespace frame

#endif  // FRAME_RUN_TIME_ERROR_H_
