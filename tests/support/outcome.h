// What a run of a program leaves for its caller to see, whichever way it ran
// (in process on the simulated machine, the built binary on the host, or a
// peer such as Wine's cmd.exe): its exit code, what it wrote, and the files
// afterwards.
#ifndef TESTS_SUPPORT_OUTCOME_H_
#define TESTS_SUPPORT_OUTCOME_H_

#include <map>
#include <string>

namespace test_support {

// Files by their path below a directory, "/" between the parts, with their
// bytes; a directory stands as kDirectoryEntry, anything that is neither
// file nor directory as kOtherEntry.
using Files = std::map<std::string, std::string>;
inline constexpr char kDirectoryEntry[] = "<dir>";
inline constexpr char kOtherEntry[] = "<other>";

struct Outcome {
  // -1 when the program did not end by itself (a signal, a timeout).
  int exit_code = -1;
  // Standard output; in process, what the console received.
  std::string output;
  // Standard error, where the run keeps it apart.
  std::string errors;
  // The files of the directory the program ran in, afterwards, where the
  // run was asked for them.
  Files files;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_OUTCOME_H_
