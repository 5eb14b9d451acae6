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
      return S::Error(dos_error::kPathNotFound);
    case EMFILE:
    case ENFILE:
      return S::Error(dos_error::kTooManyOpenFiles);
    case EBADF:
      return S::Error(dos_error::kInvalidHandle);
    case ENOMEM:
      return S::Error(dos_error::kNotEnoughMemory);
    case ENOEXEC:
      return S::Error(dos_error::kBadFormat);
    case EXDEV:
      return S::Error(dos_error::kNotSameDevice);
    case EEXIST:
      return S::Error(dos_error::kFileExists);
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
      return S::Error(dos_error::kAccessDenied);
  }
}

std::uint16_t ExtendedErrorOf(const DosStatus& status) {
  if (status.error() != 0) return status.error();
  if (status.critical()) {
    return static_cast<std::uint16_t>(0x13 + status.critical()->code);
  }
  return 0;
}

}  // namespace platform::posix
