// The names a program hands to the suite's interpreter when it starts it:
// the names it resolved of late, so that the interpreter's COPY and DEL take
// the file the program checked without trying each spelling or reading the
// directory again. Private to the POSIX host.
//
// They travel in a sealed memory file that the parent makes for that one
// child and puts on kHandedNamesDescriptor (posix_host.h) in it alone; the
// child reads it and closes it as it starts. Nothing else is taken: no
// environment string, no file of any other kind, no record whose names could
// lead out of their directory. A record taken is still checked at every use
// (PosixHost::State::KnownHostName).
#ifndef PLATFORM_POSIX_HANDED_NAMES_H_
#define PLATFORM_POSIX_HANDED_NAMES_H_

#include <string>
#include <vector>

namespace platform::posix {

// A name resolved of late that took more than one look-up (a hashed name,
// or one the host spells in lower or mixed case).
struct KnownName {
  std::string directory;  // absolute host path
  std::string dos_name;
  std::string host_name;
};

// A sealed memory file holding the records, open with close-on-exec, or -1
// where none can be made.
int HandNames(const std::vector<KnownName>& names);

// The records of a file that HandNames made, each that may be taken; none
// from a descriptor of any other kind. Closes the descriptor.
std::vector<KnownName> TakeHandedNames(int fd);

// Whether a record names a file in its directory and nothing else: an
// absolute directory without "." or ".." components, an upper-case 8.3
// DOS name, and a host name that is one component (no NUL, "/" or "\\",
// and neither "." nor "..").
bool MayTake(const KnownName& name);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HANDED_NAMES_H_
