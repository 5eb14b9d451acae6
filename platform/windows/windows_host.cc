// The host object: what it is made from, the program's own view of the
// process, and the machine state that DOS keeps and Win32 has no part in.
#include "platform/windows/windows_host.h"

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_paths.h"

namespace platform::windows {

namespace {

std::string UpperName(std::string entry) {
  // "=C:=C:\DIR" has no name before its first "=".
  std::size_t equals = entry.find('=', 1);
  if (equals == std::string::npos) return entry;
  return AsciiUpper(std::string_view(entry).substr(0, equals)) +
         entry.substr(equals);
}

// The part of a command line after the program's name, as the C runtime
// finds the name's end: a quoted name ends at its closing quote, any other
// at the first blank or tab.
std::wstring_view TailOfCommandLine(std::wstring_view line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    std::size_t close = line.find(L'"', 1);
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  return line.substr(i);
}

std::wstring WorkingDirectoryOfProcess() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring path(n, L'\0');
  DWORD got = GetCurrentDirectoryW(n, path.data());
  path.resize(got < n ? got : 0);
  return path;
}

WorkingDirectory StartingDirectory(const std::wstring& path) {
  auto w =
      WorkingDirectoryOf(path.empty() ? WorkingDirectoryOfProcess() : path);
  return w ? *w : WorkingDirectory{};
}

std::atomic<std::uint32_t> next_tag{1};

}  // namespace

std::wstring SuiteProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(),
                                 static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> strings;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return strings;
  for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) {
    std::wstring_view entry = p;
    // COMSPEC and the current directories of the drives ("=D:=D:\DIR") are
    // paths that DOS programs must be able to use: a folder outside the
    // code page goes by the name it is listed under.
    std::size_t equals = entry.find(L'=', 1);
    std::wstring_view name = entry.substr(0, equals);
    std::wstring_view value = equals == std::wstring_view::npos
                                  ? std::wstring_view()
                                  : entry.substr(equals + 1);
    bool path = name.starts_with(L'=') || (name.size() == 7 &&
                                           AsciiUpper(OemOf(name)) == "COMSPEC");
    if (path && value.size() >= 3 && value[1] == L':' && !FitsOemCodePage(value)) {
      strings.push_back(UpperName(OemOf(name) + "=" + DosPathOf(value)));
    } else {
      strings.push_back(UpperName(OemOf(p)));
    }
  }
  FreeEnvironmentStringsW(block);
  return strings;
}

WindowsHost::WindowsHost(Options options)
    : tail_(std::move(options.command_tail)),
      environment_(std::move(options.environment)),
      directories_(StartingDirectory(options.working_directory), environment_),
      program_directory_(options.program_directory.empty()
                             ? SuiteProgramDirectory()
                             : std::move(options.program_directory)),
      searches_(next_tag++),
      handles_(std::make_unique<HandleTable>()) {
  const DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                             STD_ERROR_HANDLE};
  for (DosHandle h = 0; h < 3; ++h) {
    Handle standard;
    standard.win32 = GetStdHandle(kStandard[h]);
    standard.owned = false;
    if (standard.win32 == nullptr || standard.win32 == INVALID_HANDLE_VALUE) {
      // A program started without the handle reads and writes nothing.
      standard.win32 = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
      standard.owned = true;
    }
    DWORD mode = 0;
    switch (GetFileType(standard.win32)) {
      case FILE_TYPE_CHAR:
        standard.kind = GetConsoleMode(standard.win32, &mode)
                            ? HandleKind::kConsole
                            : HandleKind::kNull;
        break;
      case FILE_TYPE_DISK:
        standard.kind = HandleKind::kFile;
        break;
      default:
        standard.kind = HandleKind::kOther;
        break;
    }
    (*handles_)[h] = standard;
  }
}

WindowsHost::~WindowsHost() {
  for (auto& [number, handle] : *handles_) {
    if (!handle.unnamed.empty()) DeleteWhenClosed(handle.win32);
    if (handle.owned) CloseHandle(handle.win32);
    if (!handle.unnamed.empty()) DeleteFileW(handle.unnamed.c_str());
  }
}

