#include "platform/posix/host_names.h"

#include "platform/dos_names.h"

namespace platform::posix {

namespace {

constexpr std::size_t kReadablePrefix = 5;
constexpr std::string_view kHashAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A byte that may stand in an 8.3 name once upper-cased.
bool IsValidNameByte(char c) {
  char one[2] = {AsciiUpper(std::string_view(&c, 1))[0], 0};
  return IsValidShortName(std::string_view(one, 1));
}

std::string ValidUpperBytes(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    if (IsValidNameByte(c)) out += AsciiUpper(std::string_view(&c, 1));
  }
  return out;
}

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return v;
}

std::uint16_t LittleEndian16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(
      static_cast<unsigned char>(bytes[at]) |
      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool IsShortHostName(std::string_view host_name) {
  return IsValidShortName(AsciiUpper(host_name));
}

std::string ShortNameOf(std::string_view host_name) {
  std::size_t dot = host_name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  std::string_view base = host_name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos
                                   ? std::string_view()
                                   : host_name.substr(dot + 1);
  std::string name = ValidUpperBytes(base, kReadablePrefix);
  name += '~';
  std::uint64_t hash = Fnv1a64(host_name);
  while (name.size() < 8) {
    name += kHashAlphabet[hash % kHashAlphabet.size()];
    hash /= kHashAlphabet.size();
  }
  std::string ext = ValidUpperBytes(extension, 3);
  if (!ext.empty()) name += "." + ext;
  return name;
}

std::string DosNameOf(std::string_view host_name) {
  std::string upper = AsciiUpper(host_name);
  return IsValidShortName(upper) ? upper : ShortNameOf(host_name);
}

std::optional<std::uint8_t> ParseDosAttributeValue(std::string_view value) {
  if (value.size() >= 3 && value[0] == '0' &&
      (value[1] == 'x' || value[1] == 'X')) {
    std::uint32_t v = 0;
    std::size_t digits = 0;
    for (std::size_t i = 2; i < value.size() && value[i] != '\0'; ++i) {
      char c = value[i];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      if (++digits > 8) return std::nullopt;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    if (digits == 0) return std::nullopt;
    return static_cast<std::uint8_t>(v & 0xFF);
  }
  if (value.size() >= 16 && value[0] == '\0') {
    std::uint16_t version = LittleEndian16(value, 2);
    if (version != 4 && version != 5) return std::nullopt;
    std::uint32_t valid_flags = LittleEndian32(value, 8);
    if ((valid_flags & 1) == 0) return std::nullopt;
    return static_cast<std::uint8_t>(LittleEndian32(value, 12) & 0xFF);
  }
  return std::nullopt;
}

std::string FormatDosAttributeValue(std::uint8_t attributes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "0x";
  if (attributes >= 0x10) out += kDigits[attributes >> 4];
  out += kDigits[attributes & 0x0F];
  return out;
}

FileDateTime DosDateTimeOf(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    return FileDateTime{PackDate(1980, 1, 1), PackTime(0, 0, 0)};
  }
  int year = local.tm_year + 1900;
  if (year < 1980) return FileDateTime{PackDate(1980, 1, 1), PackTime(0, 0, 0)};
  if (year > 2107) {
    return FileDateTime{PackDate(2107, 12, 31), PackTime(23, 59, 58)};
  }
  return FileDateTime{PackDate(year, local.tm_mon + 1, local.tm_mday),
                      PackTime(local.tm_hour, local.tm_min, local.tm_sec)};
}

std::time_t HostTimeOf(FileDateTime stamp) {
  DosDate date = UnpackDate(stamp.date);
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace platform::posix
