// Names that reach a batch line from outside: the files that FOR finds and
// the arguments that cmdinterp is started with. Each row runs a batch file
// T.BAT with the built cmdinterp in a/b/c of a scratch directory, which
// also holds a/evil.zip and a/b/precious.txt; a program "pwn" (and a
// PWN.BAT) waits in the current directory and on the PATH and leaves a
// marker when it runs, which it never may. Everything below the scratch
// directory is compared before and after.
//
// The same batch file also runs under Wine's cmd.exe where it means the same
// there; where cmd.exe does otherwise, the row's `cmd` says what it does and
// why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/shell.h"
#include "tests/support/wine_cmd.h"

namespace {

namespace fs = std::filesystem;
using test_support::Quoted;
using test_support::ReadAll;
using test_support::WriteAll;

using Files = std::vector<std::pair<std::string, std::string>>;
// Paths below the scratch root whose bytes change (nothing: the file goes).
using Changes = std::map<std::string, std::optional<std::string>>;

constexpr char kWork[] = "a/b/c/";

struct CmdColumn {
  bool run = true;  // false: cmd.exe does not share the meaning (`why`)
  std::optional<std::string> output;  // a pattern, where it differs
  std::optional<int> exit_code;
  std::optional<Changes> after;
  std::string why;
};

struct NameRow {
  std::string name;
  Files files;  // in the current directory, a/b/c
  std::string batch;
  std::vector<std::string> arguments;  // after T.BAT
  int exit_code;
  std::string output;  // a pattern (ECMAScript) for the whole output
  Changes after;
  CmdColumn cmd;
};

void PrintTo(const NameRow& row, std::ostream* out) { *out << row.name; }

std::string Sample() { return ReadAll(SAMPLE_ARCHIVE); }

class Scratch {
 public:
  Scratch() {
    fs::create_directories(root() / kWork);
    fs::create_directories(root() / "bin");
    WriteAll(root() / "a" / "evil.zip", "evil");
    WriteAll(root() / "a" / "b" / "precious.txt", "precious");
    std::string planted =
        "#!/bin/sh\necho ran >> " + Quoted((meta() / "marker").string()) + "\n";
    for (const fs::path& at :
         {root() / kWork / "pwn", root() / "bin" / "pwn"}) {
      WriteAll(at, planted);
      fs::permissions(at, fs::perms::owner_all);
    }
    fs::create_directories(meta());
  }

  fs::path root() const { return root_.path() / "root"; }
  fs::path meta() const { return root_.path() / "meta"; }
  fs::path work() const { return root() / kWork; }
  bool MarkerLeft() const { return fs::exists(meta() / "marker"); }

  // A PWN.BAT for cmd.exe, which runs no Linux program: it leaves the
  // marker through Wine's drive Z:.
  void PlantBatchForCmdExe() {
    std::string marker = (meta() / "marker").string();
    for (char& c : marker) {
      if (c == '/') c = '\\';
    }
    WriteAll(work() / "PWN.BAT", "@ECHO ran>> Z:" + marker + "\r\n");
  }

  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      std::string relative = fs::relative(entry.path(), root()).string();
      listing[relative] =
          entry.is_directory() ? "<directory>" : ReadAll(entry.path());
    }
    return listing;
  }

  struct Run {
    int exit_code = -1;
    std::string output;
  };
  Run Interpret(const std::vector<std::string>& arguments) {
    std::string command = "cd " + Quoted(work().string()) + " && env -i PATH=" +
                          Quoted((root() / "bin").string() + ":/usr/bin:/bin") +
                          " timeout 60 " + Quoted(CMDINTERP_PATH) + " T.BAT";
    for (const std::string& argument : arguments) {
      command += " " + Quoted(argument);
    }
    command += " </dev/null >" + Quoted((meta() / "out").string()) +
               " 2>&1; echo $? >" + Quoted((meta() / "rc").string());
    std::system(command.c_str());
    std::string rc = ReadAll(meta() / "rc");
    return {rc.empty() ? -1 : std::stoi(rc), ReadAll(meta() / "out")};
  }

 private:
  test_support::ScratchDirectory root_{"batch-names"};
};

std::map<std::string, std::string> Expected(
    std::map<std::string, std::string> listing, const Changes& changes) {
  for (const auto& [path, bytes] : changes) {
    if (bytes) {
      listing[path] = *bytes;
    } else {
      listing.erase(path);
    }
  }
  return listing;
}

bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

