// The scratch files of CreateScratchFile, deleted when a signal from outside
// ends the program before the program has deleted them: SIGTERM, SIGHUP,
// and SIGINT while the program does not take breaks itself (TakeBreak).
#ifndef PLATFORM_POSIX_SCRATCH_FILES_H_
#define PLATFORM_POSIX_SCRATCH_FILES_H_

#include <string>

namespace platform::posix {

// Deletes the host file at the end by one of those signals (the signal then
// ends the program as it would have). Holds 32 files at once; one more
// goes unheld, as every file does where the handlers cannot be set.
void DeleteAtSignal(const std::string& host_path);

// The file was deleted (or renamed) by the program: no signal deletes it
// any more.
void ForgetAtSignal(const std::string& host_path);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_SCRATCH_FILES_H_
