#include "lister/listing_format.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lister {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTitles =
    "    Length Meth     Packed Save Date       Time  CRC-32   Fl";
constexpr std::string_view kSeparator =
    "---------- ---- ---------- ---- ---------- ----- -------- --";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Writes `value` right-aligned into the `width` characters that end at
// `end`, padding with blanks; the caller has made sure it fits.
void PutRight(std::uint64_t value, char* end, std::size_t width) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (p > end - width) *--p = ' ';
}

// Two digits, "00" to "99"; DOS dates and times never need more.
void PutTwoDigits(unsigned value, char* at) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// A size into a ten-character field.
void PutSize(std::uint64_t value, char* at) {
  constexpr std::uint64_t kLargestPlain = 9'999'999'999ULL;
  constexpr std::string_view kSuffixes = "KMGTP";
  if (value <= kLargestPlain) {
    PutRight(value, at + 10, 10);
    return;
  }
  std::size_t unit = 0;
  value /= 1024;
  while (value > 999'999'999ULL) {
    value /= 1024;
    ++unit;
  }
  PutRight(value, at + 9, 9);
  at[9] = kSuffixes[unit];
}

// The space saved into a four-character field.
void PutSaving(std::uint64_t uncompressed, std::uint64_t compressed, char* at) {
  if (uncompressed == 0 && compressed == 0) {
    std::copy_n("  0%", 4, at);
    return;
  }
  if (uncompressed == 0) {
    std::copy_n("----", 4, at);
    return;
  }
  // In floating point, as the sizes can be near 2^64; cut towards zero, so
  // that 100% means nothing at all is left.
  long double saved = 100.0L *
                      (static_cast<long double>(uncompressed) -
                       static_cast<long double>(compressed)) /
                      static_cast<long double>(uncompressed);
  if (saved <= -100.0L) {
    std::copy_n("----", 4, at);
    return;
  }
  int percent = static_cast<int>(saved);
  at[3] = '%';
  if (percent < 0) {
    at[0] = '-';
    PutRight(static_cast<std::uint64_t>(-percent), at + 3, 2);
    if (at[1] == ' ') std::swap(at[0], at[1]);
  } else {
    PutRight(static_cast<std::uint64_t>(percent), at + 3, 3);
  }
}

void AppendLine(std::string_view line, std::string& out) {
  out.append(line);
  out.append(kLineEnd);
}

}  // namespace

std::string ShownName(std::string_view stored_name) {
  std::string_view name = stored_name;
  while (!name.empty() && IsSeparator(name.back())) name.remove_suffix(1);
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);

  std::string shown;
  shown.reserve(name.size());
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('^');
      shown.push_back(static_cast<char>(byte ^ 0x40));
    } else {
      shown.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(c - 32)
                                                 : c);
    }
  }
  return shown;
}

std::string MethodName(std::uint16_t method) {
  switch (method) {
    case 0:
      return "Stor";
    case 1:
      return "Shrk";
    case 2:
      return "Red1";
    case 3:
      return "Red2";
    case 4:
      return "Red3";
    case 5:
      return "Red4";
    case 6:
      return "Impl";
    case 8:
      return "Defl";
    case 9:
      return "Df64";
    case 10:
      return "DCLi";
    case 12:
      return "BZp2";
    case 14:
      return "LZMA";
    case 18:
      return "Ters";
    case 19:
      return "LZ77";
    case 93:
      return "Zstd";
    case 95:
      return "XZ";
    case 96:
      return "JPEG";
    case 97:
      return "WavP";
    case 98:
      return "PPMd";
    case 99:
      return "AES";
    default:
      break;
  }
  if (method > 9999) return "????";
  std::string number(4, ' ');
  PutRight(method, number.data() + 4, 4);
  return number;
}

void AppendHeading(std::string_view archive_name, std::string& out) {
  AppendMessage("Archive", archive_name, out);
  AppendLine(kTitles, out);
  AppendSeparator(out);
}

void AppendSeparator(std::string& out) { AppendLine(kSeparator, out); }

void AppendMemberLine(const ZipEntry& entry, std::string& out) {
  std::array<char, kNameColumn - 1> line;
  line.fill(' ');
  PutSize(entry.uncompressed_size, &line[0]);
  std::string method = MethodName(entry.method);
  std::copy(method.begin(), method.end(), &line[11]);
  PutSize(entry.compressed_size, &line[16]);
  PutSaving(entry.uncompressed_size, entry.compressed_size, &line[27]);

  unsigned year = 1980 + (entry.dos_date >> 9);
  PutTwoDigits(year / 100, &line[32]);
  PutTwoDigits(year % 100, &line[34]);
  line[36] = '-';
  PutTwoDigits((entry.dos_date >> 5) & 0x0F, &line[37]);
  line[39] = '-';
  PutTwoDigits(entry.dos_date & 0x1F, &line[40]);
  PutTwoDigits(entry.dos_time >> 11, &line[43]);
  line[45] = ':';
  PutTwoDigits((entry.dos_time >> 5) & 0x3F, &line[46]);

  constexpr std::string_view kHex = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    line[49 + i] = kHex[(entry.crc32 >> (28 - 4 * i)) & 0x0F];
  }
  line[58] = entry.encrypted() ? 'E' : '-';
  line[59] = entry.is_directory() ? 'D' : '-';

  out.append(line.data(), line.size());
  out.append(ShownName(entry.name));
  out.append(kLineEnd);
}

void AppendTotals(std::uint64_t members, std::uint64_t uncompressed,
                  std::uint64_t compressed, std::string& out) {
  std::array<char, 32> numbers;
  numbers.fill(' ');
  PutSize(uncompressed, &numbers[0]);
  PutSize(compressed, &numbers[16]);
  PutSaving(uncompressed, compressed, &numbers[27]);
  out.append(numbers.data(), 32);
  out.append(std::to_string(members));
  out.append(members == 1 ? " member" : " members");
  out.append(kLineEnd);
}

void AppendMessage(std::string_view text, std::string_view archive_name,
                   std::string& out) {
  std::string line(text.substr(0, kLongestOtherLine));
  if (!archive_name.empty() && line.size() + 2 < kLongestOtherLine) {
    // Control characters would break the line; show them as in names.
    std::string name;
    for (char c : archive_name) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        name.push_back('^');
        name.push_back(static_cast<char>(byte ^ 0x40));
      } else {
        name.push_back(c);
      }
    }
    line += ": ";
    std::size_t room = kLongestOtherLine - line.size();
    if (name.size() > room) {
      constexpr std::string_view kEllipsis = "...";
      if (room > kEllipsis.size()) {
        line += kEllipsis;
        line += name.substr(name.size() - (room - kEllipsis.size()));
      }
    } else {
      line += name;
    }
  }
  AppendLine(line, out);
}

}  // namespace lister
