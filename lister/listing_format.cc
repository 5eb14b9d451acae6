#include "lister/listing_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace lister {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTitles =
    "    Length Meth     Packed Save Date       Time  CRC-32   Fl";
constexpr std::string_view kSeparator =
    "---------- ---- ---------- ---- ---------- ----- -------- --";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Writes `value` right-aligned into the blank field that ends at `end`;
// the caller has made sure it fits.
void PutRight(std::uint64_t value, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
}

// A member line before its fields and its name: blanks, with the date's
// and the time's separators.
constexpr auto kBlankMemberLine = [] {
  std::array<char, kNameColumn - 1> line{};
  line.fill(' ');
  line[36] = '-';
  line[39] = '-';
  line[45] = ':';
  return line;
}();

// Each byte's two hexadecimal digits, in lower case.
constexpr auto kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  constexpr std::string_view kHex = "0123456789abcdef";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    pairs[i] = {kHex[i >> 4], kHex[i & 0x0F]};
  }
  return pairs;
}();

// Two digits, "00" to "99"; DOS dates and times never need more.
void PutTwoDigits(unsigned value, char* at) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// A size into a blank ten-character field.
void PutSize(std::uint64_t value, char* at) {
  constexpr std::uint64_t kLargestPlain = 9'999'999'999ULL;
  constexpr std::string_view kSuffixes = "KMGTP";
  if (value <= kLargestPlain) {
    PutRight(value, at + 10);
    return;
  }
  std::size_t unit = 0;
  value /= 1024;
  while (value > 999'999'999ULL) {
    value /= 1024;
    ++unit;
  }
  PutRight(value, at + 9);
  at[9] = kSuffixes[unit];
}

// The space saved into a blank four-character field.
void PutSaving(std::uint64_t uncompressed, std::uint64_t compressed, char* at) {
  if (uncompressed == 0 && compressed == 0) {
    std::copy_n("  0%", 4, at);
    return;
  }
  if (uncompressed == 0) {
    std::copy_n("----", 4, at);
    return;
  }
  // Cut towards zero, so that 100% means nothing at all is left. Sizes up
  // to 2^50 are worked out in whole numbers; beyond, where 100 times their
  // difference would not fit, in floating point, as the sizes can be near
  // 2^64. The two agree wherever both apply: the quotient lies at least
  // 1/2^50 from a whole number unless it is one, far more than a long
  // double can be off.
  constexpr std::uint64_t kExact = std::uint64_t{1} << 50;
  int percent;
  if (uncompressed <= kExact && compressed <= kExact) {
    auto u = static_cast<std::int64_t>(uncompressed);
    auto c = static_cast<std::int64_t>(compressed);
    if (c >= 2 * u) {
      std::copy_n("----", 4, at);
      return;
    }
    percent = static_cast<int>(100 * (u - c) / u);
  } else {
    long double saved = 100.0L *
                        (static_cast<long double>(uncompressed) -
                         static_cast<long double>(compressed)) /
                        static_cast<long double>(uncompressed);
    if (saved <= -100.0L) {
      std::copy_n("----", 4, at);
      return;
    }
    percent = static_cast<int>(saved);
  }
  at[3] = '%';
  if (percent < 0) {
    at[0] = '-';
    PutRight(static_cast<std::uint64_t>(-percent), at + 3);
    if (at[1] == ' ') std::swap(at[0], at[1]);
  } else {
    PutRight(static_cast<std::uint64_t>(percent), at + 3);
  }
}

void AppendLine(std::string_view line, std::string& out) {
  out.append(line);
  out.append(kLineEnd);
}

// Names are gone through a machine word at a time.
using Word = std::uintptr_t;
constexpr std::size_t kWordSize = sizeof(Word);
constexpr Word kOnes = ~Word{0} / 0xFF;
constexpr Word kHighs = kOnes * 0x80;

