#include "platform/windows/host_paths.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/dos_names.h"
#include "platform/dos_path.h"

namespace platform::windows {

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::size_t kReadablePrefix = 5;
constexpr std::string_view kHashAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::vector<std::wstring> SplitComponents(std::wstring_view text) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (wchar_t c : text) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::uint8_t DriveNumber(wchar_t letter) {
  return static_cast<std::uint8_t>(std::towupper(letter) - L'A');
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

std::string ValidUpperBytes(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    std::string one = AsciiUpper(std::string_view(&c, 1));
    if (IsValidShortName(one)) out += one;
  }
  return out;
}

std::uint64_t Fnv1a64(std::wstring_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (wchar_t c : text) {
    for (int shift : {0, 8}) {
      hash ^= static_cast<std::uint8_t>(static_cast<unsigned>(c) >> shift);
      hash *= 0x100000001b3ULL;
    }
  }
  return hash;
}

}  // namespace

std::wstring WideOf(std::string_view oem) {
  if (oem.empty()) return {};
  int n = MultiByteToWideChar(CP_OEMCP, 0, oem.data(),
                              static_cast<int>(oem.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()),
                        wide.data(), n);
  }
  return wide;
}

std::string OemOf(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_OEMCP, 0, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string oem(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()),
                        oem.data(), n, "?", nullptr);
  }
  return oem;
}

bool FitsOemCodePage(std::wstring_view wide) {
  if (wide.empty()) return true;
  BOOL lost = FALSE;
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()),
                      nullptr, 0, nullptr, &lost);
  return !lost && WideOf(OemOf(wide)) == wide;
}

std::uint32_t ExistingDrives() {
  return static_cast<std::uint32_t>(GetLogicalDrives());
}

std::optional<WorkingDirectory> WorkingDirectoryOf(std::wstring_view path) {
  if (path.substr(0, kLongPrefix.size()) == kLongPrefix) {
    path.remove_prefix(kLongPrefix.size());
  }
  if (path.size() < 2 || path[1] != L':' || !IsDriveLetter(path[0])) {
    return std::nullopt;
  }
  WorkingDirectory w;
  w.drive = DriveNumber(path[0]);
  // The host's own absolute paths: their components as Win32 spells them.
  w.components = SplitComponents(path.substr(2));
  return w;
}

DriveDirectories::DriveDirectories(WorkingDirectory working,
                                   const std::vector<std::string>& environment)
    : working_(std::move(working)) {
  // cmd.exe keeps each drive's current directory as "=D:=D:\DIR".
  for (const std::string& entry : environment) {
    if (entry.size() < 5 || entry[0] != '=' || entry[2] != ':' ||
        entry[3] != '=') {
      continue;
    }
    auto other = WorkingDirectoryOf(WideOf(entry.substr(4)));
    if (!other || other->drive == working_.drive ||
        other->drive != DriveNumber(static_cast<wchar_t>(entry[1]))) {
      continue;
    }
    others_.emplace_back(other->drive, std::move(other->components));
  }
}

std::vector<std::wstring> DriveDirectories::Of(std::uint8_t drive) const {
  if (drive == working_.drive) return working_.components;
  for (const auto& [number, components] : others_) {
    if (number == drive) return components;
  }
  return {};
}

std::wstring DriveDirectories::WorkingPath() const {
  std::wstring path(1, static_cast<wchar_t>(L'A' + working_.drive));
  path += L":\\";
  for (std::size_t i = 0; i < working_.components.size(); ++i) {
    if (i > 0) path += L'\\';
    path += working_.components[i];
  }
  return path;
}

void DriveDirectories::Set(const WorkingDirectory& directory) {
  if (directory.drive == working_.drive) {
    working_ = directory;
    return;
  }
  for (auto& [number, components] : others_) {
    if (number == directory.drive) {
      components = directory.components;
      return;
    }
  }
  others_.emplace_back(directory.drive, directory.components);
}

Win32Path Win32PathOf(std::string_view dos_path,
                      const DriveDirectories& directories) {
  Win32Path result;
  result.drive = directories.current_drive();
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    if (!IsDriveLetter(static_cast<unsigned char>(dos_path[0]))) return result;
    result.drive = DriveNumber(static_cast<unsigned char>(dos_path[0]));
  }
  if ((ExistingDrives() & (1u << result.drive)) == 0) return result;
  std::vector<std::wstring> current = directories.Of(result.drive);
  DosWalk walk = WalkDosPath(dos_path, current.size());
  if (!walk.ok()) return result;
  current.resize(walk.kept);
  std::vector<std::wstring> stack = std::move(current);
  for (const std::string& component : walk.components) {
    stack.push_back(WideOf(component));
  }
  result.ok = true;
  result.is_root = stack.empty();
  result.path = std::wstring(kLongPrefix);
  result.path += static_cast<wchar_t>(L'A' + result.drive);
  result.path += L":\\";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) result.path += L'\\';
    result.path += stack[i];
  }
  return result;
}

