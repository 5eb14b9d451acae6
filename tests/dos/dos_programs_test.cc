// The programs' case tables run as batch files under DOSBox's own
// COMMAND.COM against the DOS build (SORVELIN.COM, BRANTOLE.COM, MALDREK.EXE
// and the lister as PKUNZIP.COM): every row of a table in one DOSBox run,
// each in a directory of its own, its errorlevel read with the IF ERRORLEVEL
// ladder and its files compared afterwards.
//
// A batch file cannot say every tail: DOS's interpreter takes <, > and | as
// redirection, ends a line at a line feed, holds a tail of at most 126
// bytes, and DOSBox's drops the blanks at the end of a tail. Rows that need
// one of these are left out here, each with its reason (KnownUnsayable
// holds the list, so that it cannot grow unseen); the hosts' tests keep
// them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/brantole/brantole_cases.h"
#include "tests/maldrek/maldrek_cases.h"
#include "tests/sorvelin/sorvelin_cases.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace dos_testing {
namespace {

namespace fs = std::filesystem;
using programs::testing::BrantoleCase;
using programs::testing::LineCase;
using programs::testing::SorvelinCase;
using test_support::ReadAll;
using test_support::ScratchDirectory;
using test_support::WriteAll;
using ::testing::HasSubstr;

// Why a batch file cannot hand `tail` to a program; nothing when it can.
std::optional<std::string> Unsayable(const std::string& tail) {
  if (tail.size() > 126) return "longer than a command tail";
  if (tail.find_first_of("<>|") != std::string::npos) {
    return "the interpreter takes <, > and | as redirection";
  }
  if (tail.find_first_of("\r\n") != std::string::npos) {
    return "a line feed ends the batch line";
  }
  if (!tail.empty() && tail.back() == ' ') {
    return "DOSBox drops the blanks at the end of a tail";
  }
  return std::nullopt;
}

// A tail as a batch line spells it: "%" doubled.
std::string InBatch(const std::string& tail) {
  std::string out;
  for (char c : tail) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& w : words) tail += (tail.empty() ? "" : " ") + w;
  return tail;
}

// A file's bytes, found whatever the case of its host name.
std::optional<std::string> ReadNamed(const fs::path& directory,
                                     const std::string& name) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    std::string host = entry.path().filename().string();
    if (std::equal(host.begin(), host.end(), name.begin(), name.end(),
                   [](char a, char b) {
                     return std::toupper(static_cast<unsigned char>(a)) ==
                            std::toupper(static_cast<unsigned char>(b));
                   })) {
      return ReadAll(entry.path());
    }
  }
  return std::nullopt;
}

std::vector<std::string> UpperNames(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}


// One DOSBox run over a scratch tree: C:\Tnn for row nn, C:\R for results.
class DosRun {
 public:
  DosRun() { fs::create_directory(dir_ / "R"); }
  fs::path Row(std::size_t n) const { return dir_ / ("T" + Number(n)); }
  std::string DosRow(std::size_t n) const { return "C:\\T" + Number(n); }
  // Runs `program tail` in row n's directory, its output and errorlevel to
  // C:\R.
  void Add(std::size_t n, const std::string& program, const std::string& tail) {
    fs::create_directories(Row(n));
    batch_ += "CD " + DosRow(n) + "\r\n";
    // Input from NUL, so that a fatal report gives no key prompt; the
    // redirections first, where they cannot take blanks from the tail.
    batch_ += "<NUL >C:\\R\\" + Number(n) + ".OUT " + program +
              (tail.empty() ? "" : " " + InBatch(tail)) + "\r\n";
    batch_ += "CALL ELEVEL C:\\R\\" + Number(n) + ".EL\r\n";
  }
  // Runs the batch in DOSBox; false with the reason in `failure`.
  bool Run() {
    WriteAll(dir_ / "RUN.BAT", batch_ + "CD \\\r\n");
    std::string command = std::string("bash ") + RUN_DOSBOX + " -t 300 -d D=" +
                          test_support::Quoted(DOS_BIN_DIR) + " -p 'D:\\' " +
                          test_support::Quoted(DOS_HARNESS_DIR) + " " +
                          test_support::Quoted(dir_.path().string()) +
                          " > " + test_support::Quoted((dir_ / "SCREEN.LOG").string()) +
                          " 2>&1";
    int status = test_support::Shell(command);
    if (status != 0) {
      failure_ = "run-dosbox ended with " + std::to_string(status) + ": " +
                 ReadAll(dir_ / "SCREEN.LOG");
      return false;
    }
    return true;
  }
  const std::string& failure() const { return failure_; }
  // Row n's errorlevel, or -1 when the ladder wrote none.
  int ExitStatus(std::size_t n) const {
    std::string text = ReadAll(dir_ / "R" / (Number(n) + ".EL"));
    if (text.size() < 3 || text[0] != '[') return -1;
    return std::atoi(text.c_str() + 1);
  }
  std::string Output(std::size_t n) const {
    return ReadAll(dir_ / "R" / (Number(n) + ".OUT"));
  }

