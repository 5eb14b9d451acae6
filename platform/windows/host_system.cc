// The clock, the disks' space and volumes, the code page and the
// environment's limit on Windows.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

namespace {

// A directory's path as the services take it, "" and "D:" the current
// directory of their drive.
std::string DirectoryOf(const std::string& path) {
  if (path.empty() || (path.size() == 2 && path[1] == ':')) return path + ".";
  return path;
}

// The drive a path names by its letter, 0 for A; -1 for none.
int DriveLetterOf(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return -1;
  char letter = path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  if (letter < 'A' || letter > 'Z') return -1;
  return letter - 'A';
}

}  // namespace

SystemDate WindowsHost::GetDate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return SystemDate{now.wYear, static_cast<std::uint8_t>(now.wMonth),
                    static_cast<std::uint8_t>(now.wDay),
                    static_cast<std::uint8_t>(now.wDayOfWeek)};
}

// The clock is the system's, set by its administrator, not by a batch file.
DosStatus WindowsHost::SetDate(SystemDate date) {
  if (!IsDosDate(date)) {
    return Fail(DosStatus::Error(dos_error::kInvalidData));
  }
  return Fail(DosStatus::Error(dos_error::kAccessDenied));
}

SystemTime WindowsHost::GetTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return SystemTime{static_cast<std::uint8_t>(now.wHour),
                    static_cast<std::uint8_t>(now.wMinute),
                    static_cast<std::uint8_t>(now.wSecond),
                    static_cast<std::uint8_t>(now.wMilliseconds / 10)};
}

DosStatus WindowsHost::SetTime(SystemTime time) {
  if (!IsDosTime(time)) {
    return Fail(DosStatus::Error(dos_error::kInvalidData));
  }
  return Fail(DosStatus::Error(dos_error::kAccessDenied));
}

void WindowsHost::Wait(std::uint32_t microseconds) {
  Sleep(static_cast<DWORD>((microseconds + 999) / 1000));
}

std::uint16_t WindowsHost::CodePage() {
  return static_cast<std::uint16_t>(GetOEMCP());
}

DosResult<DiskSpace> WindowsHost::DiskFreeSpace(const std::string& path) {
  int drive = DriveLetterOf(path);
  if (drive >= 0 && (ExistingDrives() & (1u << drive)) == 0) {
    return Fail<DiskSpace>(DosStatus::Error(dos_error::kInvalidDrive));
  }
  Resolved where = Resolve(DirectoryOf(path));
  if (!where.status.ok()) return Fail<DiskSpace>(where.status);
  if (!NamesDirectory(where)) {
    return Fail<DiskSpace>(DosStatus::Error(dos_error::kPathNotFound));
  }
  ULARGE_INTEGER available, total, free;
  if (!GetDiskFreeSpaceExW(where.path.c_str(), &available, &total, &free)) {
    return {FailWin32(), {}};
  }
  return {DosStatus::Ok(), DiskSpace{available.QuadPart, total.QuadPart}};
}

DosResult<VolumeInfo> WindowsHost::GetVolumeInfo(const std::string& path) {
  int drive = DriveLetterOf(path);
  if (drive >= 0 && (ExistingDrives() & (1u << drive)) == 0) {
    return Fail<VolumeInfo>(DosStatus::Error(dos_error::kInvalidDrive));
  }
  Resolved where = Resolve(DirectoryOf(path));
  if (!where.status.ok()) return Fail<VolumeInfo>(where.status);
  if (!NamesDirectory(where)) {
    return Fail<VolumeInfo>(DosStatus::Error(dos_error::kPathNotFound));
  }
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(where.path.c_str(), root, MAX_PATH + 1)) {
    return {FailWin32(), {}};
  }
  wchar_t label[MAX_PATH + 1];
  DWORD serial = 0;
  if (!GetVolumeInformationW(root, label, MAX_PATH + 1, &serial, nullptr,
                             nullptr, nullptr, 0)) {
    return {FailWin32(), {}};
  }
  VolumeInfo volume;
  volume.label = OemOf(label);
  if (serial != 0) volume.serial = serial;
  return {DosStatus::Ok(), volume};
}

DosResult<DosHandle> WindowsHost::CreateScratchFile(const std::string& path) {
  return CreateNewFile(path, 0);
}

// What a Windows environment block may hold.
std::size_t WindowsHost::MaxEnvironmentLength() { return 32767; }

}  // namespace platform::windows
