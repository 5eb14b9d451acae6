// How the POSIX host presents its own names and file metadata in DOS form.
// Pure functions, no file system access; the host (posix_host.h) applies them.
//
// Short names. A host name that upper-cases to a valid 8.3 name is listed
// under that upper-cased name. Any other name (a "long" name) gets a short
// name computed from the host name alone, so that it is the same in every
// process and every run:
//   - the base is the host name up to its last "." (a leading "." does not
//     start an extension, so ".profile" has no extension), the extension what
//     follows that ".";
//   - the readable prefix is the first 5 characters of the base that are
//     valid 8.3 characters once upper-cased (letters upper-cased; blanks,
//     dots and + , ; = [ ] and the like skipped);
//   - then "~", then characters of a 64-bit FNV-1a hash of the whole host
//     name, written in the alphabet 0-9 A-Z, until the base is 8 characters
//     long (at least 2 hash characters);
//   - then, when the extension holds valid characters, "." and its first
//     three valid characters upper-cased.
// So "photos-2019.zip" becomes "PHOTO~" plus two hash characters and ".ZIP".
// The result is always a valid 8.3 name (IsValidShortName).
//
// Which of several names in one directory is listed under a DOS name is the
// host's business (posix_host.h): a real 8.3 name always wins over a short
// name that collides with it.
#ifndef PLATFORM_POSIX_HOST_NAMES_H_
#define PLATFORM_POSIX_HOST_NAMES_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace platform::posix {

// 64-bit FNV-1a of the bytes.
std::uint64_t Fnv1a64(std::string_view bytes);

// Whether the host name is listed under its own upper-cased spelling.
bool IsShortHostName(std::string_view host_name);

// The short name of a long host name by the scheme above. Also defined for
// names that are short already (the scheme is applied all the same).
std::string ShortNameOf(std::string_view host_name);

// The DOS name under which a host name is listed, before collisions are
// settled: the upper-cased name when it is a valid 8.3 name, else its short
// name.
std::string DosNameOf(std::string_view host_name);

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
