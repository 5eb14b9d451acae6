// New files: written where no name sees them, put in place without
// replacing what they may not, and copied onto from another file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

DosResult<DosHandle> WindowsHost::CreateUnnamedFile(
    const std::string& directory) {
  Resolved where = Resolve(DirectoryPath(directory));
  if (!where.status.ok()) return Fail<DosHandle>(where.status);
  if (!NamesDirectory(where)) {
    return Fail<DosHandle>(DosStatus::Error(de::kPathNotFound));
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = JoinWin32(where.path, UnplacedName());
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return Fail<DosHandle>(MapWin32Error(GetLastError()));
    }
    Handle h;
    h.win32 = file;
    h.drive = where.drive;
    h.unnamed = path;
    return Install(h);
  }
  return Fail<DosHandle>(DosStatus::Error(de::kCannotMake));
}

DosStatus WindowsHost::PlaceFile(DosHandle handle, const std::string& path,
                                 std::optional<FileIdentity> replacing) {
  Handle* h = Find(handle);
  if (h == nullptr || h->unnamed.empty()) {
    return Fail(DosStatus::Error(de::kInvalidHandle));
  }
  Resolved target = Resolve(path);
  if (!target.status.ok()) return Fail(target.status);
  if (target.device || ParentOf(target.path) != ParentOf(h->unnamed)) {
    return Fail(DosStatus::Error(de::kAccessDenied));
  }
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (GetFileAttributesW(target.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!replacing) return Fail(DosStatus::Error(de::kFileExists));
    HANDLE existing =
        ::CreateFileW(target.path.c_str(), 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    bool same = existing != INVALID_HANDLE_VALUE &&
                GetFileInformationByHandle(existing, &info) &&
                info.dwVolumeSerialNumber == replacing->volume &&
                ((std::uint64_t{info.nFileIndexHigh} << 32) |
                 info.nFileIndexLow) == replacing->node;
    if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
    if (!same) return Fail(DosStatus::Error(de::kFileExists));
    flags |= MOVEFILE_REPLACE_EXISTING;
  }
  if (!MoveFileExW(h->unnamed.c_str(), target.path.c_str(), flags)) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return Fail(DosStatus::Error(de::kFileExists));
    }
    return Fail(MapWin32Error(error));
  }
  h->unnamed.clear();
  return DosStatus::Ok();
}

DosStatus WindowsHost::CopyFileContents(DosHandle from, DosHandle to) {
  Handle* source = Find(from);
  Handle* copy = Find(to);
  if (source == nullptr || copy == nullptr) {
    return Fail(DosStatus::Error(de::kInvalidHandle));
  }
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(source->win32, start, nullptr, FILE_BEGIN) ||
      !SetFilePointerEx(copy->win32, start, nullptr, FILE_BEGIN)) {
    return FailWin32();
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(source->win32, buffer.data(),
                    static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      DosStatus mapped = MapWin32Error(GetLastError());
      return Fail(mapped.critical() ? mapped
                                    : DosStatus::Error(de::kReadFault));
    }
    if (got == 0) break;
    DWORD wrote = 0;
    if (!::WriteFile(copy->win32, buffer.data(), got, &wrote, nullptr) ||
        wrote < got) {
      DWORD error =
          wrote < got && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        return Fail(DosStatus::Error(de::kDiskFull));
      }
      DosStatus mapped = MapWin32Error(error);
      return Fail(mapped.critical() ? mapped
                                    : DosStatus::Error(de::kWriteFault));
    }
  }
  if (!SetEndOfFile(copy->win32)) return FailWin32();
  copy->written = true;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(source->win32, FileBasicInfo, &basic,
                                    sizeof basic)) {
    return FailWin32();
  }
  FILE_BASIC_INFO kept{};
  kept.LastWriteTime = basic.LastWriteTime;
  kept.FileAttributes = basic.FileAttributes & kSettable;
  if (kept.FileAttributes == 0) kept.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(copy->win32, FileBasicInfo, &kept,
                                  sizeof kept)) {
    return FailWin32();
  }
  return DosStatus::Ok();
}

}  // namespace platform::windows
