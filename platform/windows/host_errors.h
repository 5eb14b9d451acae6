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

}  // namespace platform::windows

#endif  // PLATFORM_WINDOWS_HOST_ERRORS_H_
