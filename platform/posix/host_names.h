// How the POSIX host presents its own names and file metadata in DOS form.
// Pure functions, no file system access; the host (posix_host.h) applies them.
//
// Names. Every host name of a directory is listed under a DOS name of its
// own, and that DOS name names that file and no other (NameMap below).
//
// A host name keeps its own spelling, upper-cased, when that is a valid 8.3
// name, its base is no DOS device name (AUX, CON, ...), and no other host
// name of the directory upper-cases to the same spelling; of names that do,
// one spelled in upper case already keeps its spelling. So an existing 8.3
// name always names itself, also one that looks like a hashed name. Every
// other host name gets a hashed name, computed from the host name alone so
// that it is the same in every process and every run, and never spelled
// like a host name of its directory (it then takes a further choice):
//   - the first character of the name that is valid in an 8.3 name once
//     upper-cased ("_" when there is none), then "~";
//   - then six characters of a hash of the whole host name (31 bits of a
//     64-bit FNV-1a, or a salted mix of it for a second choice) in the
//     alphabet 0-9 A-Z;
//   - then, when the extension (what follows the last "."; a leading "."
//     starts none) holds valid characters, "." and its first three valid
//     characters upper-cased.
// So "photos-2019.zip" becomes "P~" plus six hash characters and ".ZIP".
#ifndef PLATFORM_POSIX_HOST_NAMES_H_
#define PLATFORM_POSIX_HOST_NAMES_H_

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_services.h"

namespace platform::posix {

// 64-bit FNV-1a of the bytes.
std::uint64_t Fnv1a64(std::string_view bytes);

// The hash values a hashed name can carry: 36^6, about 31 bits. Tests
// narrow it so that hashed names collide often.
inline constexpr std::uint32_t kHashRange = 2176782336u;

// How many further, salted choices a hashed name has when its first choice
// is taken by another host name.
inline constexpr unsigned kSalts = 4;

// Whether a DOS name has the form of a hashed name: a valid 8.3 name whose
// base is 8 characters long with "~" second.
bool LooksHashed(std::string_view dos_name);

// Whether the host name, alone in its directory, keeps its own spelling.
bool KeepsOwnSpelling(std::string_view host_name);

// The hashed name of the host name: its first choice for salt 0, further
// choices for salts 1 to kSalts. `range` (at most kHashRange) bounds the
// hash.
std::string HashedName(std::string_view host_name, unsigned salt = 0,
                       std::uint32_t range = kHashRange);
std::string ShortNameOf(std::string_view host_name);  // HashedName, salt 0

// Whether the DOS name is one of the host name's hashed choices (salts 0 to
// kSalts).
bool IsChoiceOf(std::string_view dos_name, std::string_view host_name,
                std::uint32_t range = kHashRange);

// The DOS name of a host name alone in its directory.
std::string DosNameOf(std::string_view host_name);

// The DOS names of one directory's host names. One-to-one: each host name
// has a DOS name of its own. Hashed names are given so that a name once
// given keeps naming its file while other host names are removed: a hashed
// choice is taken only when no other host name of the directory has it
// among its own choices (its first and its salted ones); the choices of
// names that differ in case only are all hashed when none of them is
// spelled in upper case.
class NameMap {
 public:
  explicit NameMap(std::vector<std::string> host_names,
                   std::uint32_t range = kHashRange);
  // owners_ points into dos_of_: moving keeps its nodes, copying would not.
  NameMap(const NameMap&) = delete;
  NameMap& operator=(const NameMap&) = delete;
  NameMap(NameMap&&) = default;
  NameMap& operator=(NameMap&&) = default;

  // DOS name to host name, in the order of the DOS names. A host name that
  // no choice is left for (only when the range is narrowed far) is absent.
  const std::map<std::string, std::string>& Listed() const { return listed_; }

  // The host name that an upper-case DOS name names: the one listed under
  // it, else, for a hashed name that no host name of the directory is
  // spelled like, the one host name that has it among its choices. Nothing
  // when there is none, or more than one such.
  std::optional<std::string> Find(const std::string& dos_name) const;

  // Forgets a host name that is gone; the others keep their names.
  void Remove(const std::string& host_name);

 private:
  // Adds the host name's choices to owners_.
  void AddChoices(const std::string& host_name) const;

  std::uint32_t range_;
  std::map<std::string, std::string> listed_;
  std::map<std::string, std::string> dos_of_;  // host name to DOS name
  // The upper-case spellings of the directory's 8.3 host names, with how
  // many host names spell each: no hashed name may take one.
  std::unordered_map<std::string, std::size_t> spelled_;
  // Each host name under each of its choices (salts 0 to kSalts), made on
  // the first look-up of a name no longer listed: without it, each such
  // look-up in a directory of 20,000 names hashed every one of them.
  mutable std::unordered_multimap<std::uint64_t, const std::string*> owners_;
  mutable bool owners_made_ = false;
};

// The extended attribute that holds hidden, system and archive.
inline constexpr char kDosAttributeXattr[] = "user.DOSATTRIB";

// The attribute byte stored in a user.DOSATTRIB value: the hex-string form
// ("0x22", possibly NUL-terminated, digits in either case) or the binary
// records of versions 4 and 5 (empty leading string, then at offset 2 the
// uint16 version, at 4 the union level, at 8 the uint32 valid flags and at 12
// the uint32 attributes, little-endian; the attributes count only when bit 0
// of the valid flags is set). Nothing for any other value.
std::optional<std::uint8_t> ParseDosAttributeValue(std::string_view value);

// The hex-string form written by SetFileAttributes: "0x" and lower-case hex
// digits without leading zeros ("0x22", "0x0").
std::string FormatDosAttributeValue(std::uint8_t attributes);

// A host time as a DOS date and time in local time, clamped to
// 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
FileDateTime DosDateTimeOf(std::time_t when);

// The host time (local time) of a DOS date and time.
std::time_t HostTimeOf(FileDateTime stamp);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HOST_NAMES_H_
