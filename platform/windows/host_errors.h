// Win32 errors as DOS errors: the one place where the Windows host maps
// them.
#ifndef PLATFORM_WINDOWS_HOST_ERRORS_H_
#define PLATFORM_WINDOWS_HOST_ERRORS_H_

#include <cstdint>

#include "platform/dos_services.h"

namespace platform::windows {

// The DOS error or critical error for a GetLastError() value. Errors that
// DOS has no word for are access denied.
DosStatus MapWin32Error(std::uint32_t error);

// What DOS's 59h reports for a failed call: the DOS error, or 13h plus the
// code of a critical error.
std::uint16_t ExtendedErrorOf(const DosStatus& status);

}  // namespace platform::windows

#endif  // PLATFORM_WINDOWS_HOST_ERRORS_H_
