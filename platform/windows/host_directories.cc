// Drives and directories: what a DOS path leads to, the current directory
// of each drive, and making, removing and changing directories.
#include <optional>
#include <string>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

bool WindowsHost::NamesDirectory(const Resolved& where) {
  if (where.device) return false;
  DWORD found = GetFileAttributesW(where.path.c_str());
  return found != INVALID_FILE_ATTRIBUTES &&
         (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

WindowsHost::Resolved WindowsHost::Resolve(const std::string& dos_path) {
  Resolved r;
  Win32Path path = Win32PathOf(dos_path, directories_);
  if (!path.ok) {
    r.status = DosStatus::Error(de::kPathNotFound);
    return r;
  }
  if (auto device = DeviceName(dos_path)) {
    r.device = *device;
    return r;
  }
  r.path = std::move(path.path);
  r.drive = path.drive;
  r.is_root = path.is_root;
  // A name that Win32 does not know may be one that the suite lists for a
  // long name, or one outside the code page, on a volume that keeps no
  // short names; so may a directory on the way to it.
  if (!r.is_root) r.path = WithListedNames(r.path);
  return r;
}

std::uint8_t WindowsHost::CurrentDrive() {
  return directories_.current_drive();
}

DosResult<std::string> WindowsHost::CurrentDirectory(std::uint8_t drive) {
  if (drive >= 26 || (ExistingDrives() & (1u << drive)) == 0) {
    return Fail<std::string>(DosStatus::Error(de::kInvalidDrive));
  }
  // A component outside the code page by the name it is listed under.
  std::wstring wide = {static_cast<wchar_t>(L'A' + drive), L':'};
  for (const std::wstring& component : directories_.Of(drive)) {
    wide += L'\\';
    wide += component;
  }
  std::string text = DosPathOf(wide);
  return {DosStatus::Ok(), text.size() > 3 ? text.substr(3) : std::string()};
}

DosStatus WindowsHost::MakeDirectory(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail(where.status);
  std::string name = std::string(LastComponent(path));
  if (where.device || where.is_root ||
      name.find_first_of("*?") != std::string::npos ||
      GetFileAttributesW(where.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return Fail(DosStatus::Error(de::kAccessDenied));
  }
  if (!CreateDirectoryW(where.path.c_str(), nullptr)) {
    DWORD error = GetLastError();
    return Fail(error == ERROR_ALREADY_EXISTS
                    ? DosStatus::Error(de::kAccessDenied)
                    : MapWin32Error(error));
  }
  return DosStatus::Ok();
}

DosStatus WindowsHost::RemoveDirectory(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail(where.status);
  if (!NamesDirectory(where)) {
    return Fail(DosStatus::Error(de::kPathNotFound));
  }
  std::wstring working = L"\\\\?\\" + directories_.WorkingPath() + L"\\";
  std::wstring removed = where.path + L"\\";
  if (where.is_root ||
      _wcsnicmp(working.c_str(), removed.c_str(), removed.size()) == 0) {
    return Fail(DosStatus::Error(de::kCurrentDirectory));
  }
  if (!RemoveDirectoryW(where.path.c_str())) {
    DWORD error = GetLastError();
    return Fail(error == ERROR_DIR_NOT_EMPTY
                    ? DosStatus::Error(de::kAccessDenied)
                    : MapWin32Error(error));
  }
  return DosStatus::Ok();
}

DosStatus WindowsHost::ChangeDirectory(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail(where.status);
  if (!NamesDirectory(where)) {
    return Fail(DosStatus::Error(de::kPathNotFound));
  }
  auto directory = WorkingDirectoryOf(where.path);
  if (!directory) return Fail(DosStatus::Error(de::kPathNotFound));
  // The names as the volume spells them, as the current directory shows
  // them.
  std::wstring walked = where.path.substr(0, 7);  // "\\?\C:\"
  for (std::wstring& component : directory->components) {
    std::wstring next = JoinWin32(walked, component);
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW(next.c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      component = data.cFileName;
    }
    walked = JoinWin32(walked, component);
  }
  directories_.Set(*directory);
  return DosStatus::Ok();
}

}  // namespace platform::windows
