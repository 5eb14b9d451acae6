#include "platform/dos_names.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool IsShortNameCharacter(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 0x21) return false;
  if (u >= 0x80) return true;
  if (c >= 'a' && c <= 'z') return false;
  static constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
  return kForbidden.find(c) == std::string_view::npos;
}

}  // namespace

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperByte(c);
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerByte(c);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  }
  return true;
}

bool IsValidShortName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) {
    return false;
  }
  for (char c : base) {
    if (!IsShortNameCharacter(c)) return false;
  }
  for (char c : ext) {
    if (!IsShortNameCharacter(c)) return false;
  }
  return true;
}

std::string ElevenCharacterForm(std::string_view name) {
  std::string out(11, ' ');
  std::size_t dot = name.find('.');
  // "." and ".." are names of their own.
  if (name == "." || name == "..") {
    out.replace(0, name.size(), name);
    return out;
  }
  std::string_view base = name.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [&out](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  std::string p = ElevenCharacterForm(pattern);
  std::string n = ElevenCharacterForm(name);
  for (std::size_t i = 0; i < 11; ++i) {
    if (p[i] == '?') continue;
    if (UpperByte(p[i]) != UpperByte(n[i])) return false;
  }
  return true;
}

bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcard(std::string_view path) {
  return LastComponent(path).find_first_of("*?") != std::string_view::npos;
}

std::string_view LastComponent(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    cut = (path.size() >= 2 && path[1] == ':') ? 1 : std::string_view::npos;
  }
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string CommandTailText(std::string_view tail) {
  if (tail.empty()) return std::string();
  std::size_t count = static_cast<unsigned char>(tail[0]);
  std::string_view text = tail.substr(1);
  std::size_t end = text.find('\r');
  if (end == std::string_view::npos) end = std::min(text.size(), count);
  return std::string(text.substr(0, end));
}

std::optional<std::string> DeviceName(std::string_view path) {
  std::string_view last = LastComponent(path);
  std::string base = AsciiUpper(last.substr(0, last.find('.')));
  static constexpr std::array<std::string_view, 12> kDevices = {
      "NUL",  "CON",  "PRN",  "AUX",  "COM1", "COM2",
      "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (std::string_view d : kDevices) {
    if (base == d) return base;
  }
  return std::nullopt;
}

std::uint16_t PackDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

DosDate UnpackDate(std::uint16_t packed) {
  return DosDate{1980 + (packed >> 9), (packed >> 5) & 0x0F, packed & 0x1F};
}

std::uint16_t PackTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) |
                                    (second / 2));
}

}  // namespace platform
