// How the Windows host turns DOS names into Win32 names and back. All of
// the Windows host's path handling is here.
//
// DOS names are bytes in the console's OEM code page (GetOEMCP); toward
// Win32 they become UTF-16, so that a name such as "café.txt" made by one
// program is found by another, and a batch file written by the suite reads
// as cmd.exe expects.
//
// A DOS path names a drive ("D:") or the current drive, then components
// separated by "\" or "/"; without a leading separator it starts at that
// drive's current directory. It is walked as every implementation walks it
// (platform::WalkDosPath: "." and ".." taken out, ".." above a root naming
// nothing, trailing dots and blanks of a component dropped). The result is
// an absolute path in the "\\?\" form, in which Win32 gives no component a
// meaning of its own: device names are told apart before
// (platform::DeviceName), never by Win32.
#ifndef PLATFORM_WINDOWS_HOST_PATHS_H_
#define PLATFORM_WINDOWS_HOST_PATHS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::windows {

// OEM code page bytes to UTF-16 and back. Characters that the code page
// lacks become "?", which no file name can hold.
std::wstring WideOf(std::string_view oem);
std::string OemOf(std::wstring_view wide);
// Whether every character of the text exists in the OEM code page.
bool FitsOemCodePage(std::wstring_view wide);

// The drives that exist: bit 0 is A.
std::uint32_t ExistingDrives();

// A working directory: its drive (0 = A) and its components below the
// root, as Win32 spells them.
struct WorkingDirectory {
  std::uint8_t drive = 2;
  std::vector<std::wstring> components;
};

// The working directory that an absolute Win32 path ("C:\DIR", with or
// without the "\\?\" form) names; nothing for a path without a drive
// letter (a UNC share).
std::optional<WorkingDirectory> WorkingDirectoryOf(std::wstring_view path);

// The current directory of every drive: the working directory for its own
// drive, the "=D:" variables of the environment for the others, else their
// roots.
class DriveDirectories {
 public:
  DriveDirectories(WorkingDirectory working,
                   const std::vector<std::string>& environment);
  std::uint8_t current_drive() const { return working_.drive; }
  // The components of a drive's current directory.
  std::vector<std::wstring> Of(std::uint8_t drive) const;
  // "C:\DIR\SUB" of the working directory, in Win32 form.
  std::wstring WorkingPath() const;
  // Makes a directory the current one of its drive.
  void Set(const WorkingDirectory& directory);

 private:
  WorkingDirectory working_;
  std::vector<std::pair<std::uint8_t, std::vector<std::wstring>>> others_;
};

struct Win32Path {
  bool ok = false;         // false: no such drive, or the path names nothing
  std::uint8_t drive = 0;  // 0 = A
  std::wstring path;       // "\\?\C:\DIR\NAME"
  bool is_root = false;
};

Win32Path Win32PathOf(std::string_view dos_path,
                      const DriveDirectories& directories);

// "\\?\C:\DIR" and "NAME" give "\\?\C:\DIR\NAME".
std::wstring JoinWin32(std::wstring_view directory, std::wstring_view name);
// The directory part of a Win32 path ("\\?\C:\" for a name in the root).
std::wstring ParentOf(std::wstring_view path);
// The last component.
std::wstring_view NameOf(std::wstring_view path);

// The name under which a directory entry is listed to DOS: its own name
// upper-cased when that is a valid 8.3 name in the OEM code page, else the
// volume's short name (`alternate`) when the volume keeps one, else the
// suite's own short name for it: the first five characters of the name
// that may stand in an 8.3 name, "~", characters of a hash of the whole
// name until the base has 8, and the first three of the extension.
std::string DosNameOf(std::wstring_view name, std::wstring_view alternate);

// The entry of a directory that is listed under a DOS name (DosNameOf), for
// a name that is not found as spelled; nothing when no entry is.
std::optional<std::wstring> FindListedName(const std::wstring& directory,
                                           std::string_view dos_name);

// An absolute Win32 path ("C:\DIR", with or without the "\?" form) as
// DOS programs are shown it: "C:\DIR" in the OEM code page, each component
// that the code page cannot spell replaced by the name it is listed under
// (DosNameOf: the volume's short name, else the suite's own).
std::string DosPathOf(std::wstring_view path);

// A "\?" path with the components that name nothing as spelled but are
// listed under that DOS name in their directory (FindListedName) replaced
// by the entries' own names; the path as it was when none is.
std::wstring WithListedNames(const std::wstring& path);

}  // namespace platform::windows

#endif  // PLATFORM_WINDOWS_HOST_PATHS_H_
