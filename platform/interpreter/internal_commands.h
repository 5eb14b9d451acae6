// The interpreter's internal commands. Each takes the words after the
// command's name, reports to handle 1 and returns the command's exit code
// (kCommandSucceeded or kCommandFailed).
#ifndef PLATFORM_INTERPRETER_INTERNAL_COMMANDS_H_
#define PLATFORM_INTERPRETER_INTERNAL_COMMANDS_H_

#include <span>
#include <string>

#include "platform/dos_services.h"

namespace platform::interpreter {

// COPY source [target] [/A] [/B] [/V] [/Y] [/-Y]: a binary copy keeping the
// source's date and time. The source may hold wildcards (or name a
// directory, meaning its *.*) when the target is a directory, a drive or
// missing (the current directory); a file target is overwritten unless it
// is read-only. Into a directory a file keeps the source's long name. Each
// copy is written under a temporary name beside the target, committed and
// only then renamed into place, so the target's name never holds a partial
// copy. Reports "N file(s) copied" at the end.
int RunCopy(DosServices& dos, std::span<const std::string> words);

// DEL pattern [/P] (also ERASE): deletes the files matching the pattern (a
// directory means its *.*). A pattern matching every name asks
// "Are you sure (Y/N)?" first; /P asks for each file. Read-only files are
// refused with "Access denied" and the others still deleted.
int RunDelete(DosServices& dos, std::span<const std::string> words);

}  // namespace platform::interpreter

#endif  // PLATFORM_INTERPRETER_INTERNAL_COMMANDS_H_