 private:
  static std::string Number(std::size_t n) {
    std::string digits = std::to_string(n);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
  }
  ScratchDirectory dir_{"dosbox"};
  std::string batch_ = "@ECHO OFF\r\n";
  std::string failure_;
};

bool HaveDosBuild() {
  return test_support::HaveProgram("dosbox") &&
         fs::exists(fs::path(DOS_BIN_DIR) / "SORVELIN.COM");
}

#define REQUIRE_DOS_BUILD()                                                \
  if (!HaveDosBuild()) {                                                   \
    GTEST_SKIP() << "needs dosbox and the DOS build (g++-multilib)";       \
  }

// --- SORVELIN ---------------------------------------------------------------

// Where DOS's own path rules give another answer than a host's: only "\"
// and ":" separate the parts of a path, and a part holds at most twelve
// characters (eight, a dot and three), so that "/" stays in the name and a
// long name is cut.
struct DosAnswer {
  std::string name;
  int exit_status = 0;
  bool says_why = false;
};
const std::map<std::string, DosAnswer>& SorvelinOnDos() {
  static const std::map<std::string, DosAnswer> answers = {
      {"SlashSeparates", {"/DIR/NAME"}},
      {"HostPath", {"/DATA/X/REPO"}},
      {"HostRoot", {"/REPORT.TXT"}},
      {"HostDirectoryOnly", {"/DATA/X/"}},
      {"MixedSeparators", {"SUB/NAME.TXT"}},
      {"LongNameWhole", {"PHOTOS-2019."}},
      {"LongNameInPathWhole", {"ABCDEFGHIJKL"}},
      // "A&B/NAME" is one name on DOS, and it holds "&".
      {"AmpersandInDirectoryIsCutOff", {"", 1, true}},
      // Quotes are no part of a DOS name: the last one stays in it.
      {"QuotedPathWithBlanks", {"REPORT ONE.T"}},
  };
  return answers;
}

TEST(DosBoxSorvelin, EveryRowThatABatchFileCanSay) {
  REQUIRE_DOS_BUILD();
  DosRun run;
  std::vector<std::pair<std::size_t, const SorvelinCase*>> rows;
  const auto& cases = programs::testing::SorvelinCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string tail = Joined(cases[i].args);
    if (Unsayable(tail)) continue;
    run.Add(i, "SORVELIN", tail);
    rows.emplace_back(i, &cases[i]);
  }
  ASSERT_TRUE(run.Run()) << run.failure();
  for (auto [n, c] : rows) {
    SCOPED_TRACE(c->label);
    DosAnswer expected{c->name, c->exit_status, c->says_why};
    if (auto on_dos = SorvelinOnDos().find(c->label);
        on_dos != SorvelinOnDos().end()) {
      expected = on_dos->second;
    }
    EXPECT_EQ(run.ExitStatus(n), expected.exit_status);
    EXPECT_EQ(ReadNamed(run.Row(n), "SORVELIN.BAT"),
              programs::testing::SorvelinBatch(expected.name));
    if (expected.says_why) {
      EXPECT_THAT(run.Output(n), HasSubstr("SORVELIN:"));
    } else {
      EXPECT_EQ(run.Output(n), "");
    }
    EXPECT_EQ(UpperNames(run.Row(n)), std::vector<std::string>{"SORVELIN.BAT"});
  }
}

