// SORVELIN's cases as users meet them: the arguments, what follows
// "SET TESTFILE=" in SORVELIN.BAT, the exit code, and whether a message says
// why. The built programs are held to them on each host.
#ifndef TESTS_SORVELIN_SORVELIN_CASES_H_
#define TESTS_SORVELIN_SORVELIN_CASES_H_

#include <ostream>
#include <string>
#include <vector>

namespace programs::testing {

struct SorvelinCase {
  const char* label;
  std::vector<std::string> args;
  std::string name;  // what follows "SET TESTFILE="
  int exit_status = 0;
  bool says_why = false;
  friend void PrintTo(const SorvelinCase& c, std::ostream* os) {
    *os << c.label;
  }
};

inline std::string SorvelinBatch(const std::string& name) {
  return "@ECHO OFF\r\nSET TESTFILE=" + name + "\r\n";
}

inline const std::vector<SorvelinCase>& SorvelinCases() {
  using Case = SorvelinCase;
  static const std::vector<SorvelinCase> cases = {
    Case{"LowerCase", {"c:\\dos\\edit.com"}, "EDIT.COM"},
    Case{"Deep", {"C:\\DIR\\SUB\\NAME"}, "NAME"},
    Case{"NoArgument", {}, ""},
    Case{"OnlySpaces", {"   "}, ""},
    Case{"TrailingBackslash", {"C:\\DIR\\"}, ""},
    Case{"DriveOnly", {"C:"}, ""},
    Case{"DriveAndName", {"C:NAME"}, "NAME"},
    Case{"SpacesBelong", {"A B "}, "A B "},
    Case{"TwoArguments", {"A", "B"}, "A B"},
    Case{"LeadingTabStays", {"\tname"}, "\tNAME"},
    Case{"SlashSeparates", {"C:/DIR/NAME"}, "NAME"},
    Case{"HostPath", {"/data/x/report.txt"}, "REPORT.TXT"},
    Case{"HostRoot", {"/report.txt"}, "REPORT.TXT"},
    Case{"HostDirectoryOnly", {"/data/x/"}, ""},
    Case{"MixedSeparators", {"dir\\sub/name.txt"}, "NAME.TXT"},
    Case{"TwelveCharacters", {"C:\\X\\ABCDEFGH.TXT"}, "ABCDEFGH.TXT"},
    Case{"LongNameWhole", {"photos-2019.zip"}, "PHOTOS-2019.ZIP"},
    Case{"LongNameInPathWhole", {"C:\\X\\ABCDEFGHIJKLMNOP"},
         "ABCDEFGHIJKLMNOP"},
    Case{"LongestHostName", {"/d/" + std::string(255, 'n')},
         std::string(255, 'N')},
    Case{"BeyondTheLongestHostName", {"/d/" + std::string(300, 'n')},
         std::string(255, 'N')},
    Case{"AmpersandRefused", {"x&md pwned"}, "", 1, true},
    Case{"DoubleAmpersandRefused", {"x&&evil"}, "", 1, true},
    Case{"CaretRefused", {"a^b.txt"}, "", 1, true},
    Case{"TrailingCaretRefused", {"name^"}, "", 1, true},
    Case{"ExclamationRefused", {"a!b.txt"}, "", 1, true},
    Case{"DelayedVariableRefused", {"!path!"}, "", 1, true},
    Case{"AmpersandInDirectoryIsCutOff", {"a&b/name"}, "NAME"},
    Case{"PercentDoubled", {"C:\\100%.TXT"}, "100%%.TXT"},
    Case{"VariableNotExpanded", {"%PATH%"}, "%%PATH%%"},
    Case{"RedirectionRefused", {"C:\\A>B"}, "", 1, true},
    Case{"InputRefused", {"A<B"}, "", 1, true},
    Case{"PipeRefused", {"X|DEL *.*"}, "", 1, true},
    Case{"LineFeedRefused", {"A\nECHO Y"}, "", 1, true},
    Case{"EscapeRefused", {"A\x1b[2J"}, "", 1, true},
    // What a host gives for a letter outside the code page, and wildcards
    // that "%TESTFILE%" would let match other files.
    Case{"QuestionMarkRefused", {"C:\\X\\???.TXT"}, "", 1, true},
    Case{"StarRefused", {"*.TXT"}, "", 1, true},
    // A quoted path is one path without its quotes.
    Case{"QuotedPathWithBlanks", {"\"C:\\My Files\\report one.txt\""},
         "REPORT ONE.TXT"},
    Case{"QuoteInsideKept", {"a\"b"}, "A\"B"}
  };
  return cases;
}

}  // namespace programs::testing

#endif  // TESTS_SORVELIN_SORVELIN_CASES_H_
