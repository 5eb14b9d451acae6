// BRANTOLE's cases as users meet them, over SAMPLE.ZIP copied in as
// x.zip: the command tail, the exit code and what the output holds. The
// built programs are held to them on each host.
#ifndef TESTS_BRANTOLE_BRANTOLE_CASES_H_
#define TESTS_BRANTOLE_BRANTOLE_CASES_H_

#include <ostream>
#include <string>
#include <vector>

namespace programs::testing {

// SAMPLE.ZIP holds README.TXT, docs/INDEX.DOC and src/main.c.
struct BrantoleCase {
  const char* label;
  std::string tail;  // one argument, as a script would quote it
  int exit_status;
  std::string output_has;  // empty: nothing printed
  friend void PrintTo(const BrantoleCase& c, std::ostream* os) {
    *os << c.label;
  }
};

inline const std::vector<BrantoleCase>& BrantoleCases() {
  using Case = BrantoleCase;
  static const std::vector<BrantoleCase> cases = {
    Case{"Found", "X.ZIP README", 1, ""},
    Case{"FoundInSubdirectory", "X.ZIP INDEX.DOC", 1, ""},
    Case{"LowerCaseTailIsUpperCased", "x.zip main.c", 1, ""},
    Case{"Substring", "X.ZIP E.T", 1, ""},
    Case{"NotFound", "X.ZIP NOSUCH", 0, ""},
    Case{"WantedBeginsWithSpace", "X.ZIP  README", 0, ""},
    Case{"EverythingAfterFirstSpace", "X.ZIP README.TXT B", 0, ""},
    Case{"EmptyWantedMatchesFirstMemberLine", "X.ZIP ", 1, ""},
    Case{"LongerThanTheColumn", "X.ZIP README.TXT.OLD", 0, ""},
    Case{"MissingArchive", "NONE.ZIP README", 0, ""},
    Case{"SingleArgument", "X.ZIP", 0, "Illegal function call in module BRANTOLE"},
    Case{"EmptyTail", "", 0, "Illegal function call in module BRANTOLE"},
    Case{"RefusedRedirection", "X.ZIP>OUT README", 0, "BRANTOLE:"},
    Case{"RefusedPipe", "X.ZIP|DEL README", 0, "BRANTOLE:"},
    Case{"RefusedInput", "<X.ZIP README", 0, "BRANTOLE:"}
  };
  return cases;
}

}  // namespace programs::testing

#endif  // TESTS_BRANTOLE_BRANTOLE_CASES_H_
