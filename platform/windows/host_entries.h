// What the rooms of the Windows host share: the Win32 declarations they
// call, the handle table, what a DOS path leads to, the Win32 forms of
// dates and attributes, and the names of unplaced files. Private to the
// Windows host.
#ifndef PLATFORM_WINDOWS_HOST_ENTRIES_H_
#define PLATFORM_WINDOWS_HOST_ENTRIES_H_

#include <windows.h>
// The DOS services share names with Win32's character-set macros; the
// wide functions are called by their own names here.
#undef CreateFile
#undef DeleteFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef SetEnvironmentStrings
#undef RemoveDirectory

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

namespace de = dos_error;

enum class HandleKind { kFile, kNull, kConsole, kOther };

struct WindowsHost::Handle {
  HANDLE win32 = nullptr;
  HandleKind kind = HandleKind::kFile;
  bool owned = true;  // closed by this object
  bool written = false;
  bool raw = false;
  std::uint8_t drive = 2;
  // A file from CreateUnnamedFile not yet placed: the name it is made
  // under, which searches do not list. The handle alone may delete it, and
  // closing it deletes the file.
  std::wstring unnamed;
};

struct WindowsHost::HandleTable : std::map<DosHandle, Handle> {};

struct WindowsHost::Resolved {
  DosStatus status;
  std::optional<std::string> device;  // upper-case device name
  std::wstring path;                  // Win32 path when no device
  std::uint8_t drive = 2;
  bool is_root = false;
};

// The DOS attributes that a program may set.
inline constexpr std::uint8_t kSettable =
    attribute::kReadOnly | attribute::kHidden | attribute::kSystem |
    attribute::kArchive;

// The start of the names of unplaced files; no 8.3 name starts so.
inline constexpr std::wstring_view kUnnamedPrefix = L"~unplaced-";

// A name for an unplaced file that no other file of this process takes.
std::wstring UnplacedName();
// Whether a directory entry is one that searches do not list.
bool IsUnplacedName(std::wstring_view name);
// Makes the file open on `file` (with leave to delete it and to write its
// attributes) go when its last handle is closed, read-only or not; false
// when Win32 refuses.
bool DeleteWhenClosed(HANDLE file);

// A last-write time as DOS shows it, in local time; 1 January 1980 when it
// has no DOS form.
FileDateTime DosStampOf(const FILETIME& utc);
// A DOS date and time as Win32's UTC; false when it names no time.
bool Win32TimeOf(FileDateTime stamp, FILETIME* utc);
// The DOS attributes of Win32's.
std::uint8_t DosAttributesOf(DWORD attributes);
// The Win32 attributes a file gets for DOS attributes (kSettable only).
DWORD Win32AttributesOf(std::uint8_t attributes);

// The Win32 error for a path that names nothing: path not found when its
// directory is none, else file not found.
DWORD MissingEntryError(const std::wstring& path);

}  // namespace platform::windows

#endif  // PLATFORM_WINDOWS_HOST_ENTRIES_H_
