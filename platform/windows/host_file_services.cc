// Files and handles: the handle table, opening and creating files, reading,
// writing, seeking and committing, and a handle's date and identity.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

namespace {

constexpr DosHandle kFirstFileHandle = 5;

}  // namespace

WindowsHost::Handle* WindowsHost::Find(DosHandle handle) {
  auto it = handles_->find(handle);
  return it == handles_->end() ? nullptr : &it->second;
}

DosResult<DosHandle> WindowsHost::Install(Handle handle) {
  for (DosHandle number = kFirstFileHandle; number < kMaxHandles; ++number) {
    if (handles_->count(number) == 0) {
      (*handles_)[number] = handle;
      return {DosStatus::Ok(), number};
    }
  }
  if (handle.owned) CloseHandle(handle.win32);
  return Fail<DosHandle>(DosStatus::Error(de::kTooManyOpenFiles));
}

DosResult<DosHandle> WindowsHost::OpenPath(const Resolved& where,
                                           std::uint32_t access,
                                           std::uint32_t disposition,
                                           std::uint32_t attributes,
                                           bool deny_writes) {
  DWORD share = deny_writes
                    ? FILE_SHARE_READ
                    : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = ::CreateFileW(where.path.c_str(), access, share, nullptr,
                              disposition, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory opened as a file, as DOS answers it.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_FILE_NOT_FOUND) {
      DWORD found = GetFileAttributesW(where.path.c_str());
      if (found == INVALID_FILE_ATTRIBUTES && error == ERROR_FILE_NOT_FOUND) {
        error = MissingEntryError(where.path);
      } else if (found != INVALID_FILE_ATTRIBUTES) {
        error = ERROR_ACCESS_DENIED;
      }
    }
    return Fail<DosHandle>(MapWin32Error(error));
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    // Win32 names that are devices of their own are not DOS's business.
    CloseHandle(file);
    return Fail<DosHandle>(DosStatus::Error(de::kAccessDenied));
  }
  Handle h;
  h.win32 = file;
  h.drive = where.drive;
  return Install(h);
}

DosResult<DosHandle> WindowsHost::OpenFile(const std::string& path,
                                           OpenAccess access) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<DosHandle>(where.status);
  if (where.device) return OpenDevice(*where.device, access);
  DWORD rights = access == OpenAccess::kRead    ? GENERIC_READ
                 : access == OpenAccess::kWrite ? GENERIC_WRITE
                                                : GENERIC_READ | GENERIC_WRITE;
  // Wine run by root would let a read-only file be written.
  if (access != OpenAccess::kRead) {
    DWORD found = GetFileAttributesW(where.path.c_str());
    if (found != INVALID_FILE_ATTRIBUTES &&
        (found & FILE_ATTRIBUTE_READONLY) != 0) {
      return Fail<DosHandle>(DosStatus::Error(de::kAccessDenied));
    }
  }
  return OpenPath(where, rights, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

// Others may read it still; a writer or a delete is refused while it is
// open, and an open for writing that stands refuses this one.
DosResult<DosHandle> WindowsHost::OpenFileDenyingWrites(
    const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<DosHandle>(where.status);
  if (where.device) return OpenDevice(*where.device, OpenAccess::kRead);
  return OpenPath(where, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                  /*deny_writes=*/true);
}

DosResult<DosHandle> WindowsHost::CreateFile(const std::string& path,
                                             std::uint8_t attributes) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<DosHandle>(where.status);
  if (where.device) return OpenDevice(*where.device, OpenAccess::kReadWrite);
  if ((attributes & (attribute::kDirectory | attribute::kVolumeLabel)) != 0) {
    return Fail<DosHandle>(DosStatus::Error(de::kAccessDenied));
  }
  DWORD existing = GetFileAttributesW(where.path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return Fail<DosHandle>(DosStatus::Error(de::kAccessDenied));
  }
  DWORD win32_attributes = Win32AttributesOf(attributes);
  // A hidden or system file cannot be truncated by CREATE_ALWAYS unless the
  // same attributes are asked for; opening it and cutting it keeps it.
  auto opened = OpenPath(where, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                         win32_attributes);
  if (!opened.ok()) return opened;
  Handle* h = Find(opened.value);
  if (!SetEndOfFile(h->win32)) {
    DosStatus failed = FailWin32();
    CloseFile(opened.value);
    return {failed, 0};
  }
  if (existing != INVALID_FILE_ATTRIBUTES &&
      DosAttributesOf(existing) != (attributes & kSettable)) {
    SetFileAttributesW(where.path.c_str(), win32_attributes);
  }
  return opened;
}

