#include "platform/windows/windows_host.h"

#include <windows.h>
// The DOS services share names with Win32's character-set macros; the
// wide functions are called by their own names here.
#undef CreateFile
#undef DeleteFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef SetEnvironmentStrings
#undef RemoveDirectory

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/host.h"
#include "platform/windows/host_errors.h"

namespace platform::windows {

namespace de = dos_error;
namespace dev = device_info;

namespace {

constexpr DosHandle kFirstFileHandle = 5;
constexpr std::uint8_t kSettable = attribute::kReadOnly | attribute::kHidden |
                                   attribute::kSystem | attribute::kArchive;
constexpr wchar_t kGuardVariable[] = L"NoDefaultCurrentDirectoryInExePath=1";
// The start of the names of unplaced files; no 8.3 name starts so.
constexpr std::wstring_view kUnnamedPrefix = L"~unplaced-";

std::wstring UnplacedName() {
  static std::atomic<std::uint32_t> counter{0};
  return std::wstring(kUnnamedPrefix) + std::to_wstring(GetCurrentProcessId()) +
         L"-" + std::to_wstring(GetTickCount64()) + L"-" +
         std::to_wstring(counter++);
}

std::string UpperName(std::string entry) {
  // "=C:=C:\DIR" has no name before its first "=".
  std::size_t equals = entry.find('=', 1);
  if (equals == std::string::npos) return entry;
  return AsciiUpper(std::string_view(entry).substr(0, equals)) +
         entry.substr(equals);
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
  return static_cast<std::uint8_t>(
      attributes & (attribute::kReadOnly | attribute::kHidden |
                    attribute::kSystem | attribute::kDirectory |
                    attribute::kArchive));
}

// Where cmd.exe's own rules of quoting apply, a program path is quoted and
// the tail follows after a blank.
std::wstring QuotedProgram(const std::wstring& path) {
  return L"\"" + path + L"\"";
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
  auto w = WorkingDirectoryOf(path.empty() ? WorkingDirectoryOfProcess()
                                           : path);
  return w ? *w : WorkingDirectory{};
}

std::atomic<std::uint32_t> next_tag{1};

bool IsCommandWordCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
         (c >= L'0' && c <= L'9') || c == L'_' || c == L'-' || c == L'$';
}

// cmd.exe looks for a program in the current directory before PATH, and
// Wine's cmd.exe ignores NoDefaultCurrentDirectoryInExePath: a command whose
// word names one of the suite's programs beside this one gets that
// program's full path, so that none planted in the current directory runs.
// "/S" makes cmd.exe take the text between the outer quotes as it stands.
std::wstring GuardedCmdExeText(std::wstring_view text,
                               const std::wstring& suite_directory) {
  if (suite_directory.empty() || text.size() < 3 ||
      _wcsnicmp(text.data(), L"/C ", 3) != 0) {
    return std::wstring(text);
  }
  std::size_t start = 3;
  while (start < text.size() && text[start] == L' ') ++start;
  std::size_t end = start;
  while (end < text.size() && IsCommandWordCharacter(text[end])) ++end;
  std::wstring word(text.substr(start, end - start));
  if (end + 4 <= text.size() && _wcsnicmp(text.data() + end, L".EXE", 4) == 0) {
    end += 4;
  }
  bool ends_word = end == text.size() ||
                   std::wstring_view(L" \t/<>|").find(text[end]) !=
                       std::wstring_view::npos;
  std::wstring program = suite_directory + L"\\" + word + L".exe";
  if (word.empty() || !ends_word ||
      program.find_first_of(L"%\"") != std::wstring::npos) {
    return std::wstring(text);
  }
  DWORD found = GetFileAttributesW((L"\\\\?\\" + program).c_str());
  if (found == INVALID_FILE_ATTRIBUTES ||
      (found & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::wstring(text);
  }
  return L"/S /C \"\"" + program + L"\"" + std::wstring(text.substr(end)) +
         L"\"";
}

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
    strings.push_back(UpperName(OemOf(p)));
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
      searches_(next_tag++) {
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
        standard.kind = GetConsoleMode(standard.win32, &mode) ? Kind::kConsole
                                                               : Kind::kNull;
        break;
      case FILE_TYPE_DISK:
        standard.kind = Kind::kFile;
        break;
      default:
        standard.kind = Kind::kOther;
        break;
    }
    handles_[h] = standard;
  }
}

