// DOS name rules that every implementation of the services shares: 8.3
// names, wildcard matching as DOS does it, the device names, packed dates,
// the text of a command tail.
#ifndef PLATFORM_DOS_NAMES_H_
#define PLATFORM_DOS_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// a to z become A to Z; every other byte is unchanged.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// A valid DOS 8.3 name: 1 to 8 name characters, optionally "." and 1 to 3
// extension characters, none of them a control character, a blank or one of
// " * + , . / : ; < = > ? [ \ ] |  (a byte of 80h and above is allowed).
// Upper-case letters only: call on AsciiUpper(name) to ask whether a host
// name becomes a valid 8.3 name.
bool IsValidShortName(std::string_view name);

// The 11-character blank-padded form of a name or pattern ("A.ZIP" gives
// "A       ZIP"); "*" fills the rest of its field with "?". The name part
// ends at the first "." and is cut to 8 characters, the extension to 3.
std::string ElevenCharacterForm(std::string_view name);

// Whether a name matches a pattern as DOS's find first matches them: both
// in the 11-character form, "?" matching any character, a blank included.
// Letters are compared without regard to case.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// Whether the last component of a path names a DOS character device in any
// directory and with any extension: NUL, CON, PRN, AUX, COM1 to COM4, LPT1 to
// LPT3, CLOCK$. Returns the device's name in upper case.
std::optional<std::string> DeviceName(std::string_view path);

// DOS packed dates and times.
struct DosDate {
  int year = 1980;  // 1980 to 2107
  int month = 1;
  int day = 1;
};
std::uint16_t PackDate(int year, int month, int day);
DosDate UnpackDate(std::uint16_t packed);
std::uint16_t PackTime(int hour, int minute, int second);

// Whether the byte separates a DOS path's components: "\" or "/".
bool IsDosSeparator(char c);

// The last component of a DOS path (after the last "\", "/" or drive colon).
std::string_view LastComponent(std::string_view path);

// Whether the last component of a DOS path holds a wildcard, "*" or "?".
bool HasWildcard(std::string_view path);

// The text of a command tail in the DOS layout (count byte, text, CR): the
// bytes after the count up to the first CR, or the count's bytes where no CR
// follows. A text longer than 255 bytes, as a host takes it, has only the
// low byte of its length in the count; its CR ends it.
std::string CommandTailText(std::string_view tail);

}  // namespace platform

#endif  // PLATFORM_DOS_NAMES_H_
