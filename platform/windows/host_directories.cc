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
  // long name on a volume that keeps no short names.
  if (!r.is_root &&
      GetFileAttributesW(r.path.c_str()) == INVALID_FILE_ATTRIBUTES &&
      GetLastError() == ERROR_FILE_NOT_FOUND) {
    std::wstring parent = ParentOf(r.path);
    std::string name = OemOf(NameOf(r.path));
    if (name.find('~') != std::string::npos) {
      if (auto listed = FindListedName(parent, name)) {
        r.path = JoinWin32(parent, *listed);
      }
    }
  }
  return r;
}

std::uint8_t WindowsHost::CurrentDrive() {
  return directories_.current_drive();
}

DosResult<std::string> WindowsHost::CurrentDirectory(std::uint8_t drive) {
  if (drive >= 26 || (ExistingDrives() & (1u << drive)) == 0) {
    return Fail<std::string>(DosStatus::Error(de::kInvalidDrive));
  }
  std::string text;
  for (const std::wstring& component : directories_.Of(drive)) {
    if (!text.empty()) text += '\\';
    text += OemOf(component);
  }
  return {DosStatus::Ok(), text};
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