DosResult<DosHandle> WindowsHost::CreateNewFile(const std::string& path,
                                                std::uint8_t attributes) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<DosHandle>(where.status);
  if (where.device || where.is_root) {
    return Fail<DosHandle>(DosStatus::Error(de::kFileExists));
  }
  if ((attributes & (attribute::kDirectory | attribute::kVolumeLabel)) != 0) {
    return Fail<DosHandle>(DosStatus::Error(de::kAccessDenied));
  }
  DWORD win32_attributes = Win32AttributesOf(attributes);
  // CREATE_NEW leaves any existing name alone, also one made meanwhile.
  auto made = OpenPath(where, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                       win32_attributes);
  if (!made.ok() && made.status.error() == de::kAccessDenied &&
      GetFileAttributesW(where.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return Fail<DosHandle>(DosStatus::Error(de::kFileExists));
  }
  return made;
}

DosStatus WindowsHost::CloseFile(DosHandle handle) {
  auto it = handles_->find(handle);
  if (it == handles_->end()) return Fail(DosStatus::Error(de::kInvalidHandle));
  Handle h = it->second;
  handles_->erase(it);
  if (!h.unnamed.empty()) DeleteWhenClosed(h.win32);
  if (h.owned && !CloseHandle(h.win32)) return FailWin32();
  if (!h.unnamed.empty()) DeleteFileW(h.unnamed.c_str());
  return DosStatus::Ok();
}

DosResult<std::size_t> WindowsHost::ReadFile(DosHandle handle,
                                             std::span<std::uint8_t> buffer) {
  Handle* h = Find(handle);
  if (h == nullptr)
    return Fail<std::size_t>(DosStatus::Error(de::kInvalidHandle));
  if (h->kind == HandleKind::kNull || buffer.empty())
    return {DosStatus::Ok(), 0};
  DWORD got = 0;
  DWORD want =
      static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!::ReadFile(h->win32, buffer.data(), want, &got, nullptr)) {
    DWORD error = GetLastError();
    // The writer of a pipe has gone: the end of the data.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return {DosStatus::Ok(), 0};
    }
    return Fail<std::size_t>(MapWin32Error(error));
  }
  return {DosStatus::Ok(), got};
}

DosResult<std::size_t> WindowsHost::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  Handle* h = Find(handle);
  if (h == nullptr)
    return Fail<std::size_t>(DosStatus::Error(de::kInvalidHandle));
  if (h->kind == HandleKind::kNull) return {DosStatus::Ok(), data.size()};
  if (data.empty()) {
    if (h->kind == HandleKind::kFile && !SetEndOfFile(h->win32)) {
      return Fail<std::size_t>(MapWin32Error(GetLastError()));
    }
    h->written = true;
    return {DosStatus::Ok(), 0};
  }
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD part =
        static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h->win32, data.data() + done, part, &wrote, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) break;
      if (done > 0) break;
      return Fail<std::size_t>(MapWin32Error(error));
    }
    done += wrote;
    if (wrote < part) break;
  }
  h->written = true;
  return {DosStatus::Ok(), done};
}

