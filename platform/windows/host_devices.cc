// Devices and the console: NUL and CON opened by name, what a handle says
// of its device, keys waited for and breaks pressed.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/windows/host_entries.h"
#include "platform/windows/host_errors.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

namespace dev = device_info;

DosStatus WindowsHost::DirectConsoleOutput(std::uint8_t byte) {
  auto written =
      WriteFile(kStandardOutput, std::span<const std::uint8_t>(&byte, 1));
  return written.status;
}

void WindowsHost::WaitForKey() {
  Handle* in = Find(kStandardInput);
  if (in == nullptr) return;
  if (in->kind != HandleKind::kConsole) {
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

DosResult<std::uint16_t> WindowsHost::DeviceInformation(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr)
    return Fail<std::uint16_t>(DosStatus::Error(de::kInvalidHandle));
  std::uint16_t info = 0;
  switch (h->kind) {
    case HandleKind::kConsole:
      info = dev::kCharacterDevice | dev::kConsoleInput | dev::kConsoleOutput;
      break;
    case HandleKind::kNull:
      info = dev::kCharacterDevice | dev::kNullDevice;
      break;
    case HandleKind::kFile:
    case HandleKind::kOther:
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
  if (h->kind == HandleKind::kFile || h->kind == HandleKind::kOther) {
    return Fail(DosStatus::Error(de::kInvalidFunction));
  }
  h->raw = (info & dev::kRawMode) != 0;
  return DosStatus::Ok();
}

DosResult<bool> WindowsHost::InputReady(DosHandle handle) {
  Handle* h = Find(handle);
  if (h == nullptr) return Fail<bool>(DosStatus::Error(de::kInvalidHandle));
  switch (h->kind) {
    case HandleKind::kNull:
      return {DosStatus::Ok(), false};
    case HandleKind::kConsole: {
      DWORD events = 0;
      GetNumberOfConsoleInputEvents(h->win32, &events);
      return {DosStatus::Ok(), events > 0};
    }
    case HandleKind::kOther: {
      DWORD available = 0;
      if (PeekNamedPipe(h->win32, nullptr, 0, nullptr, &available, nullptr)) {
        return {DosStatus::Ok(), available > 0};
      }
      return {DosStatus::Ok(), false};
    }
    case HandleKind::kFile:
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

DosResult<DosHandle> WindowsHost::OpenDevice(const std::string& device,
                                             OpenAccess access) {
  Handle h;
  const wchar_t* name = nullptr;
  if (device == "NUL") {
    name = L"NUL";
    h.kind = HandleKind::kNull;
  } else if (device == "CON") {
    name = access == OpenAccess::kRead ? L"CONIN$" : L"CONOUT$";
    h.kind = HandleKind::kConsole;
  } else {
    return Fail<DosHandle>(
        DosStatus::Critical({critical_error::kNotReady, /*disk=*/false}));
  }
  h.win32 = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (h.win32 == INVALID_HANDLE_VALUE) {
    return Fail<DosHandle>(
        DosStatus::Critical({critical_error::kNotReady, /*disk=*/false}));
  }
  return Install(h);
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

}  // namespace platform::windows