WindowsHost::~WindowsHost() {
  for (auto& [number, handle] : handles_) {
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

DosStatus WindowsHost::FailWin32() { return Fail(MapWin32Error(GetLastError())); }

bool WindowsHost::NamesDirectory(const Resolved& where) {
  if (where.device) return false;
  DWORD found = GetFileAttributesW(where.path.c_str());
  return found != INVALID_FILE_ATTRIBUTES &&
         (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

WindowsHost::Resolved WindowsHost::Resolve(const std::string& dos_path) {
  Resolved r;
  if (!NamesAnEntry(ParseDosPath(dos_path))) {
    r.status = DosStatus::Error(de::kPathNotFound);
    return r;
  }
  if (auto device = DeviceName(dos_path)) {
    r.device = *device;
    return r;
  }
  Win32Path path = Win32PathOf(dos_path, directories_);
  if (!path.ok) {
    r.status = DosStatus::Error(de::kPathNotFound);
    return r;
  }
  r.path = std::move(path.path);
  r.drive = path.drive;
  r.is_root = path.is_root;
  // A name that Win32 does not know may be one that the suite lists for a
  // long name on a volume that keeps no short names.
  if (!r.is_root && GetFileAttributesW(r.path.c_str()) == INVALID_FILE_ATTRIBUTES &&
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

// --- The program and the machine ------------------------------------------

DosVersion WindowsHost::Version() { return DosVersion{5, 0}; }

std::string WindowsHost::CommandTailBytes() { return tail_ + "\r"; }

std::vector<std::string> WindowsHost::EnvironmentStrings() {
  return environment_;
}

bool WindowsHost::BreakChecking() { return break_checking_; }
void WindowsHost::SetBreakChecking(bool on) { break_checking_ = on; }

InterruptVector WindowsHost::GetInterruptVector(std::uint8_t number) {
  return vectors_[number];
}

void WindowsHost::SetInterruptVector(std::uint8_t number,
                                     InterruptVector vector) {
  vectors_[number] = vector;
}

DosResult<std::uint16_t> WindowsHost::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  memory_ = paragraphs;
  return {DosStatus::Ok(), memory_};
}

std::uint16_t WindowsHost::ProgramMemory() { return memory_; }

DosStatus WindowsHost::DirectConsoleOutput(std::uint8_t byte) {
  auto written = WriteFile(kStandardOutput, std::span<const std::uint8_t>(&byte, 1));
  return written.status;
}

void WindowsHost::WaitForKey() {
  Handle* in = Find(kStandardInput);
  if (in == nullptr) return;
  if (in->kind != Kind::kConsole) {
    std::uint8_t byte;
    ReadFile(kStandardInput, std::span<std::uint8_t>(&byte, 1));
    return;
  }
  FlushConsoleInputBuffer(in->win32);
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(in->win32, &record, 1, &got) || got == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

DosStatus WindowsHost::ResetDisks() { return DosStatus::Ok(); }

std::uint16_t WindowsHost::ExtendedError() { return last_error_; }

std::uint8_t WindowsHost::VideoMode() { return 3; }
CursorPosition WindowsHost::GetCursorPosition() { return cursor_; }
CursorShape WindowsHost::GetCursorShape() { return cursor_shape_; }
void WindowsHost::SetCursorPosition(CursorPosition position) {
  cursor_ = position;
}
void WindowsHost::SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }

// --- Devices -----------------------------------------------------------------

WindowsHost::Handle* WindowsHost::Find(DosHandle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

DosResult<std::uint16_t> WindowsHost::DeviceInformation(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail<std::uint16_t>(DosStatus::Error(de::kInvalidHandle));
  std::uint16_t info = 0;
  switch (h->kind) {
    case Kind::kConsole:
      info = dev::kCharacterDevice | dev::kConsoleInput | dev::kConsoleOutput;
      break;
    case Kind::kNull:
      info = dev::kCharacterDevice | dev::kNullDevice;
      break;
    case Kind::kFile:
    case Kind::kOther:
      info = static_cast<std::uint16_t>(h->drive & dev::kDriveMask);
      if (!h->written) info |= dev::kNotWritten;
      break;
  }
  if (h->raw && (info & dev::kCharacterDevice) != 0) info |= dev::kRawMode;
  return {DosStatus::Ok(), info};
}

DosStatus WindowsHost::SetDeviceInformation(DosHandle handle,
                                            std::uint16_t info) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail(DosStatus::Error(de::kInvalidHandle));
  if (h->kind == Kind::kFile || h->kind == Kind::kOther) {
    return Fail(DosStatus::Error(de::kInvalidFunction));
  }
  h->raw = (info & dev::kRawMode) != 0;
  return DosStatus::Ok();
}

DosResult<bool> WindowsHost::InputReady(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail<bool>(DosStatus::Error(de::kInvalidHandle));
  switch (h->kind) {
    case Kind::kNull:
      return {DosStatus::Ok(), false};
    case Kind::kConsole: {
      DWORD events = 0;
      GetNumberOfConsoleInputEvents(h->win32, &events);
      return {DosStatus::Ok(), events > 0};
    }
    case Kind::kOther: {
      DWORD available = 0;
      if (PeekNamedPipe(h->win32, nullptr, 0, nullptr, &available, nullptr)) {
        return {DosStatus::Ok(), available > 0};
      }
      return {DosStatus::Ok(), false};
    }
    case Kind::kFile:
      break;
  }
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  LARGE_INTEGER size{};
  if (!SetFilePointerEx(h->win32, zero, &position, FILE_CURRENT) ||
      !GetFileSizeEx(h->win32, &size)) {
    return Fail<bool>(MapWin32Error(GetLastError()));
  }
  return {DosStatus::Ok(), position.QuadPart < size.QuadPart};
}

// --- Drives and directories ---------------------------------------------------

std::uint8_t WindowsHost::CurrentDrive() { return directories_.current_drive(); }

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

// --- Files ----------------------------------------------------------------------

DosResult<DosHandle> WindowsHost::Install(Handle handle) {
  for (DosHandle number = kFirstFileHandle; number < kMaxHandles; ++number) {
    if (handles_.count(number) == 0) {
      handles_[number] = handle;
      return {DosStatus::Ok(), number};
    }
  }
  if (handle.owned) CloseHandle(handle.win32);
  return Fail<DosHandle>(DosStatus::Error(de::kTooManyOpenFiles));
}

DosResult<DosHandle> WindowsHost::OpenDevice(const std::string& device,
                                             OpenAccess access) {
  Handle h;
  const wchar_t* name = nullptr;
  if (device == "NUL") {
    name = L"NUL";
    h.kind = Kind::kNull;
  } else if (device == "CON") {
    name = access == OpenAccess::kRead ? L"CONIN$" : L"CONOUT$";
    h.kind = Kind::kConsole;
  } else {
    return Fail<DosHandle>(DosStatus::Critical(
        {critical_error::kNotReady, /*disk=*/false}));
  }
  h.win32 = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (h.win32 == INVALID_HANDLE_VALUE) {
    return Fail<DosHandle>(DosStatus::Critical(
        {critical_error::kNotReady, /*disk=*/false}));
  }
  return Install(h);
}

DosResult<DosHandle> WindowsHost::OpenPath(const Resolved& where,
                                           std::uint32_t access,
                                           std::uint32_t disposition,
                                           std::uint32_t attributes) {
  HANDLE file = ::CreateFileW(
      where.path.c_str(), access,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      disposition, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory opened as a file, as DOS answers it.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_FILE_NOT_FOUND) {
      DWORD found = GetFileAttributesW(where.path.c_str());
      if (found == INVALID_FILE_ATTRIBUTES && error == ERROR_FILE_NOT_FOUND) {
        DWORD parent = GetFileAttributesW(ParentOf(where.path).c_str());
        if (parent == INVALID_FILE_ATTRIBUTES ||
            (parent & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          error = ERROR_PATH_NOT_FOUND;
        }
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
  DWORD win32_attributes = attributes & kSettable;
  if (win32_attributes == 0) win32_attributes = FILE_ATTRIBUTE_NORMAL;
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
  DWORD win32_attributes = attributes & kSettable;
  if (win32_attributes == 0) win32_attributes = FILE_ATTRIBUTE_NORMAL;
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
  auto it = handles_.find(handle);
  if (it == handles_.end()) return Fail(DosStatus::Error(de::kInvalidHandle));
  Handle h = it->second;
  handles_.erase(it);
  if (h.owned && !CloseHandle(h.win32)) return FailWin32();
  if (!h.unnamed.empty()) DeleteFileW(h.unnamed.c_str());
  return DosStatus::Ok();
}

DosResult<std::size_t> WindowsHost::ReadFile(DosHandle handle,
                                             std::span<std::uint8_t> buffer) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail<std::size_t>(DosStatus::Error(de::kInvalidHandle));
  if (h->kind == Kind::kNull || buffer.empty()) return {DosStatus::Ok(), 0};
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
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
  if (h == nullptr) return Fail<std::size_t>(DosStatus::Error(de::kInvalidHandle));
  if (h->kind == Kind::kNull) return {DosStatus::Ok(), data.size()};
  if (data.empty()) {
    if (h->kind == Kind::kFile && !SetEndOfFile(h->win32)) {
      return Fail<std::size_t>(MapWin32Error(GetLastError()));
    }
    h->written = true;
    return {DosStatus::Ok(), 0};
  }
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD part = static_cast<DWORD>(
        std::min<std::size_t>(data.size() - done, 1u << 30));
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
  if (h == nullptr) return Fail<std::uint64_t>(DosStatus::Error(de::kInvalidHandle));
  if (h->kind != Kind::kFile) return {DosStatus::Ok(), 0};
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
  if (h->kind != Kind::kFile) return DosStatus::Ok();
  if (FlushFileBuffers(h->win32)) return DosStatus::Ok();
  if (GetLastError() != ERROR_ACCESS_DENIED) return FailWin32();
  // Win32 flushes only through a handle that may write; DOS commits any.
  // What another program wrote through a handle of its own reaches the disk
  // through a second handle on the file that may write.
  HANDLE writer = ReOpenFile(h->win32, GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE |
                                 FILE_SHARE_DELETE,
                             0);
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
  if (h == nullptr) return Fail<FileDateTime>(DosStatus::Error(de::kInvalidHandle));
  FILETIME written;
  if (h->kind != Kind::kFile || !GetFileTime(h->win32, nullptr, nullptr, &written)) {
    GetSystemTimeAsFileTime(&written);
  }
  return {DosStatus::Ok(), DosStampOf(written)};
}

DosStatus WindowsHost::SetFileDateTime(DosHandle handle, FileDateTime stamp) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail(DosStatus::Error(de::kInvalidHandle));
  if (h->kind != Kind::kFile) return DosStatus::Ok();
  FILETIME utc;
  if (!Win32TimeOf(stamp, &utc)) {
    return Fail(DosStatus::Error(de::kInvalidFunction));
  }
  if (!SetFileTime(h->win32, nullptr, nullptr, &utc)) return FailWin32();
  return DosStatus::Ok();
}

DosResult<FileIdentity> WindowsHost::GetFileIdentity(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail<FileIdentity>(DosStatus::Error(de::kInvalidHandle));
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
  if (h == nullptr) return Fail<DosHandle>(DosStatus::Error(de::kInvalidHandle));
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
  handles_[target] = copy;
  return DosStatus::Ok();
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
    MoveFileExW(away.c_str(), where.path.c_str(), 0);
    return Fail(MapWin32Error(error));
  }
  if (!DeleteFileW(where.path.c_str())) return FailWin32();
  return DosStatus::Ok();
}

DosResult<DosHandle> WindowsHost::CreateUnnamedFile(
    const std::string& directory) {
  Resolved where = Resolve(DirectoryPath(directory));
  if (!where.status.ok()) return Fail<DosHandle>(where.status);
  if (!NamesDirectory(where)) {
    return Fail<DosHandle>(DosStatus::Error(de::kPathNotFound));
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = JoinWin32(where.path, UnplacedName());
    HANDLE file = ::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    HANDLE existing = ::CreateFileW(
        target.path.c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr);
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
      DWORD error = wrote < got && GetLastError() == 0 ? ERROR_DISK_FULL
                                                       : GetLastError();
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

DosResult<std::uint8_t> WindowsHost::GetFileAttributes(const std::string& path) {
  Resolved where = Resolve(path);
  if (!where.status.ok()) return Fail<std::uint8_t>(where.status);
  if (where.device) return {DosStatus::Ok(), 0};
  DWORD found = GetFileAttributesW(where.path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      DWORD parent = GetFileAttributesW(ParentOf(where.path).c_str());
      if (parent == INVALID_FILE_ATTRIBUTES ||
          (parent & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_PATH_NOT_FOUND;
      }
    }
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
  DWORD wanted = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileAttributesW(where.path.c_str(), wanted)) return FailWin32();
  return DosStatus::Ok();
}

// --- Directory searches --------------------------------------------------------

FindRecord* WindowsHost::TransferArea() { return area_; }

void WindowsHost::SetTransferArea(FindRecord* area) { area_ = area; }

DosStatus WindowsHost::FindFirst(const std::string& pattern,
                                 std::uint8_t attribute_mask) {
  if (!NamesAnEntry(ParseDosPath(pattern))) {
    return Fail(DosStatus::Error(de::kPathNotFound));
  }
  std::string_view last = LastComponent(pattern);
  Resolved where =
      Resolve(DirectoryPath(pattern.substr(0, pattern.size() - last.size())));
  if (!where.status.ok()) return Fail(where.status);
  if (!NamesDirectory(where)) {
    return Fail(DosStatus::Error(de::kPathNotFound));
  }
  // A root, "." or ".." names a directory rather than a pattern in one.
  if (last.empty() || last == "." || last == "..") {
    return Fail(DosStatus::Error(de::kNoMoreFiles));
  }
  const std::uint8_t kChosen =
      attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  std::vector<FindRecord> snapshot;
  std::vector<FindRecord> dots;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(JoinWin32(where.path, L"*").c_str(),
                                   FindExInfoStandard, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring_view name = data.cFileName;
      if (name.substr(0, kUnnamedPrefix.size()) == kUnnamedPrefix) continue;
      bool dot = name == L"." || name == L"..";
      if (dot && where.is_root) continue;
      std::string dos_name =
          dot ? OemOf(name) : DosNameOf(name, data.cAlternateFileName);
      if (!MatchesDosPattern(last, dos_name)) continue;
      std::uint8_t attributes = DosAttributesOf(data.dwFileAttributes);
      if ((attributes & kChosen & ~attribute_mask) != 0) continue;
      FindRecord record;
      record.attribute = attributes;
      FileDateTime stamp = DosStampOf(data.ftLastWriteTime);
      record.date = stamp.date;
      record.time = stamp.time;
      if ((attributes & attribute::kDirectory) == 0) {
        record.size = data.nFileSizeHigh != 0 ? 0xFFFFFFFFu : data.nFileSizeLow;
      }
      std::size_t n = std::min<std::size_t>(dos_name.size(), 12);
      std::copy_n(dos_name.begin(), n, record.name.begin());
      (dot ? dots : snapshot).push_back(record);
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  // "." and ".." come first, as DOS lists them.
  std::sort(dots.begin(), dots.end(), [](const FindRecord& a, const FindRecord& b) {
    return std::string_view(a.name.data()) < std::string_view(b.name.data());
  });
  std::sort(snapshot.begin(), snapshot.end(),
            [](const FindRecord& a, const FindRecord& b) {
              return std::string_view(a.name.data()) <
                     std::string_view(b.name.data());
            });
  snapshot.insert(snapshot.begin(), dots.begin(), dots.end());
  if (snapshot.empty()) return Fail(DosStatus::Error(de::kNoMoreFiles));
  *area_ = searches_.Hold(std::move(snapshot));
  return DosStatus::Ok();
}

DosStatus WindowsHost::FindNext() {
  std::optional<FindRecord> next = searches_.Next(*area_);
  if (!next) return Fail(DosStatus::Error(de::kNoMoreFiles));
  *area_ = *next;
  return DosStatus::Ok();
}

// --- Programs ----------------------------------------------------------------------

std::vector<wchar_t> WindowsHost::ChildEnvironment() const {
  std::vector<std::wstring> strings;
  bool guarded = false;
  for (const std::string& entry : environment_) {
    if (entry.empty()) continue;
    std::wstring wide = WideOf(entry);
    if (EqualsIgnoringCase(entry.substr(0, entry.find('=') + 1),
                           "NODEFAULTCURRENTDIRECTORYINEXEPATH=")) {
      guarded = true;
    }
    strings.push_back(std::move(wide));
  }
  if (!guarded) strings.emplace_back(kGuardVariable);
  // Windows wants the block sorted by name, without regard to case.
  std::stable_sort(strings.begin(), strings.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return _wcsicmp(a.c_str(), b.c_str()) < 0;
                   });
  std::vector<wchar_t> block;
  for (const std::wstring& s : strings) {
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

DosStatus WindowsHost::Execute(const std::string& program,
                               const std::string& tail) {
  std::string text;
  if (!tail.empty()) {
    std::size_t count = static_cast<std::uint8_t>(tail[0]);
    text = tail.substr(1, std::min(count, tail.size() - 1));
  }
  Resolved where = Resolve(program);
  if (!where.status.ok() && !where.device) return Fail(where.status);
  std::wstring path = where.path;
  bool is_command_com = EqualsIgnoringCase(LastComponent(program), "COMMAND.COM");
  if (where.device ||
      GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!is_command_com || program_directory_.empty()) {
      return Fail(DosStatus::Error(de::kFileNotFound));
    }
    path = JoinWin32(program_directory_, L"cmdinterp.exe");
  }
  // The "\\?\" form is Win32's, no program's: the child sees its name as
  // users write it.
  std::wstring shown = path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path;
  std::wstring line = QuotedProgram(shown);
  std::wstring wide_text = WideOf(text);
  if (EqualsIgnoringCase(OemOf(NameOf(path)), "CMD.EXE")) {
    wide_text = GuardedCmdExeText(wide_text, program_directory_);
  }
  if (!wide_text.empty()) line += L" " + wide_text;

  HANDLE standard[3];
  for (DosHandle h = 0; h < 3; ++h) {
    Handle* own = Find(h);
    standard[h] = own == nullptr ? INVALID_HANDLE_VALUE : own->win32;
    if (own != nullptr) {
      SetHandleInformation(standard[h], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = standard[0];
  startup.hStdOutput = standard[1];
  startup.hStdError = standard[2];
  PROCESS_INFORMATION child{};
  std::vector<wchar_t> environment = ChildEnvironment();
  std::wstring working = directories_.WorkingPath();
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  BOOL started = CreateProcessW(path.c_str(), writable.data(), nullptr, nullptr,
                                TRUE, CREATE_UNICODE_ENVIRONMENT,
                                environment.data(), working.c_str(), &startup,
                                &child);
  DWORD error = GetLastError();
  for (HANDLE h : standard) {
    if (h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  if (!started) {
    DosStatus failed = MapWin32Error(error);
    if (failed.error() == de::kAccessDenied) failed = DosStatus::Error(de::kBadFormat);
    return Fail(failed);
  }
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  child_return_code_ = static_cast<std::uint8_t>(code & 0xFF);
  CloseHandle(child.hProcess);
  return DosStatus::Ok();
}

std::uint8_t WindowsHost::ChildReturnCode() { return child_return_code_; }

void WindowsHost::SetEnvironmentStrings(std::vector<std::string> strings) {
  environment_ = std::move(strings);
}

namespace {

std::atomic<bool> break_pressed{false};

BOOL WINAPI NoteBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  break_pressed = true;
  return TRUE;
}

}  // namespace

bool WindowsHost::TakeBreak() {
  static const bool noticing = SetConsoleCtrlHandler(NoteBreak, TRUE) != 0;
  if (!noticing) return false;
  return break_pressed.exchange(false);
}

// --- Directories -----------------------------------------------------------------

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
  if (where.is_root || _wcsnicmp(working.c_str(), removed.c_str(),
                                 removed.size()) == 0) {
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

DosServices::ProgramSearch WindowsHost::ProgramSearchOrder() {
  return ProgramSearch::kSuiteDirectoryFirst;
}

// --- Platform properties --------------------------------------------------------

// Win32's MAX_PATH less its NUL: longer names do not reach cmd.exe.
std::size_t WindowsHost::MaxFullNameLength() { return MAX_PATH - 1; }

// cmd.exe takes command lines of up to 8191 characters.
std::size_t WindowsHost::MaxCommandLength() { return 8191 - 3; }

std::size_t WindowsHost::MaxSearchPatternLength() { return MaxFullNameLength(); }

std::string_view WindowsHost::PathSeparators() { return "\\:/"; }

// Win32's longest name of one component.
std::size_t WindowsHost::MaxNameLength() { return 255; }

}  // namespace platform::windows

namespace platform {

std::unique_ptr<DosServices> HostFromMain(int, char**) {
  return windows::WindowsHost::FromProcess();
}

std::string HostHelperDirectory() {
  return windows::OemOf(windows::SuiteProgramDirectory());
}

std::string HostProgramDirectory() { return HostHelperDirectory(); }

}  // namespace platform
