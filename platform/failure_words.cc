#include "platform/failure_words.h"


namespace platform {

namespace {

const char* ErrorWords(std::uint16_t code) {
  switch (code) {
    case dos_error::kInvalidFunction: return "not supported";
    case dos_error::kFileNotFound: return "file not found";
    case dos_error::kPathNotFound: return "path not found";
    case dos_error::kTooManyOpenFiles: return "too many files open";
    case dos_error::kAccessDenied: return "access denied";
    case dos_error::kInvalidHandle: return "not open";
    case dos_error::kArenaTrashed: return "memory damaged";
    case dos_error::kNotEnoughMemory: return "not enough memory";
    case dos_error::kBadEnvironment: return "environment too large";
    case dos_error::kBadFormat: return "not a program that can run here";
    case dos_error::kInvalidDrive: return "no such drive";
    case dos_error::kCurrentDirectory: return "a current directory";
    case dos_error::kNotSameDevice: return "on another drive";
    case dos_error::kSharingViolation: return "in use by another program";
    case dos_error::kLockViolation: return "locked by another program";
    case dos_error::kWriteFault: return "write fault";
    case dos_error::kReadFault: return "read fault";
    case dos_error::kDiskFull: return "disk full";
    case dos_error::kFileExists: return "already exists";
    case dos_error::kCannotMake: return "directory full";
    default: return nullptr;
  }
}

const char* CriticalWords(std::uint8_t code) {
  switch (code) {
    case critical_error::kWriteProtected: return "write-protected";
    case critical_error::kUnknownUnit: return "no such device";
    case critical_error::kNotReady: return "not ready";
    case critical_error::kDataError: return "data error";
    case critical_error::kSeekError: return "seek error";
    case critical_error::kUnknownMedia: return "unreadable disk";
    case critical_error::kSectorNotFound: return "sector not found";
    case critical_error::kOutOfPaper: return "out of paper";
    case critical_error::kWriteFault: return "write fault";
    case critical_error::kReadFault: return "read fault";
    case critical_error::kGeneralFailure: return "device failure";
    default: return nullptr;
  }
}

std::string Decimal(unsigned value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::string Hex(unsigned value) {
  const char* kDigits = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

}  // namespace

std::string FailureWords(const DosStatus& status) {
  if (status.critical()) {
    if (const char* words = CriticalWords(status.critical()->code)) {
      return words;
    }
    return "critical error " + Hex(status.critical()->code) + "h";
  }
  if (status.error() == 0) return "no error";
  if (const char* words = ErrorWords(status.error())) return words;
  return "DOS error " + Decimal(status.error());
}

}  // namespace platform
