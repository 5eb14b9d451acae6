// Directory entries by name: deleting, renaming, their long names and
// attributes; and the Win32 forms of dates and attributes that the rooms
// share.
#include "platform/windows/host_entries.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

std::wstring UnplacedName() {
  static std::atomic<std::uint32_t> counter{0};
  return std::wstring(kUnnamedPrefix) + std::to_wstring(GetCurrentProcessId()) +
         L"-" + std::to_wstring(GetTickCount64()) + L"-" +
         std::to_wstring(counter++);
}

bool IsUnplacedName(std::wstring_view name) {
  return name.substr(0, kUnnamedPrefix.size()) == kUnnamedPrefix;
}

FileDateTime DosStampOf(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time)) {
    return {PackDate(1980, 1, 1), PackTime(0, 0, 0)};
  }
  return {date, time};
}

bool Win32TimeOf(FileDateTime stamp, FILETIME* utc) {
  FILETIME local;
  return DosDateTimeToFileTime(stamp.date, stamp.time, &local) &&
         LocalFileTimeToFileTime(&local, utc);
}

std::uint8_t DosAttributesOf(DWORD attributes) {
  return static_cast<std::uint8_t>(attributes &
                                   (attribute::kReadOnly | attribute::kHidden |
                                    attribute::kSystem | attribute::kDirectory |
                                    attribute::kArchive));
}

DWORD Win32AttributesOf(std::uint8_t attributes) {
  DWORD wanted = attributes & kSettable;
  return wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
}

DWORD MissingEntryError(const std::wstring& path) {
  DWORD parent = GetFileAttributesW(ParentOf(path).c_str());
  return parent == INVALID_FILE_ATTRIBUTES ||
                 (parent & FILE_ATTRIBUTE_DIRECTORY) == 0
             ? ERROR_PATH_NOT_FOUND
             : ERROR_FILE_NOT_FOUND;
}