std::unique_ptr<WindowsHost> WindowsHost::FromProcess() {
  Options options;
  options.command_tail = OemOf(TailOfCommandLine(GetCommandLineW()));
  options.environment = ProcessEnvironment();
  return std::make_unique<WindowsHost>(std::move(options));
}

DosStatus WindowsHost::Fail(DosStatus status) {
  if (!status.ok()) last_error_ = ExtendedErrorOf(status);
  return status;
}

DosStatus WindowsHost::FailWin32() {
  return Fail(MapWin32Error(GetLastError()));
}

// --- The program and the machine ------------------------------------------

DosVersion WindowsHost::Version() { return DosVersion{5, 0}; }

std::string WindowsHost::CommandTailBytes() { return tail_ + "\r"; }

std::vector<std::string> WindowsHost::EnvironmentStrings() {
  return environment_;
}

DosStatus WindowsHost::ResetDisks() { return DosStatus::Ok(); }

std::uint16_t WindowsHost::ExtendedError() { return last_error_; }

DosServices::ProgramSearch WindowsHost::ProgramSearchOrder() {
  return ProgramSearch::kSuiteDirectoryFirst;
}

// The suite's programs stand together in one folder.
DosStatus WindowsHost::SuiteProgramInstalled(const std::string& name) {
  if (!program_directory_.empty()) {
    DWORD found = GetFileAttributesW(
        JoinWin32(program_directory_, WideOf(name) + L".EXE").c_str());
    if (found != INVALID_FILE_ATTRIBUTES &&
        (found & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return DosStatus::Ok();
    }
  }
  return Fail(DosStatus::Error(de::kFileNotFound));
}

// Execute starts the suite's cmdinterp for a COMMAND.COM that does not
// exist; any other program is taken for cmd.exe or one that reads commands
// as it does.
DosServices::InterpreterKind WindowsHost::InterpreterKindOf(
    const std::string& program) {
  Resolved where =
      EqualsIgnoringCase(program, "CMD.EXE") ? SystemCmdExe() : Resolve(program);
  bool missing = where.device || !where.status.ok() ||
                 GetFileAttributesW(where.path.c_str()) == INVALID_FILE_ATTRIBUTES;
  if (missing) {
    return EqualsIgnoringCase(LastComponent(program), "COMMAND.COM")
               ? InterpreterKind::kSuite
               : InterpreterKind::kCmdExe;
  }
  return EqualsIgnoringCase(OemOf(NameOf(where.path)), "CMDINTERP.EXE")
             ? InterpreterKind::kSuite
             : InterpreterKind::kCmdExe;
}

bool WindowsHost::QuotedNames() { return true; }

// --- Platform properties
// --------------------------------------------------------

// Win32's MAX_PATH less its NUL: longer names do not reach cmd.exe.
std::size_t WindowsHost::MaxFullNameLength() { return MAX_PATH - 1; }

// cmd.exe takes command lines of up to 8191 characters.
std::size_t WindowsHost::MaxCommandLength() { return 8191 - 3; }

std::size_t WindowsHost::MaxSearchPatternLength() {
  return MaxFullNameLength();
}

std::string_view WindowsHost::PathSeparators() { return "\\:/"; }

// Win32's longest name of one component.
std::size_t WindowsHost::MaxNameLength() { return 255; }

std::size_t WindowsHost::LargestBuffer() { return 16 * 1024 * 1024; }

}  // namespace platform::windows

namespace platform {

std::unique_ptr<DosServices> HostFromMain(int, char**) {
  return windows::WindowsHost::FromProcess();
}

std::vector<std::string> HostArguments(int, char**) { return {}; }

// Windows hands a program its command line with the user's quotes in it.
std::unique_ptr<DosServices> ToolHostFromMain(int, char**) {
  return windows::WindowsHost::FromProcess();
}

std::string HostHelperDirectory() {
  return windows::DosPathOf(windows::SuiteProgramDirectory());
}

std::string HostProgramDirectory() { return HostHelperDirectory(); }

// A program started in another's place is a process of its own here.
void CarryHelperProgram(DosServices&, const std::string&, HelperRoutine) {}

}  // namespace platform
