#include "platform/posix/host_errors.h"

#include <cerrno>

namespace platform::posix {

DosStatus MapHostError(int error, HostCall call) {
  using S = DosStatus;
  switch (error) {
    case ENOENT:
      return S::Error(call == HostCall::kDirectoryOnTheWay
                          ? dos_error::kPathNotFound
                          : dos_error::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound();
    case EMFILE:
    case ENFILE:
      return S::Error(dos_error::kTooManyOpenFiles);
    case EBADF:
      return InvalidHandle();
    case ENOMEM:
      return S::Error(dos_error::kNotEnoughMemory);
    case ENOEXEC:
      return S::Error(dos_error::kBadFormat);
    case E2BIG:
      return S::Error(dos_error::kBadEnvironment);
    case EXDEV:
      return NotSameDevice();
    case EEXIST:
      return FileExists();
    case ENOSPC:
    case EDQUOT:
      if (call == HostCall::kCreate) return S::Error(dos_error::kCannotMake);
      if (call == HostCall::kCopy) return S::Error(dos_error::kDiskFull);
      return S::Critical({critical_error::kWriteFault, true});
    case EROFS:
      return S::Critical({critical_error::kWriteProtected, true});
    case EIO:
      if (call == HostCall::kRead) {
        return S::Critical({critical_error::kReadFault, true});
      }
      if (call == HostCall::kWrite) {
        return S::Critical({critical_error::kWriteFault, true});
      }
      return S::Critical({critical_error::kGeneralFailure, true});
    default:
      return AccessDenied();
  }
}

DosStatus FileNotFound() { return DosStatus::Error(dos_error::kFileNotFound); }
DosStatus PathNotFound() { return DosStatus::Error(dos_error::kPathNotFound); }
DosStatus AccessDenied() { return DosStatus::Error(dos_error::kAccessDenied); }
DosStatus InvalidHandle() {
  return DosStatus::Error(dos_error::kInvalidHandle);
}
DosStatus NotSameDevice() {
  return DosStatus::Error(dos_error::kNotSameDevice);
}
DosStatus FileExists() { return DosStatus::Error(dos_error::kFileExists); }

}  // namespace platform::posix