// --- BRANTOLE ---------------------------------------------------------------

TEST(DosBoxBrantole, EveryRowThatABatchFileCanSay) {
  REQUIRE_DOS_BUILD();
  DosRun run;
  std::vector<std::pair<std::size_t, const BrantoleCase*>> rows;
  const auto& cases = programs::testing::BrantoleCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (Unsayable(cases[i].tail)) continue;
    run.Add(i, "BRANTOLE", cases[i].tail);
    fs::copy_file(SAMPLE_ARCHIVE, run.Row(i) / "X.ZIP");
    rows.emplace_back(i, &cases[i]);
  }
  ASSERT_TRUE(run.Run()) << run.failure();
  for (auto [n, c] : rows) {
    SCOPED_TRACE(c->label);
    EXPECT_EQ(run.ExitStatus(n), c->exit_status) << run.Output(n);
    if (c->output_has.empty()) {
      EXPECT_EQ(run.Output(n), "");
    } else {
      EXPECT_THAT(run.Output(n), HasSubstr(c->output_has));
    }
    // The scratch file is gone, the archive untouched.
    EXPECT_EQ(UpperNames(run.Row(n)), std::vector<std::string>{"X.ZIP"});
    EXPECT_EQ(ReadNamed(run.Row(n), "X.ZIP"), ReadAll(SAMPLE_ARCHIVE));
  }
}

// --- MALDREK ----------------------------------------------------------------

bool IsDosName(const std::string& name) {
  return name.find_first_of("|,;=+<>\"[] ") == std::string::npos &&
         name.size() <= 8;
}

TEST(DosBoxMaldrek, EveryRowThatABatchFileCanSay) {
  REQUIRE_DOS_BUILD();
  DosRun run;
  std::vector<std::pair<std::size_t, const LineCase*>> rows;
  const auto& cases = programs::testing::MaldrekLineCases();
  const std::string bytes_a = "PK archive A.ZIP" + std::string(100, '.');
  const std::string bytes_b = "PK archive B.ZIP" + std::string(100, '.');
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LineCase& c = cases[i];
    if (!IsDosName(c.source)) continue;
    std::string tail = c.tail;
    std::string row = run.DosRow(i);
    for (const auto& [word, dir] :
         {std::pair<std::string, std::string>{"OLD", "OLD"}, {"KEEP", "KEEP"}}) {
      for (std::size_t at = 0; (at = tail.find(word, at)) != std::string::npos;) {
        tail.replace(at, word.size(), row + "\\" + dir);
        at += row.size() + 1 + dir.size();
      }
    }
    if (Unsayable(tail)) continue;
    run.Add(i, "MALDREK", tail);
    fs::create_directories(run.Row(i) / "OLD");
    fs::create_directories(run.Row(i) / "KEEP");
    WriteAll(run.Row(i) / "OLD" / "A.ZIP", bytes_a);
    WriteAll(run.Row(i) / "OLD" / "B.ZIP", bytes_b);
    test_support::SetDate(run.Row(i) / "OLD" / "A.ZIP", 1993, 6, 1);
    test_support::SetDate(run.Row(i) / "OLD" / "B.ZIP", 1995, 6, 1);
    rows.emplace_back(i, &c);
  }
  ASSERT_TRUE(run.Run()) << run.failure();
  for (auto [n, c] : rows) {
    SCOPED_TRACE(c->label);
    EXPECT_EQ(run.ExitStatus(n), c->exit_status) << run.Output(n);
    if (c->output.empty()) {
      EXPECT_EQ(run.Output(n), "");
    } else {
      EXPECT_THAT(run.Output(n), HasSubstr(c->output));
    }
    EXPECT_EQ(UpperNames(run.Row(n) / "OLD"), c->left_in_old);
    // Every archive whole in the source or the destination.
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"A.ZIP", bytes_a}, {"B.ZIP", bytes_b}}) {
      bool in_old = ReadNamed(run.Row(n) / "OLD", name) == bytes;
      bool in_keep = ReadNamed(run.Row(n) / "KEEP", name) == bytes;
      EXPECT_TRUE(in_old || in_keep) << name << " is lost";
    }
  }
}

