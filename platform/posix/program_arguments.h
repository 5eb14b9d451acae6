// What a program that Execute starts on the POSIX host finds in its argv.
#ifndef PLATFORM_POSIX_PROGRAM_ARGUMENTS_H_
#define PLATFORM_POSIX_PROGRAM_ARGUMENTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

// A command tail taken apart into words as the Windows C runtime takes a
// command line apart, which is what writers of batch files know: words end
// at blanks and tabs; double quotes group what is between them and are
// removed ('a"b c"d' is one word 'ab cd'); a pair of double quotes inside
// quotes gives one double quote and ends the quoted part; backslashes are
// themselves except before a double quote, where each pair gives one
// backslash and an odd one left over makes the quote a character of the
// word. A quote left open runs to the end of the tail.
std::vector<std::string> SplitProgramArguments(std::string_view tail);

// Whether the host file is one of the suite's own programs, which take
// their command tail as it stands, as one argument: its name is one of
// theirs and it lies in `program_directory` or in SuiteHelperDirectory().
bool IsSuiteProgram(std::string_view host_path,
                    std::string_view program_directory);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_PROGRAM_ARGUMENTS_H_