Word LoadWord(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether a byte of `word` is below `n` (at most 80h).
constexpr bool AnyBelow(Word word, unsigned n) {
  return ((word - kOnes * n) & ~word & kHighs) != 0;
}
constexpr bool AnyEqual(Word word, unsigned char c) {
  return AnyBelow(word ^ (kOnes * c), 1);
}
constexpr bool AnySeparator(Word word) {
  return AnyEqual(word, '/') || AnyEqual(word, '\\');
}
constexpr bool AnyControl(Word word) {
  return AnyBelow(word, 0x20) || AnyEqual(word, 0x7F);
}
// Each byte a to z of `word` made A to Z; every other byte, those from 80h
// on included, as it was.
constexpr Word UpperWord(Word word) {
  Word low_bits = word & ~kHighs;
  Word from_a = low_bits + kOnes * (0x80 - 'a');
  Word past_z = low_bits + kOnes * (0x80 - 'z' - 1);
  Word lower = from_a & ~past_z & ~word & kHighs;
  return word ^ (lower >> 2);
}
static_assert(UpperWord(kOnes * 'a') == kOnes * 'A');
static_assert(UpperWord(kOnes * 'z') == kOnes * 'Z');
static_assert(UpperWord(kOnes * '`') == kOnes * '`');
static_assert(UpperWord(kOnes * '{') == kOnes * '{');
static_assert(UpperWord(kOnes * 0xE1) == kOnes * 0xE1);

// A byte with its high bit set where `word` holds a NUL, and nothing
// elsewhere.
constexpr Word ZeroBytes(Word word) {
  Word low_bits = ~kHighs;
  return ~(((word & low_bits) + low_bits) | word | low_bits);
}

// The stored name's last component: after the last separator, trailing
// separators left out.
std::string_view LastNameComponent(std::string_view stored_name) {
  const char* begin = stored_name.data();
  const char* end = begin + stored_name.size();
  while (end != begin && IsSeparator(end[-1])) --end;
  const char* start = end;
  while (static_cast<std::size_t>(start - begin) >= kWordSize) {
    Word word = LoadWord(start - kWordSize);
    if (AnySeparator(word)) {
      if constexpr (std::endian::native == std::endian::little) {
        // The last separator is the highest byte that is one.
        Word separators = ZeroBytes(word ^ (kOnes * '/')) |
                          ZeroBytes(word ^ (kOnes * '\\'));
        start -= (std::countl_zero(separators) / 8);
        return std::string_view(start, static_cast<std::size_t>(end - start));
      }
      break;
    }
    start -= kWordSize;
  }
  while (start != begin && !IsSeparator(start[-1])) --start;
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Whether the component holds a byte that ShownName shows as two.
bool HoldsControl(std::string_view component) {
  const char* at = component.data();
  std::size_t size = component.size();
  if (size < kWordSize) {
    for (std::size_t i = 0; i < size; ++i) {
      if (IsControl(static_cast<unsigned char>(at[i]))) return true;
    }
    return false;
  }
  // The last word may overlap the one before it.
  for (std::size_t i = 0; i + kWordSize < size; i += kWordSize) {
    if (AnyControl(LoadWord(at + i))) return true;
  }
  return AnyControl(LoadWord(at + size - kWordSize));
}

// How many characters ShownName makes of `component`, which holds controls
// as `controls` says.
std::size_t ShownLength(std::string_view component, bool controls) {
  std::size_t length = component.size();
  if (!controls) return length;
  for (char c : component) length += IsControl(static_cast<unsigned char>(c));
  return length;
}

char UpperByte(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c) - 'a') < 26u
             ? static_cast<char>(c - 32)
             : c;
}

// Writes the characters that ShownName makes of `component`, which holds
// controls as `controls` says, from `out` on.
void PutShown(std::string_view component, bool controls, char* out) {
  const char* at = component.data();
  std::size_t size = component.size();
  if (!controls && size >= kWordSize) {
    // The last word may overlap the one before it: its bytes come out the
    // same again.
    for (std::size_t i = 0; i + kWordSize < size; i += kWordSize) {
      Word word = UpperWord(LoadWord(at + i));
      std::memcpy(out + i, &word, sizeof word);
    }
    Word last = UpperWord(LoadWord(at + size - kWordSize));
    std::memcpy(out + size - kWordSize, &last, sizeof last);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(at[i]);
    if (IsControl(byte)) {
      *out++ = '^';
      *out++ = static_cast<char>(byte ^ 0x40);
    } else {
      *out++ = UpperByte(at[i]);
    }
  }
}