DosStatus WindowsHost::DeleteFile(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail(where.status);
  if (where.device) return Fail(DosStatus::Error(de::kAccessDenied));
  DWORD found = GetFileAttributesW(where.path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return FailWin32();
  if ((found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return Fail(DosStatus::Error(de::kAccessDenied));
  }
  // A file still open elsewhere keeps its name on Win32 until it is
  // closed; moved first to a name that no search lists, it frees its own
  // at once, as DOS and POSIX free it.
  std::wstring away = JoinWin32(ParentOf(where.path), UnplacedName());
  if (MoveFileExW(where.path.c_str(), away.c_str(), 0)) {
    if (DeleteFileW(away.c_str())) return DosStatus::Ok();
    DWORD error = GetLastError();
    // Taken for a left-over file and removed by another program meanwhile.
    if (error == ERROR_FILE_NOT_FOUND) return DosStatus::Ok();
    MoveFileExW(away.c_str(), where.path.c_str(), 0);
    return Fail(MapWin32Error(error));
  }
  if (!DeleteFileW(where.path.c_str())) return FailWin32();
  return DosStatus::Ok();
}

// Win32 answers an open for deletion as it would answer the delete: the
// file's access list or its folder's, and the programs that hold it open
// without leave to delete it.
DosStatus WindowsHost::CheckDeletable(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail(where.status);
  if (where.device || where.is_root) {
    return Fail(DosStatus::Error(de::kAccessDenied));
  }
  DWORD found = GetFileAttributesW(where.path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) error = MissingEntryError(where.path);
    return Fail(MapWin32Error(error));
  }
  if ((found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return Fail(DosStatus::Error(de::kAccessDenied));
  }
  HANDLE file = ::CreateFileW(
      where.path.c_str(), DELETE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWin32();
  CloseHandle(file);
  return DosStatus::Ok();
}

DosStatus WindowsHost::RenameFile(const std::string& from,
                                  const std::string& to) {
  Resolved source = Resolve(from);
  if (!source.status.ok()) return Fail(source.status);
  Resolved target = Resolve(to);
  if (!target.status.ok()) return Fail(target.status);
  if (source.device || target.device) {
    return Fail(DosStatus::Error(de::kFileNotFound));
  }
  if (source.drive != target.drive) {
    return Fail(DosStatus::Error(de::kNotSameDevice));
  }
  if (GetFileAttributesW(source.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return FailWin32();
  }
  // Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced;
  // the new directory entry is on the disk when the call returns.
  if (!MoveFileExW(source.path.c_str(), target.path.c_str(),
                   MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return Fail(DosStatus::Error(de::kAccessDenied));
    }
    return Fail(MapWin32Error(error));
  }
  return DosStatus::Ok();
}

DosResult<std::string> WindowsHost::LongFileName(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<std::string>(where.status);
  if (where.device) return {DosStatus::Ok(), *where.device};
  if (where.is_root) return {DosStatus::Ok(), std::string()};
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(where.path.c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    return Fail<std::string>(MapWin32Error(GetLastError()));
  }
  FindClose(search);
  return {DosStatus::Ok(), OemOf(data.cFileName)};
}

DosResult<std::string> WindowsHost::ShortFileName(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<std::string>(where.status);
  if (where.device) return {DosStatus::Ok(), *where.device};
  DWORD n = GetShortPathNameW(where.path.c_str(), nullptr, 0);
  std::wstring short_path(n, L'\0');
  if (n == 0 ||
      (n = GetShortPathNameW(where.path.c_str(), short_path.data(), n)) == 0) {
    return Fail<std::string>(MapWin32Error(GetLastError()));
  }
  short_path.resize(n);
  if (short_path.rfind(L"\\\\?\\", 0) == 0) short_path.erase(0, 4);
  // Where the volume keeps no short name, the long one comes back: only a
  // path of 8.3 names in the code page is a short one.
  std::wstring_view rest(short_path);
  if (rest.size() < 2 || rest[1] != L':') {
    return Fail<std::string>(DosStatus::Error(de::kFileNotFound));
  }
  rest.remove_prefix(2);
  while (!rest.empty()) {
    std::size_t separator = rest.find(L'\\');
    std::wstring_view piece = rest.substr(0, separator);
    rest = separator == std::wstring_view::npos ? std::wstring_view()
                                                : rest.substr(separator + 1);
    if (piece.empty()) continue;
    if (!FitsOemCodePage(piece) || !IsValidShortName(AsciiUpper(OemOf(piece)))) {
      return Fail<std::string>(DosStatus::Error(de::kFileNotFound));
    }
  }
  return {DosStatus::Ok(), OemOf(short_path)};
}

DosStatus WindowsHost::LockFileRegion(DosHandle handle, std::uint32_t offset,
                                      std::uint32_t length, bool lock) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail(DosStatus::Error(de::kInvalidHandle));
  OVERLAPPED at{};
  at.Offset = offset;
  BOOL done = lock ? LockFileEx(h->win32,
                                LOCKFILE_EXCLUSIVE_LOCK |
                                    LOCKFILE_FAIL_IMMEDIATELY,
                                0, length, 0, &at)
                   : UnlockFileEx(h->win32, 0, length, 0, &at);
  if (done) return DosStatus::Ok();
  DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_NOT_LOCKED ||
      error == ERROR_IO_PENDING) {
    return Fail(DosStatus::Error(de::kLockViolation));
  }
  return Fail(MapWin32Error(error));
}

DosResult<std::string> WindowsHost::KeptNamePath(const std::string& source,
                                                 const std::string& directory) {
  DosResult<std::string> name = LongFileName(source);
  if (!name.ok()) return name;
  return {DosStatus::Ok(), JoinDosPath(directory, name.value)};
}

DosResult<std::uint8_t> WindowsHost::GetFileAttributes(
    const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<std::uint8_t>(where.status);
  if (where.device) return {DosStatus::Ok(), 0};
  DWORD found = GetFileAttributesW(where.path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) error = MissingEntryError(where.path);
    return Fail<std::uint8_t>(MapWin32Error(error));
  }
  std::uint8_t attributes = DosAttributesOf(found);
  if (where.is_root) attributes = attribute::kDirectory;
  return {DosStatus::Ok(), attributes};
}

DosStatus WindowsHost::SetFileAttributes(const std::string& path,
                                         std::uint8_t attributes) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail(where.status);
  if (where.device || (attributes & ~kSettable) != 0) {
    return Fail(DosStatus::Error(de::kAccessDenied));
  }
  DWORD found = GetFileAttributesW(where.path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return FailWin32();
  if ((found & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Fail(DosStatus::Error(de::kAccessDenied));
  }
  if (!SetFileAttributesW(where.path.c_str(), Win32AttributesOf(attributes)))
    return FailWin32();
  return DosStatus::Ok();
}

}  // namespace platform::windows