DosResult<std::uint64_t> WindowsHost::SeekFile(DosHandle handle,
                                               SeekOrigin origin,
                                               std::int64_t offset) {
  Handle* h = Find(handle);
  if (h == nullptr)
    return Fail<std::uint64_t>(DosStatus::Error(de::kInvalidHandle));
  if (h->kind != HandleKind::kFile) return {DosStatus::Ok(), 0};
  const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(h->win32, distance, &position,
                        kMethod[static_cast<int>(origin)])) {
    return Fail<std::uint64_t>(MapWin32Error(GetLastError()));
  }
  return {DosStatus::Ok(), static_cast<std::uint64_t>(position.QuadPart)};
}

DosStatus WindowsHost::CommitFile(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail(DosStatus::Error(de::kInvalidHandle));
  if (h->kind != HandleKind::kFile) return DosStatus::Ok();
  if (FlushFileBuffers(h->win32)) return DosStatus::Ok();
  if (GetLastError() != ERROR_ACCESS_DENIED) return FailWin32();
  // Win32 flushes only through a handle that may write; DOS commits any.
  // What another program wrote through a handle of its own reaches the disk
  // through a second handle on the file that may write.
  HANDLE writer =
      ReOpenFile(h->win32, GENERIC_WRITE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writer == INVALID_HANDLE_VALUE) {
    // A read-only file: nobody can have written it since it became one.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h->win32, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return DosStatus::Ok();
    }
    return FailWin32();
  }
  BOOL flushed = FlushFileBuffers(writer);
  DWORD error = GetLastError();
  CloseHandle(writer);
  if (!flushed) return Fail(MapWin32Error(error));
  return DosStatus::Ok();
}

DosResult<FileDateTime> WindowsHost::GetFileDateTime(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr)
    return Fail<FileDateTime>(DosStatus::Error(de::kInvalidHandle));
  FILETIME written;
  if (h->kind != HandleKind::kFile ||
      !GetFileTime(h->win32, nullptr, nullptr, &written)) {
    GetSystemTimeAsFileTime(&written);
  }
  return {DosStatus::Ok(), DosStampOf(written)};
}

DosStatus WindowsHost::SetFileDateTime(DosHandle handle, FileDateTime stamp) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail(DosStatus::Error(de::kInvalidHandle));
  if (h->kind != HandleKind::kFile) return DosStatus::Ok();
  FILETIME utc;
  if (!Win32TimeOf(stamp, &utc)) {
    return Fail(DosStatus::Error(de::kInvalidFunction));
  }
  if (!SetFileTime(h->win32, nullptr, nullptr, &utc)) return FailWin32();
  return DosStatus::Ok();
}

DosResult<FileIdentity> WindowsHost::GetFileIdentity(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr)
    return Fail<FileIdentity>(DosStatus::Error(de::kInvalidHandle));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h->win32, &info)) {
    return Fail<FileIdentity>(MapWin32Error(GetLastError()));
  }
  FileIdentity id;
  id.volume = info.dwVolumeSerialNumber;
  id.node = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return {DosStatus::Ok(), id};
}

DosResult<DosHandle> WindowsHost::DuplicateHandle(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr)
    return Fail<DosHandle>(DosStatus::Error(de::kInvalidHandle));
  Handle copy = *h;
  HANDLE process = GetCurrentProcess();
  if (!::DuplicateHandle(process, h->win32, process, &copy.win32, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return Fail<DosHandle>(MapWin32Error(GetLastError()));
  }
  copy.owned = true;
  return Install(copy);
}

DosStatus WindowsHost::ForceDuplicateHandle(DosHandle handle,
                                            DosHandle target) {
  Handle* h = Find(handle);
  if (h == nullptr || target >= kHandleTableSize) {
    return Fail(DosStatus::Error(de::kInvalidHandle));
  }
  if (handle == target) return DosStatus::Ok();
  Handle copy = *h;
  HANDLE process = GetCurrentProcess();
  if (!::DuplicateHandle(process, h->win32, process, &copy.win32, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return FailWin32();
  }
  copy.owned = true;
  if (Find(target) != nullptr) CloseFile(target);
  (*handles_)[target] = copy;
  return DosStatus::Ok();
}

}  // namespace platform::windows
