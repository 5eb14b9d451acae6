#include "platform/posix/host_names.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "platform/dos_names.h"
#include "platform/little_endian.h"

namespace platform::posix {

namespace {

constexpr std::string_view kHashAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kHashCharacters = 6;
// Salts tried past kSalts for a name whose every choice is shared.
constexpr unsigned kFurtherSalts = 64;

// A byte that may stand in an 8.3 name once upper-cased.
bool IsValidNameByte(char c) {
  char one[2] = {AsciiUpper(std::string_view(&c, 1))[0], 0};
  return IsValidShortName(std::string_view(one, 1));
}

std::string ValidUpperBytes(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    if (IsValidNameByte(c) && c != '~') out += AsciiUpper(std::string_view(&c, 1));
  }
  return out;
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The hash value of each choice comes from one pass over the name.
std::uint32_t HashValue(std::uint64_t name_hash, unsigned salt,
                        std::uint32_t range) {
  std::uint64_t h = salt == 0 ? name_hash : Mix(name_hash ^ salt);
  return static_cast<std::uint32_t>(h % range);
}

// What a hashed name is made of besides its hash.
struct HashedParts {
  char first = '_';
  std::string extension;  // with its ".", or ""
};

HashedParts PartsOf(std::string_view host_name) {
  std::size_t dot = host_name.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  HashedParts parts;
  std::string first = ValidUpperBytes(host_name.substr(0, dot), 1);
  if (!first.empty()) parts.first = first[0];
  if (dot != std::string_view::npos) {
    std::string ext = ValidUpperBytes(host_name.substr(dot + 1), 3);
    if (!ext.empty()) parts.extension = "." + ext;
  }
  return parts;
}

// A choice as one number: the hash value, the first character and the
// extension's characters (never 0), so that two choices are equal exactly
// when their names are.
std::uint64_t ChoiceKey(const HashedParts& parts, std::uint32_t value) {
  std::uint64_t key =
      value | (std::uint64_t{static_cast<unsigned char>(parts.first)} << 32);
  for (std::size_t i = 1; i < parts.extension.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(parts.extension[i])}
           << (32 + 8 * i);
  }
  return key;
}

// The key of the choice that a hashed DOS name spells, if its hash
// characters are of the alphabet.
std::optional<std::uint64_t> ChoiceKeyOf(std::string_view dos_name) {
  HashedParts parts;
  parts.first = dos_name[0];
  std::uint64_t value = 0;
  for (std::size_t i = kHashCharacters; i > 0; --i) {
    std::size_t digit = kHashAlphabet.find(dos_name[1 + i]);
    if (digit == std::string_view::npos) return std::nullopt;
    value = value * kHashAlphabet.size() + digit;
  }
  if (value > UINT32_MAX) return std::nullopt;
  std::size_t dot = dos_name.find('.');
  if (dot != std::string_view::npos) {
    parts.extension = std::string(dos_name.substr(dot));
  }
  return ChoiceKey(parts, static_cast<std::uint32_t>(value));
}

std::string Compose(const HashedParts& parts, std::uint32_t value) {
  std::string name(1, parts.first);
  name += '~';
  for (std::size_t i = 0; i < kHashCharacters; ++i) {
    name += kHashAlphabet[value % kHashAlphabet.size()];
    value /= static_cast<std::uint32_t>(kHashAlphabet.size());
  }
  return name + parts.extension;
}

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(ReadLittleEndian(
      reinterpret_cast<const std::uint8_t*>(bytes.data() + at), 4));
}

std::uint16_t LittleEndian16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(ReadLittleEndian(
      reinterpret_cast<const std::uint8_t*>(bytes.data() + at), 2));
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

bool LooksHashed(std::string_view dos_name) {
  if (!IsValidShortName(dos_name)) return false;
  std::size_t dot = dos_name.find('.');
  std::size_t base = dot == std::string_view::npos ? dos_name.size() : dot;
  return base == 8 && dos_name[1] == '~';
}

bool KeepsOwnSpelling(std::string_view host_name) {
  std::string upper = AsciiUpper(host_name);
  // DOS keeps E5h in the first byte of an entry for a deleted one.
  return IsValidShortName(upper) &&
         static_cast<unsigned char>(upper[0]) != 0xE5 && !DeviceName(upper);
}

std::string HashedName(std::string_view host_name, unsigned salt,
                       std::uint32_t range) {
  return Compose(PartsOf(host_name),
                 HashValue(Fnv1a64(host_name), salt, range));
}

bool IsChoiceOf(std::string_view dos_name, std::string_view host_name,
                std::uint32_t range) {
  if (range == 0 || range > kHashRange) range = kHashRange;
  HashedParts parts = PartsOf(host_name);
  if (dos_name.empty() || dos_name[0] != parts.first) return false;
  std::uint64_t h = Fnv1a64(host_name);
  for (unsigned salt = 0; salt <= kSalts; ++salt) {
    if (Compose(parts, HashValue(h, salt, range)) == dos_name) return true;
  }
  return false;
}

std::string ShortNameOf(std::string_view host_name) {
  return HashedName(host_name);
}

std::string DosNameOf(std::string_view host_name) {
  return KeepsOwnSpelling(host_name) ? AsciiUpper(host_name)
                                     : ShortNameOf(host_name);
}

