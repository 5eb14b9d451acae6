// The DOS services on Windows, with wide-character Win32 calls throughout.
//
// The machine as DOS sees it:
//   - The real drives, each with its current directory: the object's
//     working directory for its own drive, cmd.exe's "=D:" variables for the
//     others (host_paths.h for how names are read). A drive that does not
//     exist gives DOS error 3 in a path, 15 from CurrentDirectory.
//   - DOS names are in the OEM code page; entries whose names are no 8.3
//     names are listed and found under the volume's short names, or under
//     the suite's own where the volume keeps none.
//   - Device names (platform::DeviceName) name devices in any directory: NUL
//     is Win32's NUL, CON the console (CONIN$ read, CONOUT$ otherwise); PRN,
//     AUX, COMn, LPTn and CLOCK$ give the critical error "not ready" of a
//     character device, so no name reaches a port.
//   - Handles 0 to 2 are the process's standard handles; as on DOS, 3 and 4
//     are taken, so files get handles from 5 on. Files are opened so that
//     other programs may read, write and delete them, as DOS's compatibility
//     mode lets programs share; read-only files refuse writing, as Win32
//     enforces.
//   - Dates are last-write times in local time (FileTimeToDosDateTime).
//   - Searches list a sorted snapshot of the directory taken by FindFirst;
//     the find record's reserved bytes carry the snapshot's number and the
//     position in it.
//   - The environment's names are upper-cased as DOS keeps them (Windows
//     spells "ComSpec"); the command tail is the text after the program's
//     name on the command line, as it was given.
//
// CreateUnnamedFile makes a file under a name of its own ("~unplaced-...")
// that searches do not list. It is held without leave for others to delete
// it and marked to go when its last handle closes, so that a killed program
// leaves nothing; a file that stayed all the same (the machine stopped) is
// held by nobody, and the next CreateUnnamedFile in its directory removes
// it. PlaceFile takes the mark back and renames the file by its handle,
// without replacing, or replacing only the file whose identity the caller
// names (checked just before: a file that takes the name in between is
// replaced); the handle then shares the file as any other does.
// CopyFileContents copies the bytes, then the date and the DOS attributes.
//
// Win32 errors become DOS errors in one place, MapWin32Error. A write that
// the disk cuts short is reported as the bytes written.
//
// Execute runs the program with its path and the tail text as the command
// line, a copy of this object's environment, this object's working
// directory and standard handles 0 to 2 (no others), and waits for it. When
// "\COMMAND.COM" names nothing, the suite's interpreter "cmdinterp.exe"
// beside the running program runs in its place. cmd.exe looks for programs
// in the current directory first: a command for cmd.exe whose first word
// names one of the suite's programs beside the running one ("PKUNZIP") is
// handed over with that program's full path, so that a program planted in
// the current directory under its name is not run. The environment given
// to children also holds NoDefaultCurrentDirectoryInExePath, which Windows'
// cmd.exe honours for other programs (Wine's does not).
//
// The suite's interpreter looks in its own directory before the current one
// (ProgramSearchOrder), as on the POSIX host.
//
// The interrupt vectors, break checking, program memory, video mode, cursor
// and transfer area are kept as KeptServices keeps them. KeptNamePath is the
// directory and the LongFileName.
#ifndef PLATFORM_WINDOWS_WINDOWS_HOST_H_
#define PLATFORM_WINDOWS_WINDOWS_HOST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/kept_services.h"
#include "platform/search_snapshots.h"
#include "platform/windows/host_paths.h"

namespace platform::windows {

// The directory that holds the running executable, in Win32 form without a
// trailing "\"; "" when it cannot be found.
std::wstring SuiteProgramDirectory();

// The process's environment strings in the OEM code page.
std::vector<std::string> ProcessEnvironment();

class WindowsHost : public KeptServices {
 public:
  struct Options {
    // The command tail text without its CR (CommandTailBytes appends it).
    std::string command_tail;
    // The environment strings ("NAME=value"), in order.
    std::vector<std::string> environment;
    // An absolute Win32 path; empty means the process's current directory.
    std::wstring working_directory;
    // Where the suite's interpreter is; empty means SuiteProgramDirectory().
    std::wstring program_directory = {};
  };

  static constexpr std::size_t kMaxSearches = SearchSnapshots::kMaxSearches;
  static constexpr DosHandle kMaxHandles = 255;

  explicit WindowsHost(Options options);
  ~WindowsHost() override;
  WindowsHost(const WindowsHost&) = delete;
  WindowsHost& operator=(const WindowsHost&) = delete;

  // The program's own view, from GetCommandLineW and the process.
  static std::unique_ptr<WindowsHost> FromProcess();

  // DosServices, but for the services that only keep values
  // (KeptServices).
#define DOS_SERVICE DOS_SERVICE_OVERRIDE
#define KEPT_SERVICE DOS_SERVICE_SKIP
#include "platform/dos_services.def"

 private:
  // The rooms' shared parts (host_entries.h), which need Win32's own
  // declarations.
  struct Handle;
  struct HandleTable;
  struct Resolved;

  Resolved Resolve(const std::string& dos_path);
  // Windows' own cmd.exe, in the system folder.
  Resolved SystemCmdExe();
  // Whether the resolved path is an existing directory (a device is none).
  static bool NamesDirectory(const Resolved& where);
  DosStatus Fail(DosStatus status);
  DosStatus FailWin32();
  template <class T>
  DosResult<T> Fail(DosStatus status) {
    return DosResult<T>{Fail(status), T{}};
  }
  Handle* Find(DosHandle handle);
  DosResult<DosHandle> Install(Handle handle);
  DosResult<DosHandle> OpenDevice(const std::string& device, OpenAccess access);
  DosResult<DosHandle> OpenPath(
      const Resolved& where, std::uint32_t access, std::uint32_t disposition,
      std::uint32_t attributes,
      bool deny_writes = false);  // others may then only read it
  std::vector<wchar_t> ChildEnvironment() const;

  std::string tail_;
  std::vector<std::string> environment_;
  DriveDirectories directories_;
  std::wstring program_directory_;

  std::uint16_t last_error_ = 0;
  std::uint8_t child_return_code_ = 0;
  SearchSnapshots searches_;

  std::unique_ptr<HandleTable> handles_;
};

}  // namespace platform::windows

#endif  // PLATFORM_WINDOWS_WINDOWS_HOST_H_