// --- The README's batch file ------------------------------------------------

// The first ```bat block after `heading` in the README, with DOS line ends.
std::string ReadmeBlock(const std::string& heading) {
  std::string readme = ReadAll(fs::path(SOURCE_TREE) / "README.md");
  std::size_t at = readme.find(heading);
  if (at == std::string::npos) return "";
  std::size_t start = readme.find("```bat\n", at);
  if (start == std::string::npos) return "";
  start += 7;
  std::size_t end = readme.find("```", start);
  std::string block;
  for (char c : readme.substr(start, end - start)) {
    if (c == '\n') block += '\r';
    block += c;
  }
  return block;
}

// The screen's rows without the line ends.
std::vector<std::string> ScreenRows(const std::string& screen) {
  std::vector<std::string> rows;
  std::string row;
  for (char c : screen) {
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
    } else if (c != '\r') {
      row += c;
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

TEST(DosBoxReadme, TheBatchFileOnDosDoesWhatItSays) {
  REQUIRE_DOS_BUILD();
  ScratchDirectory dir("dosbox");
  std::string check = ReadmeBlock("### A batch file on DOS");
  ASSERT_THAT(check, HasSubstr("SORVELIN.COM %1"));
  WriteAll(dir / "CHECK.BAT", check);
  fs::create_directories(dir / "DATA");
  fs::copy_file(SAMPLE_ARCHIVE, dir / "DATA" / "PHOTOS.ZIP");
  WriteAll(dir / "DATA" / "PLAIN.ZIP", "");
  fs::create_directories(dir / "INCOMING");
  fs::create_directories(dir / "ARCHIVE");
  for (const auto& [name, year] : {std::pair<std::string, int>{"A.ZIP", 1990},
                                   {"B.ZIP", 1993}, {"C.ZIP", 1999}}) {
    WriteAll(dir / "INCOMING" / name, "PK " + name);
    test_support::SetDate(dir / "INCOMING" / name, year, 6, 1);
  }
  // An archive that holds no README (an empty file, which the lister does
  // not list) and nothing left to move, then one that does and two to move.
  std::string screen_file = (dir / "SCREEN.LOG").string();
  std::string command =
      std::string("bash ") + RUN_DOSBOX + " -t 120 -d D=" +
      test_support::Quoted(DOS_BIN_DIR) + " -p 'D:\\' " +
      test_support::Quoted(DOS_HARNESS_DIR) + " " +
      test_support::Quoted(dir.path().string()) +
      " 'CALL CHECK C:\\DATA\\PLAIN.ZIP <NUL'" +
      " 'CALL ELEVEL C:\\FIRST.EL'" +
      " 'CALL CHECK C:\\DATA\\PHOTOS.ZIP <NUL'" +
      " 'CALL ELEVEL C:\\SECOND.EL' > " + test_support::Quoted(screen_file);
  ASSERT_EQ(test_support::Shell(command), 0) << ReadAll(screen_file);
  std::vector<std::string> rows = ScreenRows(ReadAll(screen_file));
  // The lister's line on the empty file goes to the screen, not to the
  // listing, and BRANTOLE answers 0.
  EXPECT_THAT(rows, ::testing::Contains("PLAIN.ZIP"));
  EXPECT_THAT(rows, ::testing::Not(::testing::Contains("PLAIN.ZIP holds a README")));
  EXPECT_THAT(rows, ::testing::Contains("PHOTOS.ZIP"));
  EXPECT_THAT(rows, ::testing::Contains("PHOTOS.ZIP holds a README"));
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "two or more archives moved"), 1)
      << ReadAll(screen_file);
  // MALDREK's errorlevel: two moved the first time, none the second.
  EXPECT_EQ(ReadAll(dir / "FIRST.EL"), "[2]\r\n");
  EXPECT_EQ(ReadAll(dir / "SECOND.EL"), "[0]\r\n");
  EXPECT_EQ(UpperNames(dir / "INCOMING"), std::vector<std::string>{"C.ZIP"});
  EXPECT_EQ(UpperNames(dir / "ARCHIVE"), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(ReadNamed(dir / "ARCHIVE", "A.ZIP"), "PK A.ZIP");
  EXPECT_EQ(ReadNamed(dir.path(), "SORVELIN.BAT"),
            programs::testing::SorvelinBatch("PHOTOS.ZIP"));
}

// The fatal report and MALDREK's trap line as DOSBox's screen shows them,
// as the README shows them.
TEST(DosBoxReadme, TheFailuresShowAsTheReadmeShowsThem) {
  REQUIRE_DOS_BUILD();
  ScratchDirectory dir("dosbox");
  fs::copy_file(SAMPLE_ARCHIVE, dir / "X.ZIP");
  fs::create_directories(dir / "INCOMING");
  WriteAll(dir / "INCOMING" / "A.ZIP", "PK A.ZIP");
  test_support::SetDate(dir / "INCOMING" / "A.ZIP", 1990, 6, 1);
  std::string screen_file = (dir / "SCREEN.LOG").string();
  std::string command =
      std::string("bash ") + RUN_DOSBOX + " -t 120 -d D=" +
      test_support::Quoted(DOS_BIN_DIR) + " -p 'D:\\' " +
      test_support::Quoted(DOS_HARNESS_DIR) + " " +
      test_support::Quoted(dir.path().string()) +
      " 'ECHO first'" + " 'BRANTOLE X.ZIP <NUL'" +
      " 'CALL ELEVEL C:\\BRANTOLE.EL'" + " 'ECHO second'" +
      " 'MALDREK C:\\INCOMING <NUL'" + " 'CALL ELEVEL C:\\MALDREK.EL' > " +
      test_support::Quoted(screen_file);
  ASSERT_EQ(test_support::Shell(command), 0) << ReadAll(screen_file);
  std::string readme = ReadAll(fs::path(SOURCE_TREE) / "README.md");
  const std::string report =
      "Illegal function call in module BRANTOLE at address 1000:0033";
  const std::string trap =
      "Got an error while running MALDREK, Check your command line!";
  EXPECT_THAT(readme, HasSubstr("```\n" + report + "\n```"));
  EXPECT_THAT(readme, HasSubstr("```\n" + trap + "\n```"));
  EXPECT_EQ(ScreenRows(ReadAll(screen_file)),
            (std::vector<std::string>{"first", "", report, "second", trap}));
  EXPECT_EQ(ReadAll(dir / "BRANTOLE.EL"), "[0]\r\n");
  EXPECT_EQ(ReadAll(dir / "MALDREK.EL"), "[0]\r\n");
  EXPECT_EQ(UpperNames(dir.path()),
            (std::vector<std::string>{"BRANTOLE.EL", "INCOMING", "MALDREK.EL",
                                      "SCREEN.LOG", "X.ZIP"}));
  EXPECT_EQ(UpperNames(dir / "INCOMING"), std::vector<std::string>{"A.ZIP"});
}

// With the keyboard and the screen as its input and output, the fatal report
// waits for a key: KEYLATER types one two seconds on; without it the run
// does not end.
TEST(DosBoxReadme, TheFatalReportWaitsForAKeyOnTheConsole) {
  REQUIRE_DOS_BUILD();
  ScratchDirectory dir("dosbox");
  fs::copy_file(SAMPLE_ARCHIVE, dir / "X.ZIP");
  std::string screen_file = (dir / "SCREEN.LOG").string();
  auto run = [&](const std::string& seconds, const std::string& lines) {
    return test_support::Shell(
        std::string("bash ") + RUN_DOSBOX + " -t " + seconds + " -d D=" +
        test_support::Quoted(DOS_BIN_DIR) + " -p 'D:\\' " +
        test_support::Quoted(DOS_HARNESS_DIR) + " " +
        test_support::Quoted(dir.path().string()) + " " + lines + " > " +
        test_support::Quoted(screen_file) + " 2>/dev/null");
  };
  ASSERT_EQ(run("60", "'ECHO before' 'KEYLATER 36' 'BRANTOLE X.ZIP'"
                      " 'CALL ELEVEL C:\\BRANTOLE.EL' 'ECHO after'"),
            0)
      << ReadAll(screen_file);
  EXPECT_EQ(ScreenRows(ReadAll(screen_file)),
            (std::vector<std::string>{
                "before", "",
                "Illegal function call in module BRANTOLE at address 1000:0033",
                "", "Hit any key to return to system", "after"}));
  EXPECT_EQ(ReadAll(dir / "BRANTOLE.EL"), "[0]\r\n");
  EXPECT_EQ(run("6", "'BRANTOLE X.ZIP'"), 124);
}

// A long sweep: 300 archives, each a COPY and a DEL through COMMAND.COM,
// with the memory given back and taken again around each, and the
// errorlevel the count modulo 256.
TEST(DosBoxMaldrek, ThreeHundredArchivesAndTheCountModulo256) {
  REQUIRE_DOS_BUILD();
  ScratchDirectory dir("dosbox");
  fs::create_directories(dir / "SRC");
  fs::create_directories(dir / "DST");
  for (int i = 1; i <= 300; ++i) {
    std::string name = "A" + std::to_string(i) + ".ZIP";
    WriteAll(dir / "SRC" / name, "PK " + std::to_string(i));
    test_support::SetDate(dir / "SRC" / name, 1990, 6, 1);
  }
  WriteAll(dir / "SRC" / "NEW.ZIP", "PK new");
  test_support::SetDate(dir / "SRC" / "NEW.ZIP", 1999, 6, 1);
  std::string log = (dir / "SCREEN.LOG").string();
  ASSERT_EQ(test_support::Shell(
                std::string("bash ") + RUN_DOSBOX + " -t 280 -d D=" +
                test_support::Quoted(DOS_BIN_DIR) + " -p 'D:\\' " +
                test_support::Quoted(DOS_HARNESS_DIR) + " " +
                test_support::Quoted(dir.path().string()) +
                " 'MALDREK C:\\SRC 1995 C:\\DST <NUL >C:\\OUT.TXT'"
                " 'CALL ELEVEL C:\\EL.TXT' > " + test_support::Quoted(log) +
                " 2>&1"),
            0)
      << ReadAll(log);
  EXPECT_EQ(ReadAll(dir / "EL.TXT"), "[44]\r\n");
  EXPECT_EQ(ReadAll(dir / "OUT.TXT"), "");
  EXPECT_EQ(UpperNames(dir / "SRC"), std::vector<std::string>{"NEW.ZIP"});
  EXPECT_EQ(UpperNames(dir / "DST").size(), 300u);
  EXPECT_EQ(ReadNamed(dir / "DST", "A300.ZIP"), "PK 300");
}

// --- What is left out -------------------------------------------------------

TEST(DosBoxRows, TheRowsLeftOutAreKnown) {
  std::vector<std::string> left_out;
  for (const auto& c : programs::testing::SorvelinCases()) {
    if (Unsayable(Joined(c.args))) left_out.push_back(c.label);
  }
  for (const auto& c : programs::testing::BrantoleCases()) {
    if (Unsayable(c.tail)) left_out.push_back(c.label);
  }
  for (const auto& c : programs::testing::MaldrekLineCases()) {
    if (!IsDosName(c.source) || Unsayable(c.tail)) left_out.push_back(c.label);
  }
  EXPECT_THAT(left_out,
              ::testing::UnorderedElementsAre(
                  "SpacesBelong", "LongestHostName", "BeyondTheLongestHostName",
                  "RedirectionRefused", "InputRefused", "PipeRefused",
                  "LineFeedRefused", "EmptyWantedMatchesFirstMemberLine",
                  "RefusedRedirection", "RefusedPipe", "RefusedInput",
                  "OnlySpaces", "TrailingSpace",
                  "RedirectionInDestination", "PipeInDirectory",
                  "CommaInDirectory", "SemicolonInDirectory",
                  "EqualsInDirectory"));
}

}  // namespace
}  // namespace dos_testing
