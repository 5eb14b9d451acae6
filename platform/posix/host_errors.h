// The one place where host errors (errno values) become DOS errors and
// critical errors. The table:
//   ENOENT                     2, or 3 when a directory on the way is missing
//   ENOTDIR, ENAMETOOLONG, ELOOP   3
//   EMFILE, ENFILE             4
//   EBADF                      6
//   ENOMEM                     8
//   ENOEXEC                    11 (bad format)
//   EXDEV                      17
//   EEXIST                     50h
//   ENOSPC, EDQUOT             52h (cannot make) when creating, 27h (disk
//                              full) when copying a file; otherwise the
//                              critical error 0Ah (write fault), disk
//   EROFS                      critical error 00h (write-protected), disk
//   EIO                        critical error 0Bh (read fault) when reading,
//                              0Ah (write fault) when writing, 0Ch (general
//                              failure) otherwise; disk
//   EACCES, EPERM, EISDIR and anything else   5
// Sharing and lock violations (20h, 21h) have no host error: never given.
#ifndef PLATFORM_POSIX_HOST_ERRORS_H_
#define PLATFORM_POSIX_HOST_ERRORS_H_

#include "platform/dos_services.h"

namespace platform::posix {

// What the failing host call was doing, for the errors whose DOS meaning
// depends on it.
enum class HostCall {
  kOther,
  kRead,
  kWrite,
  kCreate,
  kCopy,
  kDirectoryOnTheWay
};

DosStatus MapHostError(int error, HostCall call);

// The DOS extended error (59h) that goes with a failure: its DOS error, or
// 13h plus the code of a critical error.
std::uint16_t ExtendedErrorOf(const DosStatus& status);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HOST_ERRORS_H_