const std::string kHashed = "[A-Z0-9_]~[A-Z0-9]{6}\\.ZIP";
const std::string kSorvelinCaller =
    "@ECHO OFF\r\nSORVELIN %1\r\nCALL SORVELIN.BAT\r\nECHO [%TESTFILE%]\r\n";

std::vector<NameRow> Rows() {
  return {
      // --- FOR hands each command the name a search lists --------------------
      {"ForDeletesTheFileListedNotOneAPathNames",
       {{"..\\..\\evil.zip", "inside"}, {"plain.zip", "p"}},
       "@ECHO OFF\r\nFOR %%V IN (*.ZIP) DO DEL %%V\r\n",
       {},
       0,
       "",
       {{"a/b/c/..\\..\\evil.zip", std::nullopt},
        {"a/b/c/plain.zip", std::nullopt}},
       {true,
        {},
        {},
        Changes{{"a/evil.zip", std::nullopt},
                {"a/b/c/plain.zip", std::nullopt}},
        "cmd.exe's FOR hands on the host's own name, which DEL reads as a "
        "path: the file two directories up goes"}},
      {"ForEchoesANameWithABarAndRunsNothing",
       {{"x.zip|pwn", "x"}},
       "@ECHO OFF\r\nFOR %%V IN (*.ZIP) DO ECHO %%V\r\n",
       {},
       0,
       "X" + kHashed.substr(kHashed.find('~')) + "\r\n",
       {},
       {true,
        "x\\.zip\\|pwn\r\n",
        {},
        {},
        "cmd.exe's FOR hands on the host's own name; it reads no bar in it"}},
      {"ForTypesANameWithARedirectionAndOverwritesNothing",
       {{"y >..\\precious.txt .zip", "data\r\n"}},
       "@ECHO OFF\r\nFOR %%V IN (*.ZIP) DO TYPE %%V\r\n",
       {},
       0,
       "data\r\n",
       {},
       {true,
        "[\\s\\S]*",
        1,
        {},
        "cmd.exe's TYPE takes the host's own name apart at its blanks and "
        "finds none of the parts, nor makes one"}},
      {"ForHandsBrantoleANameWithBlanksAsOne",
       {{"holiday photos.zip", Sample()}},
       "@ECHO OFF\r\nFOR %%F IN (*.ZIP) DO BRANTOLE %%F README\r\n"
       "IF ERRORLEVEL 1 ECHO found\r\n",
       {},
       1,
       "found\r\n",
       {},
       {false, {}, {}, {}, "BRANTOLE is a Linux program in this build"}},
      {"ForKeepsADosNameAsItIs",
       {{"PLAIN.ZIP", "p"}},
       "@ECHO OFF\r\nFOR %%V IN (*.ZIP) DO ECHO [%%V]\r\n",
       {},
       0,
       "\\[PLAIN\\.ZIP\\]\r\n"},

      // --- Each argument is one parameter, never read again ------------------
      {"AnArgumentWithARedirectionIsRefused",
       {{"VICTIM.TXT", "victim"}},
       kSorvelinCaller,
       {"C:\\DATA\\REPORT.TXT>VICTIM.TXT"},
       1,
       "Parameter %1 holds \">\", which a batch line reads as a "
       "redirection; nothing was run\r\n",
       {},
       {false, {}, {}, {}, "SORVELIN is a Linux program in this build"}},
      {"AnArgumentWithAPipeIsRefused",
       {},
       kSorvelinCaller,
       {"C:\\DATA\\REPORT.TXT|PWN"},
       1,
       "Parameter %1 holds \"\\|\", which a batch line reads as a pipe; "
       "nothing was run\r\n",
       {},
       {false, {}, {}, {}, "SORVELIN is a Linux program in this build"}},
      {"AnArgumentWithAnInputRedirectionIsRefused",
       {},
       "@ECHO OFF\r\nECHO [%1]\r\n",
       {"a", "b<PWN"},
       1,
       "Parameter %2 holds \"<\", which a batch line reads as a "
       "redirection; nothing was run\r\n",
       {},
       {false,
        {},
        {},
        {},
        "cmd.exe reads its one command line, where < takes input"}},
      {"AnArgumentWithALineEndIsRefused",
       {},
       "@ECHO OFF\r\nECHO [%1]\r\n",
       {"a\r\nPWN"},
       1,
       "Parameter %1 holds CR, which ends a batch line; nothing was run\r\n",
       {},
       {false, {}, {}, {}, "Wine hands cmd.exe no line end in an argument"}},
      {"AnArgumentWithALineFeedIsRefused",
       {},
       "@ECHO OFF\r\nECHO [%1]\r\n",
       {"a\nPWN"},
       1,
       "Parameter %1 holds LF, which ends a batch line; nothing was run\r\n",
       {},
       {false, {}, {}, {}, "Wine hands cmd.exe no line end in an argument"}},
      {"AnEchoedArgumentWithARedirectionMakesNoFile",
       {},
       "@ECHO OFF\r\nECHO [%1]\r\n",
       {"x>OUT.TXT"},
       1,
       "Parameter %1 holds \">\", which a batch line reads as a "
       "redirection; nothing was run\r\n",
       {},
       {true, "", 0, Changes{{"a/b/c/OUT.TXT", "[x]\r\n"}},
        "cmd.exe reads its one command line, where > makes OUT.TXT"}},
      {"AnArgumentWithBlanksIsOneParameter",
       {},
       "@ECHO OFF\r\nECHO [%1] [%2]\r\n",
       {"a b,c;d=e"},
       0,
       "\\[a b,c;d=e\\] \\[\\]\r\n",
       {},
       {false, {}, {}, {}, "Wine joins the arguments into one command line"}},
      {"APlainPathReachesSorvelin",
       {},
       kSorvelinCaller,
       {"C:\\DATA\\REPORT.TXT"},
       0,
       "\\[REPORT\\.TXT\\]\r\n",
       {{"a/b/c/SORVELIN.BAT", "@ECHO OFF\r\nSET TESTFILE=REPORT.TXT\r\n"}},
       {false, {}, {}, {}, "SORVELIN is a Linux program in this build"}},
      {"ThePercentOfAnArgumentIsNotExpandedAgain",
       {},
       "@ECHO OFF\r\nSET V=%1\r\nECHO [%V%] [%1]\r\n",
       {"%PATH%"},
       0,
       "\\[%PATH%\\] \\[%PATH%\\]\r\n",
       {},
       {false, {}, {}, {}, "cmd.exe expands %PATH% in its command line"}},
  };
}

class BatchNamesTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(BatchNamesTest, RunsNothingElseAndTouchesNothingElse) {
  const NameRow& row = GetParam();
  Scratch scratch;
  for (const auto& [name, bytes] : row.files) {
    WriteAll(scratch.work() / name, bytes);
  }
  WriteAll(scratch.work() / "T.BAT", row.batch);
  std::map<std::string, std::string> before = scratch.Listing();

  Scratch::Run run = scratch.Interpret(row.arguments);
  EXPECT_FALSE(scratch.MarkerLeft());
  EXPECT_EQ(run.exit_code, row.exit_code);
  EXPECT_TRUE(Matches(run.output, row.output)) << run.output;
  EXPECT_EQ(scratch.Listing(), Expected(before, row.after));
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchNamesTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<NameRow>& row) {
                           return row.param.name;
                         });

TEST(BatchNamesHarnessTest, TheMarkerShowsWhenThePlantedProgramRuns) {
  Scratch scratch;
  WriteAll(scratch.work() / "T.BAT", "PWN\r\n");
  scratch.Interpret({});
  EXPECT_TRUE(scratch.MarkerLeft());
}

TEST(BatchNamesCmdExeTest, AgreesOrTheRowSaysHowItDiffers) {
  std::string why_not;
  auto wine = test_support::WineCmd::Start(why_not);
  if (!wine) GTEST_SKIP() << why_not;
  for (const NameRow& row : Rows()) {
    if (!row.cmd.run) continue;
    SCOPED_TRACE(row.name + (row.cmd.why.empty() ? "" : ": " + row.cmd.why));
    Scratch scratch;
    scratch.PlantBatchForCmdExe();
    for (const auto& [name, bytes] : row.files) {
      WriteAll(scratch.work() / name, bytes);
    }
    WriteAll(scratch.work() / "T.BAT", row.batch);
    std::map<std::string, std::string> before = scratch.Listing();
    std::string command = "T.BAT";
    for (const std::string& argument : row.arguments) command += " " + argument;
    test_support::Outcome run = wine->Run(scratch.work(), command);
    EXPECT_FALSE(scratch.MarkerLeft());
    EXPECT_EQ(run.exit_code, row.cmd.exit_code.value_or(row.exit_code));
    EXPECT_TRUE(Matches(run.output, row.cmd.output.value_or(row.output)))
        << run.output;
    EXPECT_EQ(scratch.Listing(),
              Expected(before, row.cmd.after.value_or(row.after)));
  }
}

}  // namespace