NameMap::NameMap(std::vector<std::string> host_names, std::uint32_t range)
    : range_(range == 0 || range > kHashRange ? kHashRange : range) {
  std::sort(host_names.begin(), host_names.end());
  host_names.erase(std::unique(host_names.begin(), host_names.end()),
                   host_names.end());
  // Own spellings: of names that upper-case alike, only one spelled in
  // upper case keeps it.
  std::unordered_map<std::string, std::vector<const std::string*>> alike;
  std::vector<const std::string*> hashed;
  for (const std::string& name : host_names) {
    if (KeepsOwnSpelling(name)) {
      alike[AsciiUpper(name)].push_back(&name);
    } else {
      hashed.push_back(&name);
    }
  }
  for (const auto& [upper, names] : alike) spelled_[upper] += names.size();
  for (auto& [upper, names] : alike) {
    for (const std::string* name : names) {
      if (names.size() == 1 || *name == upper) {
        listed_.emplace(upper, *name);
        dos_of_.emplace(*name, upper);
      } else {
        hashed.push_back(name);
      }
    }
  }
  std::sort(hashed.begin(), hashed.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  // Every choice of every hashed name, to tell which are had by one only:
  // as numbers, since a large directory has many.
  std::vector<HashedParts> parts(hashed.size());
  std::vector<std::uint64_t> hashes(hashed.size());
  std::vector<std::uint64_t> all;
  all.reserve(hashed.size() * (kSalts + 1));
  for (std::size_t i = 0; i < hashed.size(); ++i) {
    parts[i] = PartsOf(*hashed[i]);
    hashes[i] = Fnv1a64(*hashed[i]);
    std::size_t first = all.size();
    for (unsigned salt = 0; salt <= kSalts; ++salt) {
      std::uint64_t key =
          ChoiceKey(parts[i], HashValue(hashes[i], salt, range_));
      if (std::find(all.begin() + static_cast<std::ptrdiff_t>(first), all.end(),
                    key) == all.end()) {
        all.push_back(key);
      }
    }
  }
  std::sort(all.begin(), all.end());
  auto owners = [&all](std::uint64_t key) {
    auto [from, to] = std::equal_range(all.begin(), all.end(), key);
    return to - from;
  };
  std::vector<std::size_t> left;
  // A choice spelled like a host name of the directory is that name's: an
  // existing 8.3 name always names itself, and the hashed name moves on to
  // its next choice.
  for (std::size_t i = 0; i < hashed.size(); ++i) {
    bool given = false;
    for (unsigned salt = 0; salt <= kSalts && !given; ++salt) {
      std::uint32_t value = HashValue(hashes[i], salt, range_);
      if (owners(ChoiceKey(parts[i], value)) != 1) continue;
      std::string choice = Compose(parts[i], value);
      if (spelled_.count(choice) != 0) continue;
      listed_.emplace(choice, *hashed[i]);
      dos_of_.emplace(*hashed[i], std::move(choice));
      given = true;
    }
    if (!given) left.push_back(i);
  }
  // Choices that several names share go, first come first served, only to
  // names that have no choice of their own; such a name may change when
  // others go, but is never hidden while a further salt finds a free one.
  for (std::size_t i : left) {
    for (unsigned salt = 0; salt <= kSalts + kFurtherSalts; ++salt) {
      std::string choice =
          Compose(parts[i], HashValue(hashes[i], salt, range_));
      if (spelled_.count(choice) != 0) continue;
      if (listed_.emplace(choice, *hashed[i]).second) {
        dos_of_.emplace(*hashed[i], std::move(choice));
        break;
      }
    }
  }
}

std::optional<std::string> NameMap::Find(const std::string& dos_name) const {
  auto listed = listed_.find(dos_name);
  if (listed != listed_.end()) return listed->second;
  // Spelled like a host name of the directory: it names that file or, of
  // names that differ in case only, none.
  if (!LooksHashed(dos_name) || spelled_.count(dos_name) != 0) {
    return std::nullopt;
  }
  // A name given before others were removed: its file still has it among
  // its choices.
  std::optional<std::uint64_t> key = ChoiceKeyOf(dos_name);
  if (!key) return std::nullopt;
  if (!owners_made_) {
    for (const auto& [host, dos] : dos_of_) AddChoices(host);
    owners_made_ = true;
  }
  auto [from, to] = owners_.equal_range(*key);
  if (from == to || std::next(from) != to) return std::nullopt;
  return *from->second;
}

void NameMap::AddChoices(const std::string& host_name) const {
  HashedParts parts = PartsOf(host_name);
  std::uint64_t h = Fnv1a64(host_name);
  std::uint64_t keys[kSalts + 1];
  for (unsigned salt = 0; salt <= kSalts; ++salt) {
    keys[salt] = ChoiceKey(parts, HashValue(h, salt, range_));
    if (std::find(keys, keys + salt, keys[salt]) == keys + salt) {
      owners_.emplace(keys[salt], &host_name);
    }
  }
}

void NameMap::Remove(const std::string& host_name) {
  auto at = dos_of_.find(host_name);
  if (at == dos_of_.end()) return;
  if (owners_made_) {
    HashedParts parts = PartsOf(host_name);
    std::uint64_t h = Fnv1a64(host_name);
    for (unsigned salt = 0; salt <= kSalts; ++salt) {
      auto [from, to] =
          owners_.equal_range(ChoiceKey(parts, HashValue(h, salt, range_)));
      for (auto it = from; it != to;) {
        it = it->second == &at->first ? owners_.erase(it) : std::next(it);
      }
    }
  }
  auto spelled = spelled_.find(AsciiUpper(host_name));
  if (spelled != spelled_.end() && --spelled->second == 0) {
    spelled_.erase(spelled);
  }
  listed_.erase(at->second);
  dos_of_.erase(at);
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
