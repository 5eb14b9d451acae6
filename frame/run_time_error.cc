#include "frame/run_time_error.h"

#include <string>

#include "platform/non_local_exit.h"

namespace frame {

std::string_view ErrorMessage(int number) {
  switch (number) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 16: return "String formula too complex";
    case 24: return "Device timeout";
    case 25: return "Device fault";
    case 27: return "Out of paper";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk-media error";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Unprintable error";
  }
}

const char* Departure::what() const noexcept {
  switch (kind_) {
    case Kind::kError: return ErrorMessage(code_).data();
    case Kind::kFault: return FaultMessage(static_cast<Fault>(code_)).data();
    case Kind::kEnd: break;
  }
  return "End of the program";
}

void RaiseRuntimeError(int number, std::source_location where) {
  platform::Leave<Departure>(RuntimeError(number, where));
}

void Resume(const Departure& departure) {
  switch (departure.kind()) {
    case Departure::Kind::kError:
      platform::Leave<Departure>(
          RuntimeError(departure.code(), departure.where()));
    case Departure::Kind::kFault:
      platform::Leave<Departure>(FrameFault(
          static_cast<Fault>(departure.code()), departure.where()));
    case Departure::Kind::kEnd:
      break;
  }
  platform::Leave<Departure>(ProgramEnd());
}

std::string_view FaultMessage(Fault fault) {
  switch (fault) {
    case Fault::kStringSpaceCorrupt: return "String space corrupt";
    case Fault::kOutOfStackSpace: return "Out of stack space";
    case Fault::kRequiresDos210: return "Requires DOS 2.10 or later";
    case Fault::kMemoryArenaError: return "DOS memory-arena error";
    case Fault::kFarHeapCorrupt: return "Far heap corrupt";
  }
  return "Unprintable error";
}

bool FaultHasLocation(Fault fault) {
  return fault == Fault::kStringSpaceCorrupt ||
         fault == Fault::kOutOfStackSpace;
}

void RaiseFault(Fault fault, std::source_location where) {
  platform::Leave<Departure>(FrameFault(fault, where));
}

}  // namespace frame
