// The usage text that every program of the suite gives when its whole
// command tail is "/?" or "--help".
#ifndef PLATFORM_USAGE_H_
#define PLATFORM_USAGE_H_

#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace platform {

// Whether the tail (the bytes up to the first CR or NUL, blanks at the front
// skipped) is exactly "/?" or "--help", the latter in any case. Blanks after
// it, or anything else, make a tail like any other.
bool AsksForUsage(std::string_view tail_bytes);

// Where the text says what differs from one platform to the next: each
// kSeparatorsMark in it becomes the platform's path separators, each in
// double quotes ("\", ":" or "/"), and each kNameLengthMark the longest
// name of one part of a path, in digits.
inline constexpr std::string_view kSeparatorsMark = "%SEPARATORS%";
inline constexpr std::string_view kNameLengthMark = "%NAMELENGTH%";

// Writes the text, its marks filled in, to standard output, each "\n" as CR LF, and after it the
// line that says where the program's documentation is on this platform:
// its man page ("See sorvelin(1).") where the suite installs man pages, the
// README.txt that comes with the programs on Windows. `program` is the
// program's name in lower case. A failing write is not reported: the
// program ends with 0 either way.
void WriteUsage(DosServices& dos, std::string_view text,
                std::string_view program);

// That last line, with its "\n".
std::string DocumentationLine(std::string_view program);

}  // namespace platform

#endif  // PLATFORM_USAGE_H_
