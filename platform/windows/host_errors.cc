#include "platform/windows/host_errors.h"

#include <windows.h>

namespace platform::windows {

namespace de = dos_error;
namespace ce = critical_error;

namespace {

struct Mapping {
  DWORD win32;
  std::uint16_t dos;
};

constexpr Mapping kErrors[] = {
    {ERROR_INVALID_FUNCTION, de::kInvalidFunction},
    {ERROR_FILE_NOT_FOUND, de::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, de::kPathNotFound},
    {ERROR_BAD_NETPATH, de::kPathNotFound},
    {ERROR_BAD_PATHNAME, de::kPathNotFound},
    {ERROR_INVALID_NAME, de::kPathNotFound},
    {ERROR_DIRECTORY, de::kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, de::kPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, de::kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, de::kAccessDenied},
    {ERROR_DIR_NOT_EMPTY, de::kAccessDenied},
    {ERROR_INVALID_HANDLE, de::kInvalidHandle},
    {ERROR_NOT_ENOUGH_MEMORY, de::kNotEnoughMemory},
    {ERROR_OUTOFMEMORY, de::kNotEnoughMemory},
    {ERROR_BAD_ENVIRONMENT, de::kBadEnvironment},
    {ERROR_BAD_FORMAT, de::kBadFormat},
    {ERROR_BAD_EXE_FORMAT, de::kBadFormat},
    {ERROR_INVALID_ACCESS, de::kInvalidAccess},
    {ERROR_INVALID_DRIVE, de::kInvalidDrive},
    {ERROR_NOT_SAME_DEVICE, de::kNotSameDevice},
    {ERROR_NO_MORE_FILES, de::kNoMoreFiles},
    {ERROR_SHARING_VIOLATION, de::kSharingViolation},
    {ERROR_LOCK_VIOLATION, de::kLockViolation},
    {ERROR_FILE_EXISTS, de::kFileExists},
    {ERROR_ALREADY_EXISTS, de::kFileExists},
    {ERROR_CANNOT_MAKE, de::kCannotMake},
};

struct CriticalMapping {
  DWORD win32;
  std::uint8_t code;
};

constexpr CriticalMapping kCritical[] = {
    {ERROR_WRITE_PROTECT, ce::kWriteProtected},
    {ERROR_NOT_READY, ce::kNotReady},
    {ERROR_CRC, ce::kDataError},
    {ERROR_SEEK, ce::kSeekError},
    {ERROR_SECTOR_NOT_FOUND, ce::kSectorNotFound},
    {ERROR_WRITE_FAULT, ce::kWriteFault},
    {ERROR_READ_FAULT, ce::kReadFault},
    {ERROR_GEN_FAILURE, ce::kGeneralFailure},
    {ERROR_IO_DEVICE, ce::kGeneralFailure},
};

}  // namespace

DosStatus MapWin32Error(std::uint32_t error) {
  for (const Mapping& m : kErrors) {
    if (m.win32 == error) return DosStatus::Error(m.dos);
  }
  for (const CriticalMapping& m : kCritical) {
    if (m.win32 == error) return DosStatus::Critical({m.code, true});
  }
  return DosStatus::Error(de::kAccessDenied);
}

}  // namespace platform::windows