struct Method {
  std::uint16_t number;
  std::string_view name;
};
constexpr Method kMethods[] = {
    {0, "Stor"},  {1, "Shrk"},  {2, "Red1"},  {3, "Red2"},  {4, "Red3"},
    {5, "Red4"},  {6, "Impl"},  {8, "Defl"},  {9, "Df64"},  {10, "DCLi"},
    {12, "BZp2"}, {14, "LZMA"}, {18, "Ters"}, {19, "LZ77"}, {93, "Zstd"},
    {95, "XZ"},   {96, "JPEG"}, {97, "WavP"}, {98, "PPMd"}, {99, "AES"}};

// A method's name into the four blanks of its field: a name from the
// field's first character, a number right-aligned.
void PutMethod(std::uint16_t method, char* at) {
  for (const Method& m : kMethods) {
    if (m.number == method) {
      std::copy(m.name.begin(), m.name.end(), at);
      return;
    }
  }
  if (method > 9999) {
    std::copy_n("????", 4, at);
    return;
  }
  PutRight(method, at + 4);
}

}  // namespace

std::string ShownName(std::string_view stored_name) {
  std::string_view component = LastNameComponent(stored_name);
  bool controls = HoldsControl(component);
  std::string shown(ShownLength(component, controls), '\0');
  PutShown(component, controls, shown.data());
  return shown;
}

std::string MethodName(std::uint16_t method) {
  std::string name(4, ' ');
  PutMethod(method, name.data());
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

void AppendHeading(std::string_view archive_name, std::string& out) {
  AppendMessage("Archive", archive_name, out);
  AppendLine(kTitles, out);
  AppendSeparator(out);
}

void AppendSeparator(std::string& out) { AppendLine(kSeparator, out); }

MemberLine MeasureMemberLine(const ZipEntry& entry) {
  MemberLine line;
  line.component = LastNameComponent(entry.name);
  line.controls = HoldsControl(line.component);
  line.length = (kNameColumn - 1) + ShownLength(line.component, line.controls) +
                kLineEnd.size();
  return line;
}

void PutMemberLine(const ZipEntry& entry, const MemberLine& measured,
                   char* line) {
  std::copy(kBlankMemberLine.begin(), kBlankMemberLine.end(), line);
  PutSize(entry.uncompressed_size, &line[0]);
  PutMethod(entry.method, &line[11]);
  PutSize(entry.compressed_size, &line[16]);
  PutSaving(entry.uncompressed_size, entry.compressed_size, &line[27]);

  unsigned year = 1980 + (entry.dos_date >> 9);
  PutTwoDigits(year / 100, &line[32]);
  PutTwoDigits(year % 100, &line[34]);
  PutTwoDigits((entry.dos_date >> 5) & 0x0F, &line[37]);
  PutTwoDigits(entry.dos_date & 0x1F, &line[40]);
  PutTwoDigits(entry.dos_time >> 11, &line[43]);
  PutTwoDigits((entry.dos_time >> 5) & 0x3F, &line[46]);

  for (int i = 0; i < 4; ++i) {
    const auto& digits = kHexPairs[(entry.crc32 >> (24 - 8 * i)) & 0xFF];
    line[49 + 2 * i] = digits[0];
    line[50 + 2 * i] = digits[1];
  }
  line[58] = entry.encrypted() ? 'E' : '-';
  line[59] = entry.is_directory() ? 'D' : '-';

  PutShown(measured.component, measured.controls, line + (kNameColumn - 1));
  std::copy(kLineEnd.begin(), kLineEnd.end(),
            line + measured.length - kLineEnd.size());
}

void AppendMemberLine(const ZipEntry& entry, std::string& out) {
  MemberLine measured = MeasureMemberLine(entry);
  std::size_t at = out.size();
  out.resize(at + measured.length);
  PutMemberLine(entry, measured, out.data() + at);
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
