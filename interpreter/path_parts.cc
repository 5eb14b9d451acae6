#include "interpreter/path_parts.h"

#include "platform/dos_names.h"

namespace interpreter {

using platform::AsciiUpper;
using platform::DosResult;
using platform::DosServices;
using platform::LastComponent;

std::string DirectoryPart(std::string_view path) {
  std::string_view last = LastComponent(path);
  return std::string(path.substr(0, path.size() - last.size()));
}

bool IsDriveOnly(std::string_view path) {
  return path.size() == 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

std::string FullPath(DosServices& dos, std::string path) {
  bool has_drive = path.size() >= 2 && path[1] == ':';
  std::string_view rest = std::string_view(path).substr(has_drive ? 2 : 0);
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) return path;
  std::uint8_t drive = dos.CurrentDrive();
  if (has_drive) {
    drive = static_cast<std::uint8_t>(AsciiUpper(path.substr(0, 1))[0] - 'A');
  }
  DosResult<std::string> here = dos.CurrentDirectory(drive);
  if (!here.ok()) return path;
  std::string full = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  if (!here.value.empty()) full += here.value + "\\";
  return full + std::string(rest);
}

}  // namespace interpreter
