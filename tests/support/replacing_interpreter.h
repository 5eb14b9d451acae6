// A small stand-in for an interpreter whose COPY replaces its target, as
// DOS's own and cmd.exe do, for runs on the simulated machine: it carries
// out "copy [/Y] SOURCE TARGET >NUL" and "del NAME >NUL" and nothing else.
//
// Its COPY creates or truncates the target (a directory target takes the
// source's name in it), writes it in pieces of kCopyPiece bytes, gives it
// the source's date and closes it, without committing it: stopped midway it
// leaves a partial file under the target's name. From DOS 6.20 on, without
// "/Y", it asks before it replaces an existing file: it waits for a key
// (WaitForKey) and takes no key for "no", leaving the file as it was. Its
// output goes to NUL, as the commands ask: it writes nothing anywhere.
// A command it does not know throws std::invalid_argument, so that a test
// sees what it was handed.
#ifndef TESTS_SUPPORT_REPLACING_INTERPRETER_H_
#define TESTS_SUPPORT_REPLACING_INTERPRETER_H_

#include <cstddef>

#include "platform/dos_services.h"

namespace test_support {

inline constexpr std::size_t kCopyPiece = 8192;

// Runs the command of the process's tail ("/C" and the command).
void RunReplacingInterpreter(platform::DosServices& dos);

}  // namespace test_support

#endif  // TESTS_SUPPORT_REPLACING_INTERPRETER_H_
