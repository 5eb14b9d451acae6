// The Windows host in a fresh directory under the temporary directory, for
// the conformance suite.
#include <windows.h>
#undef CreateFile
#undef DeleteFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef SetEnvironmentStrings
#undef RemoveDirectory

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"
#include "tests/platform/world.h"

namespace platform::testing {

namespace {

namespace fs = std::filesystem;

std::wstring MakeScratchDirectory() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0) throw std::runtime_error("no temporary directory");
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring path = std::wstring(temp, n) + L"PW" +
                        std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(++counter);
    if (CreateDirectoryW(path.c_str(), nullptr)) return path;
  }
  throw std::runtime_error("cannot make a scratch directory");
}

class WindowsWorld : public World {
 public:
  WindowsWorld() : directory_(MakeScratchDirectory()) {
    windows::WindowsHost::Options options;
    options.environment = windows::ProcessEnvironment();
    options.working_directory = directory_;
    host_ = std::make_unique<windows::WindowsHost>(std::move(options));
  }

  ~WindowsWorld() override {
    // Read-only files would stay behind.
    std::error_code ignored;
    for (auto& entry : fs::recursive_directory_iterator(directory_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(directory_, ignored);
  }

  std::string name() const override { return "windows"; }
  DosServices& services() override { return *host_; }

  std::string root() override {
    return "C:\\" + host_->CurrentDirectory(2).value;
  }

  void MakeDirectory(const std::string& relative) override {
    fs::create_directories(directory_ + L"\\" + windows::WideOf(relative));
  }

  void PutFile(const std::string& relative, const FileToPut& file) override {
    std::wstring path = HostPath(relative);
    {
      std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
      out.write(file.bytes.data(),
                static_cast<std::streamsize>(file.bytes.size()));
      if (!out) throw std::runtime_error("cannot write a file");
    }
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(file.year);
    local.wMonth = static_cast<WORD>(file.month);
    local.wDay = static_cast<WORD>(file.day);
    local.wHour = static_cast<WORD>(file.hour);
    local.wMinute = static_cast<WORD>(file.minute);
    local.wSecond = static_cast<WORD>(file.second);
    FILETIME local_time;
    FILETIME utc;
    SystemTimeToFileTime(&local, &local_time);
    LocalFileTimeToFileTime(&local_time, &utc);
    SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    DWORD attributes = file.attributes & (attribute::kReadOnly |
                                          attribute::kHidden |
                                          attribute::kSystem |
                                          attribute::kArchive);
    if (attributes != 0) SetFileAttributesW(path.c_str(), attributes);
  }

  std::optional<std::string> FileBytes(const std::string& relative) override {
    fs::path path(HostPath(relative));
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

  bool Exists(const std::string& relative) override {
    return GetFileAttributesW(HostPath(relative).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }

  std::vector<std::string> AllNames() override {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
      names.push_back(windows::OemOf(entry.path().filename().wstring()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool SupportsLongNames() override { return true; }
  bool SupportsHiddenAttributes() override {
    if (!supports_hidden_) {
      std::wstring probe = directory_ + L"\\probe";
      { std::ofstream touch{fs::path(probe)}; }
      SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_HIDDEN);
      DWORD got = GetFileAttributesW(probe.c_str());
      supports_hidden_ = got != INVALID_FILE_ATTRIBUTES &&
                         (got & FILE_ATTRIBUTE_HIDDEN) != 0;
      SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(probe.c_str());
    }
    return *supports_hidden_;
  }

 private:
  // In the "\\?\" form, so that "NUL" is a name like any other.
  std::wstring HostPath(const std::string& relative) const {
    std::wstring path = L"\\\\?\\" + directory_;
    return relative.empty() ? path : path + L"\\" + windows::WideOf(relative);
  }

  std::wstring directory_;
  std::unique_ptr<windows::WindowsHost> host_;
  std::optional<bool> supports_hidden_;
};

}  // namespace

std::unique_ptr<World> MakeHostWorld() {
  return std::make_unique<WindowsWorld>();
}

// The Windows host has no faster ways to turn off.
std::unique_ptr<World> MakeHostWorldWithoutFastPaths() {
  return std::make_unique<WindowsWorld>();
}

}  // namespace platform::testing