std::wstring JoinWin32(std::wstring_view directory, std::wstring_view name) {
  std::wstring path(directory);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

std::wstring ParentOf(std::wstring_view path) {
  std::size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring_view::npos) return std::wstring(path);
  std::wstring parent(path.substr(0, slash));
  // "\\?\C:" is no directory; its root is "\\?\C:\".
  if (!parent.empty() && parent.back() == L':') parent += L'\\';
  return parent;
}

std::wstring_view NameOf(std::wstring_view path) {
  std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

std::string DosNameOf(std::wstring_view name, std::wstring_view alternate) {
  if (FitsOemCodePage(name)) {
    std::string upper = AsciiUpper(OemOf(name));
    if (IsValidShortName(upper)) return upper;
  }
  if (!alternate.empty() && FitsOemCodePage(alternate)) {
    std::string upper = AsciiUpper(OemOf(alternate));
    if (IsValidShortName(upper)) return upper;
  }
  std::size_t dot = name.find_last_of(L'.');
  if (dot == 0) dot = std::wstring_view::npos;
  std::string base = OemOf(name.substr(0, dot));
  std::string extension =
      dot == std::wstring_view::npos ? std::string() : OemOf(name.substr(dot + 1));
  std::string shortname = ValidUpperBytes(base, kReadablePrefix) + "~";
  std::uint64_t hash = Fnv1a64(name);
  std::size_t hash_characters = 0;
  while (shortname.size() < 8 || hash_characters < 2) {
    shortname += kHashAlphabet[hash % kHashAlphabet.size()];
    hash /= kHashAlphabet.size();
    ++hash_characters;
  }
  std::string tail = ValidUpperBytes(extension, 3);
  if (!tail.empty()) shortname += "." + tail;
  return shortname;
}

std::string DosPathOf(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\")) path.remove_prefix(4);
  if (FitsOemCodePage(path)) return OemOf(path);
  std::string dos;
  std::wstring walked = L"\\\\?\\";
  std::size_t start = 0;
  for (bool first = true; start <= path.size(); first = false) {
    std::size_t slash = path.find(L'\\', start);
    std::wstring_view part = path.substr(
        start, slash == std::wstring_view::npos ? std::wstring_view::npos
                                                : slash - start);
    if (!first) dos += '\\';
    if (first || FitsOemCodePage(part)) {
      dos += OemOf(part);
    } else {
      WIN32_FIND_DATAW data;
      std::wstring alternate;
      HANDLE found = FindFirstFileExW(JoinWin32(walked, part).c_str(),
                                      FindExInfoStandard, &data,
                                      FindExSearchNameMatch, nullptr, 0);
      if (found != INVALID_HANDLE_VALUE) {
        alternate = data.cAlternateFileName;
        FindClose(found);
      }
      dos += DosNameOf(part, alternate);
    }
    walked = first ? walked + std::wstring(part) + L"\\"
                   : JoinWin32(walked, part);
    if (slash == std::wstring_view::npos) break;
    start = slash + 1;
  }
  return dos;
}

std::wstring WithListedNames(const std::wstring& path) {
  // "\\?\C:\" and what follows it.
  constexpr std::size_t kRootLength = 7;
  if (path.size() <= kRootLength || path.find(L'~') == std::wstring::npos ||
      GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return path;
  }
  std::wstring walked = path.substr(0, kRootLength);
  std::size_t start = kRootLength;
  while (start <= path.size()) {
    std::size_t slash = path.find(L'\\', start);
    std::wstring part = path.substr(
        start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
    std::wstring next = JoinWin32(walked, part);
    if (part.find(L'~') != std::wstring::npos &&
        GetFileAttributesW(next.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (auto listed = FindListedName(walked, OemOf(part))) {
        next = JoinWin32(walked, *listed);
      }
    }
    walked = std::move(next);
    if (slash == std::wstring::npos) break;
    start = slash + 1;
  }
  return walked;
}

std::optional<std::wstring> FindListedName(const std::wstring& directory,
                                           std::string_view dos_name) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(JoinWin32(directory, L"*").c_str(),
                                   FindExInfoStandard, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::wstring> found;
  std::string wanted = AsciiUpper(dos_name);
  do {
    if (DosNameOf(data.cFileName, data.cAlternateFileName) == wanted) {
      found = data.cFileName;
      break;
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return found;
}

}  // namespace platform::windows
