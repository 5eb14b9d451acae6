// MALDREK's command lines as users give them, over a source OLD holding
// A.ZIP of 1993 and B.ZIP of 1995 and a destination KEEP: the exit code,
// what the output holds and what stays in OLD. The built programs are held
// to them on each host.
#ifndef TESTS_MALDREK_MALDREK_CASES_H_
#define TESTS_MALDREK_MALDREK_CASES_H_

#include <ostream>
#include <string>
#include <vector>

namespace programs::testing {

inline constexpr const char* kTrapLine =
    "Got an error while running MALDREK, Check your command line!\r\n";

struct LineCase {
  const char* label;
  std::string tail;  // OLD and KEEP stand for the two directories
  int exit_status;
  std::string output;
  std::vector<std::string> left_in_old;
  // The source directory's name on the host.
  const char* source = "old";
  // A second destination directory made beside KEEP, where a row needs one
  // whose name holds what the row is about; "" for none.
  const char* made_destination = "";
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }
};

inline const std::vector<LineCase>& MaldrekLineCases() {
  static const std::vector<LineCase> cases = {
    LineCase{"DirectoryOnly", "OLD", 0, kTrapLine, {"A.ZIP", "B.ZIP"}},
    LineCase{"NoDestination", "OLD 1995", 0, kTrapLine, {"A.ZIP", "B.ZIP"}},
    LineCase{"YearOfLetters", "OLD ABC KEEP", 0, "", {"A.ZIP", "B.ZIP"}},
    LineCase{"YearWithTrailingLetters", "OLD 1995XYZ KEEP", 1, "", {"B.ZIP"}},
    // X is no exponent letter: the year is 1995, not 19950.
    LineCase{"YearWithALetterAndDigits", "OLD 1995X1 KEEP", 1, "", {"B.ZIP"}},
    LineCase{"FractionalYear", "OLD 1995.5 KEEP", 2, "", {}},
    LineCase{"HexadecimalYear", "OLD &H7CB KEEP", 1, "", {"B.ZIP"}},
    LineCase{"LeadingZerosAndPlus", "OLD +01995 KEEP", 1, "", {"B.ZIP"}},
    LineCase{"YearOf1980", "OLD 1980 KEEP", 0, "", {"A.ZIP", "B.ZIP"}},
    LineCase{"Overflow", "OLD 1E400 KEEP", 0, kTrapLine, {"A.ZIP", "B.ZIP"}},
    LineCase{"TypeMismatch", "OLD 1995.5% KEEP", 0, kTrapLine, {"A.ZIP", "B.ZIP"}},
    LineCase{"MissingDirectory", "OLD/NONE 1995 KEEP", 0, "", {"A.ZIP", "B.ZIP"}},
    LineCase{"TwoSpacesAfterDirectory", "OLD  1995 KEEP", 0, "", {"A.ZIP", "B.ZIP"}},
    LineCase{"TwoSpacesAfterYear", "OLD 1995  KEEP", 0, "not an existing directory",
             {"A.ZIP", "B.ZIP"}},
    LineCase{"TrailingSpace", "OLD 1995 KEEP ", 1, "", {"B.ZIP"}},
    LineCase{"TrailingBackslashOnDestination", "OLD 1995 KEEP\\", 1, "", {"B.ZIP"}},
    LineCase{"MissingDestination", "OLD 1995 KEEP/NONE", 0,
             "not an existing directory", {"A.ZIP", "B.ZIP"}},
    LineCase{"DestinationIsAFile", "OLD 1995 OLD/B.ZIP", 0,
             "not an existing directory", {"A.ZIP", "B.ZIP"}},
    LineCase{"DestinationIsADevice", "OLD 1995 NUL", 0,
             "not an existing directory", {"A.ZIP", "B.ZIP"}},
    LineCase{"DestinationIsTheSource", "OLD 1995 OLD", 0, "its own destination",
             {"A.ZIP", "B.ZIP"}},
    LineCase{"RedirectionInDestination", "OLD 1995 KEEP>X", 0, "MALDREK:",
             {"A.ZIP", "B.ZIP"}},
    // The directory exists under that name, so only the refusal keeps
    // the pipe out of the copy command.
    LineCase{"PipeInDirectory", "OLD 1995 KEEP", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old|x"},
    // Characters at which COPY would split its words or find a switch. The
    // destination of each name exists (and so does KEEP, at which the words
    // would split), so that only the refusal keeps the archive where it is.
    LineCase{"TabAndSwitchInDestination", "OLD 1995 KEEP\t/Y", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old", "keep\t/y"},
    LineCase{"TabInDestination", "OLD 1995 KEEP\tX", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old", "keep\tx"},
    LineCase{"CommaInDestination", "OLD 1995 KEEP,OLD", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old", "keep,old"},
    LineCase{"SemicolonInDestination", "OLD 1995 KEEP;X", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old", "keep;x"},
    LineCase{"EqualsInDestination", "OLD 1995 KEEP=X", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old", "keep=x"},
    LineCase{"SemicolonInDirectory", "OLD 1995 KEEP", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old;x"},
    LineCase{"EqualsInDirectory", "OLD 1995 KEEP", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old=x"},
    LineCase{"CommaInDirectory", "OLD 1995 KEEP", 0,
             "MALDREK: the directory or the destination holds",
             {"A.ZIP", "B.ZIP"}, "old,x"}
  };
  return cases;
}

}  // namespace programs::testing

#endif  // TESTS_MALDREK_MALDREK_CASES_H_
