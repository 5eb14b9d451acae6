// The host that this build's programs run on: the POSIX host on Linux, the
// Windows host on Windows. Which one is chosen by the build (the library
// dos_host), so that each program's main is the same on both.
#ifndef PLATFORM_HOST_H_
#define PLATFORM_HOST_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/dos_services.h"

namespace platform {

// The running program's own view of the machine: its command tail, its
// environment and its working directory, from what the process was started
// with.
std::unique_ptr<DosServices> HostFromMain(int argc, char** argv);
// The same for one of the suite's tools, whose users quote a path with
// blanks: where the host's shell made one argument of a quoted word and
// handed over several arguments, such an argument arrives in the command
// tail between double quotes, as the user wrote it. A tail handed over as
// one argument (as Execute hands it) arrives as it is.
std::unique_ptr<DosServices> ToolHostFromMain(int argc, char** argv);

// The program's arguments one by one, where the host starts programs with
// a list of them (argv[1] on, on the POSIX host); empty where a program gets
// one command line that it takes apart itself (Windows), as on DOS.
std::vector<std::string> HostArguments(int argc, char** argv);

// Where the suite's helpers that are no commands of their own (the lister)
// are found; "" when it cannot be told.
std::string HostHelperDirectory();

// The directory that holds the running program; "" when it cannot be told.
std::string HostProgramDirectory();

// A helper that this executable also carries in itself (the interpreter
// carries the lister): where the host would have the helper's file
// `dos_name` in HostHelperDirectory() take the running program's place
// (ExecuteInPlace), it runs `routine` in this process instead, as that
// file's main would run it, and ends the process with its exit code
// (PosixHost::CarryProgram). A host that cannot tell the file, or that puts
// no program in another's place, ignores it.
using HelperRoutine = int (*)(DosServices&);
void CarryHelperProgram(DosServices& host, const std::string& dos_name,
                        HelperRoutine routine);

}  // namespace platform

#endif  // PLATFORM_HOST_H_
