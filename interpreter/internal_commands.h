// The interpreter's internal commands. Each takes the words after the
// command's name, reports to handle 1 and returns the command's exit code
// (kCommandSucceeded or kCommandFailed).
#ifndef INTERPRETER_INTERNAL_COMMANDS_H_
#define INTERPRETER_INTERNAL_COMMANDS_H_

#include <span>
#include <string>

#include "platform/dos_services.h"

namespace interpreter {

// COPY source [target] [/A] [/B] [/V] [/Y] [/-Y]: a binary copy keeping the
// source's date and time and, on a host that has them, its permissions,
// owner, group and times to the nanosecond. The source may hold wildcards
// (or name a directory, meaning its *.*) when the target is a directory, a
// drive or missing (the current directory). An existing target is
// overwritten only with /Y, or in a batch file without /-Y (and never when
// read-only); otherwise, as nobody answers whether to overwrite, the file
// fails with "File exists".
// Into a directory a file keeps the source's long name. Each copy is
// written into a file that no name shows, committed and only then given the
// target's name, which it never takes from a file that appeared meanwhile
// and, with /Y, takes only from the file that stood there at the start: the
// name holds the old file or the whole new one, and a copy cut short leaves
// nothing. Reports "N file(s) copied" at the end.
int RunCopy(platform::DosServices& dos, std::span<const std::string> words,
            bool in_batch_file);

// DEL pattern [/P] (also ERASE): deletes the files matching the pattern (a
// directory means its *.*). A pattern matching every name asks
// "Are you sure (Y/N)?" first; /P asks for each file. Read-only files are
// refused with "Access denied" and the others still deleted.
int RunDelete(platform::DosServices& dos, std::span<const std::string> words);

}  // namespace interpreter

#endif  // INTERPRETER_INTERNAL_COMMANDS_H_
