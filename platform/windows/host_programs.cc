// Child processes: the command line and environment a program is started
// with, cmd.exe kept to the suite's own programs, and the wait for its end.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

namespace {

constexpr wchar_t kGuardVariable[] = L"NoDefaultCurrentDirectoryInExePath=1";

// Where cmd.exe's own rules of quoting apply, a program path is quoted and
// the tail follows after a blank.
std::wstring QuotedProgram(const std::wstring& path) {
  return L"\"" + path + L"\"";
}

bool IsCommandWordCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
         (c >= L'0' && c <= L'9') || c == L'_' || c == L'-' || c == L'$';
}

// cmd.exe looks for a program in the current directory before PATH, and
// Wine's cmd.exe ignores NoDefaultCurrentDirectoryInExePath: a command whose
// word names one of the suite's programs beside this one gets that
// program's full path, so that none planted in the current directory runs.
// "/S" makes cmd.exe take the text between the outer quotes as it stands.
std::optional<std::wstring> GuardedCmdExeText(
    std::wstring_view text, const std::wstring& suite_directory) {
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
  bool ends_word =
      end == text.size() ||
      std::wstring_view(L" \t/<>|").find(text[end]) != std::wstring_view::npos;
  std::wstring program = suite_directory + L"\\" + word + L".exe";
  if (word.empty() || !ends_word) return std::wstring(text);
  DWORD found = GetFileAttributesW((L"\\\\?\\" + program).c_str());
  if (found == INVALID_FILE_ATTRIBUTES ||
      (found & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::wstring(text);
  }
  // cmd.exe reads "%" and '"' even between quotes: a folder named so is
  // given by its short name.
  if (program.find_first_of(L"%!\"") != std::wstring::npos) {
    wchar_t short_path[MAX_PATH + 1];
    DWORD n = GetShortPathNameW(program.c_str(), short_path, MAX_PATH + 1);
    // Without a spelling cmd.exe takes as it stands, nothing is run rather
    // than have cmd.exe look for the program in the current folder.
    if (n == 0 || n > MAX_PATH) return std::nullopt;
    program.assign(short_path, n);
    if (program.find_first_of(L"%!\"") != std::wstring::npos) return std::nullopt;
  }
  return L"/S /C \"\"" + program + L"\"" + std::wstring(text.substr(end)) +
         L"\"";
}

}  // namespace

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

WindowsHost::Resolved WindowsHost::SystemCmdExe() {
  Resolved where;
  wchar_t system[MAX_PATH + 1];
  UINT n = GetSystemDirectoryW(system, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) {
    where.status = DosStatus::Error(de::kFileNotFound);
    return where;
  }
  where.path = JoinWin32(L"\\\\?\\" + std::wstring(system, n), L"cmd.exe");
  return where;
}

DosStatus WindowsHost::Execute(const std::string& program,
                               const std::string& tail) {
  std::string text = CommandTailText(tail);
  Resolved where = Resolve(program);
  // A bare "cmd.exe" (COMSPEC=cmd.exe) is Windows' own, never one that
  // stands in the current folder.
  if (EqualsIgnoringCase(program, "CMD.EXE")) where = SystemCmdExe();
  if (!where.status.ok() && !where.device) return Fail(where.status);
  std::wstring path = where.path;
  bool is_command_com =
      EqualsIgnoringCase(LastComponent(program), "COMMAND.COM");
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
    std::optional<std::wstring> guarded =
        GuardedCmdExeText(wide_text, program_directory_);
    if (!guarded) return Fail(DosStatus::Error(de::kAccessDenied));
    wide_text = std::move(*guarded);
  }
  if (!wide_text.empty()) line += L" " + wide_text;

  HANDLE standard[3];
  for (DosHandle h = 0; h < 3; ++h) {
    Handle* own = Find(h);
    standard[h] = own == nullptr ? INVALID_HANDLE_VALUE : own->win32;
    if (own != nullptr) {
      SetHandleInformation(standard[h], HANDLE_FLAG_INHERIT,
                           HANDLE_FLAG_INHERIT);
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
  BOOL started =
      CreateProcessW(path.c_str(), writable.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(),
                     working.c_str(), &startup, &child);
  DWORD error = GetLastError();
  for (HANDLE h : standard) {
    if (h != INVALID_HANDLE_VALUE)
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  if (!started) {
    DosStatus failed = MapWin32Error(error);
    if (failed.error() == de::kAccessDenied)
      failed = DosStatus::Error(de::kBadFormat);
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

}  // namespace platform::windows
