// Makes an unplaced file in its working directory, as a copy does before it
// names the file, writes to it, says "held" on its output and waits to be
// killed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/windows/windows_host.h"

int main() {
  auto host = platform::windows::WindowsHost::FromProcess();
  auto made = host->CreateUnnamedFile("");
  if (!made.ok()) return 1;
  const std::uint8_t kBytes[] = {'P', 'K', 3, 4};
  if (!host->WriteFile(made.value, std::span<const std::uint8_t>(kBytes))
           .ok()) {
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
