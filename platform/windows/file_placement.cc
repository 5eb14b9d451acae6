// New files: written where no name sees them, put in place without
// replacing what they may not, and copied onto from another file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

namespace {

// Whether a name is one that UnplacedName made: the prefix, then the
// process, the clock and the counter, each in decimal digits.
bool HasUnplacedForm(std::wstring_view name) {
  if (!IsUnplacedName(name)) return false;
  name.remove_prefix(kUnnamedPrefix.size());
  int numbers = 0;
  while (!name.empty()) {
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= L'0' &&
           name[digits] <= L'9') {
      ++digits;
    }
    if (digits == 0) return false;
    ++numbers;
    name.remove_prefix(digits);
    if (name.empty()) break;
    if (name[0] != L'-') return false;
    name.remove_prefix(1);
    if (name.empty()) return false;
  }
  return numbers == 3;
}

// Removes the unplaced files of the directory that no process holds: left
// by a program that ended without closing them, as a power cut ends one.
// A file in use is held without leave to delete it, so it cannot be opened
// for deleting; one opened so is held by nobody, and no other process can
// open it until it is gone.
void RemoveLeftOverFiles(const std::wstring& directory) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(
      JoinWin32(directory, std::wstring(kUnnamedPrefix) + L"*").c_str(),
      FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !HasUnplacedForm(data.cFileName)) {
      continue;
    }
    HANDLE file = ::CreateFileW(
        JoinWin32(directory, data.cFileName).c_str(),
        DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DeleteWhenClosed(file);
    CloseHandle(file);
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

// Win32's own form of a "\\?\" path, which a rename by handle takes as it
// stands.
std::wstring NativePathOf(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) != 0) return path;
  return L"\\??\\" + path.substr(4);
}

// Renames the file open on `file`; false with GetLastError() on failure.
bool RenameHeldFile(HANDLE file, const std::wstring& target, bool replace) {
  std::wstring name = NativePathOf(target);
  std::size_t size = offsetof(FILE_RENAME_INFO, FileName) +
                     (name.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint64_t> buffer((size + 7) / 8);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  info->FileName[name.size()] = L'\0';
  return SetFileInformationByHandle(file, FileRenameInfo, info,
                                    static_cast<DWORD>(size)) != 0;
}

// A handle on the same file, with its position, that lets other programs
// delete and rename it, as every handle of a placed file does.
HANDLE SharedHandleOf(HANDLE file) {
  HANDLE shared =
      ReOpenFile(file, GENERIC_READ | GENERIC_WRITE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (shared == INVALID_HANDLE_VALUE) return shared;
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(file, zero, &position, FILE_CURRENT) ||
      !SetFilePointerEx(shared, position, nullptr, FILE_BEGIN)) {
    CloseHandle(shared);
    return INVALID_HANDLE_VALUE;
  }
  return shared;
}

}  // namespace

bool DeleteWhenClosed(HANDLE file) {
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // Win32 deletes no read-only file; zero times are left as they are.
    FILE_BASIC_INFO writable{};
    writable.FileAttributes =
        (basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0
            ? basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}
            : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable);
  }
  FILE_DISPOSITION_INFO doomed{TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &doomed,
                                    sizeof doomed) != 0;
}

void WindowsHost::RemoveLeftovers(const std::string& directory) {
  Resolved where = Resolve(DirectoryPath(directory));
  if (where.status.ok() && NamesDirectory(where)) {
    RemoveLeftOverFiles(where.path);
  }
}

DosResult<DosHandle> WindowsHost::CreateUnnamedFile(
    const std::string& directory) {
  Resolved where = Resolve(DirectoryPath(directory));
  if (!where.status.ok()) return Fail<DosHandle>(where.status);
  if (!NamesDirectory(where)) {
    return Fail<DosHandle>(DosStatus::Error(de::kPathNotFound));
  }
  RemoveLeftOverFiles(where.path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = JoinWin32(where.path, UnplacedName());
    // Without leave to delete it, no other program can take the file away
    // or take it for a left-over one while it is open.
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return Fail<DosHandle>(MapWin32Error(GetLastError()));
    }
    // Deleted when its last handle closes, also when the program is killed;
    // PlaceFile takes that back.
    DeleteWhenClosed(file);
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
  bool replace = false;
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
    replace = true;
  }
  FILE_DISPOSITION_INFO kept{FALSE};
  if (!SetFileInformationByHandle(h->win32, FileDispositionInfo, &kept,
                                  sizeof kept)) {
    return FailWin32();
  }
  if (!RenameHeldFile(h->win32, target.path, replace)) {
    DWORD error = GetLastError();
    DeleteWhenClosed(h->win32);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return Fail(DosStatus::Error(de::kFileExists));
    }
    return Fail(MapWin32Error(error));
  }
  h->unnamed.clear();
  // The new directory entry on the disk before the call returns.
  FlushFileBuffers(h->win32);
  HANDLE shared = SharedHandleOf(h->win32);
  if (shared != INVALID_HANDLE_VALUE) {
    CloseHandle(h->win32);
    h->win32 = shared;
  }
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
