// What a failed DOS call means, in the words that every program of the
// suite prints for it, so that a user reads one cause the same way whichever
// tool reports it.
#ifndef PLATFORM_FAILURE_WORDS_H_
#define PLATFORM_FAILURE_WORDS_H_

#include <string>

#include "platform/dos_services.h"

namespace platform {

// The cause of a failure in a few lower-case words: "file not found", "path
// not found", "access denied", "in use by another program", "disk full",
// "not ready", "write-protected", ... A code without words of its own is
// named by its number ("DOS error 88", "critical error 0Fh"). Success gives
// "no error".
std::string FailureWords(const DosStatus& status);

}  // namespace platform

#endif  // PLATFORM_FAILURE_WORDS_H_
