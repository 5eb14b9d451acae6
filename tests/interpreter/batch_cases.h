// Small batch files with what they print and the ERRORLEVEL they end with,
// run on the simulated DOS machine, by the built cmdinterp on the host, and
// (the shared subset) by Wine's cmd.exe.
//
// Every case runs in an empty current directory holding its files; the
// command is what follows the interpreter's name. Three programs are on
// the PATH: SETLEVEL n ends with return code n, PICK text copies the lines
// of its standard input that hold the text to its standard output, SHOWENV
// NAME prints NAME=value for the variable it inherited. Under cmd.exe they
// are "cmd /c exit n", FIND "text" and "cmd /c set NAME".
//
// Where cmd.exe does otherwise than DOS, `cmd` says what it does and why;
// DOS's behaviour is what the suite's interpreter keeps.
#ifndef TESTS_INTERPRETER_BATCH_CASES_H_
#define TESTS_INTERPRETER_BATCH_CASES_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace batch_cases {

using Files = std::vector<std::pair<std::string, std::string>>;
using After = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct CmdExe {
  bool run = true;  // false: not in the shared subset (`why` says why)
  // What cmd.exe prints and ends with where it differs from DOS.
  std::optional<std::string> output;
  std::optional<int> errorlevel;
  std::string why;
};

struct BatchCase {
  std::string name;
  Files files;
  std::string command;
  std::string input;
  std::string output;
  int errorlevel = 0;
  After after;
  CmdExe cmd;
  friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }
};

inline const std::optional<std::string> kGone = std::nullopt;

// Whether the case put a file of that name into the current directory
// itself, so that one left there is its own.
inline bool HadFile(const BatchCase& c, const std::string& name) {
  for (const auto& [file, bytes] : c.files) {
    if (file == name) return true;
  }
  return false;
}

inline std::vector<BatchCase> Cases() {
  return {
      {"EchoText",
       {{"T.BAT", "@ECHO OFF\r\nECHO hello  world\r\n"}},
       "T.BAT",
       "",
       "hello  world\r\n"},
      {"EchoDotPrintsAnEmptyLine",
       {{"T.BAT", "@ECHO OFF\r\nECHO.\r\nECHO.x\r\n"}},
       "T",
       "",
       "\r\nx\r\n"},
      {"EchoAloneSaysTheState",
       {{"T.BAT", "@ECHO OFF\r\nECHO\r\nECHO ON\r\n@ECHO\r\n"}},
       "T.BAT",
       "",
       "ECHO is off\r\nECHO is on\r\n",
       0,
       {},
       {true,
        "Echo is OFF\r\nEcho is ON\r\n",
        {},
        "cmd.exe words the state its own way"}},
      {"EchoOnShowsEachCommandAfterThePrompt",
       {{"T.BAT",
         "@SET PROMPT=$G\r\nSET A=1\r\nECHO %A%\r\n:LABEL\r\n"
         "@ECHO OFF\r\nECHO quiet\r\n"}},
       "T.BAT",
       "",
       "\r\n>SET A=1\r\n\r\n>ECHO 1\r\n1\r\nquiet\r\n",
       0,
       {},
       {true,
        "\r\n>SET A=1 \r\n\r\n>ECHO 1 \r\n1\r\n\r\n>:LABEL \r\nquiet\r\n",
        {},
        "Wine's cmd.exe echoes a blank after each command, and echoes labels"}},
      {"RemarkIsNotLookedAt",
       {{"T.BAT", "@ECHO OFF\r\nREM > X.TXT | nothing\r\nECHO after\r\n"}},
       "T.BAT",
       "",
       "after\r\n",
       0,
       {{"X.TXT", kGone}}},
      {"GotoSkipsToTheLabel",
       {{"T.BAT",
         "@ECHO OFF\r\nGOTO skip\r\nECHO no\r\n:SKIP\r\nECHO yes\r\n"}},
       "T.BAT",
       "",
       "yes\r\n"},
      {"GotoComparesEightCharacters",
       {{"T.BAT",
         "@ECHO OFF\r\nGOTO longlabel2\r\nECHO no\r\n:LONGLABEL1\r\n"
         "ECHO eight\r\n"}},
       "T.BAT",
       "",
       "eight\r\n",
       0,
       {},
       {true, "", {}, "cmd.exe compares the whole label, finds none and ends"}},
      {"LabelNotFoundEndsTheBatch",
       {{"T.BAT", "@ECHO OFF\r\nECHO one\r\nGOTO nowhere\r\nECHO two\r\n"}},
       "T.BAT",
       "",
       "one\r\nLabel not found\r\n",
       0,
       {},
       {true, "one\r\n", {}, "cmd.exe says it on standard error"}},
      {"IfErrorlevelMeansThatOrMore",
       {{"T.BAT",
         "@ECHO OFF\r\nSETLEVEL 3\r\nIF ERRORLEVEL 4 ECHO four\r\n"
         "IF ERRORLEVEL 3 ECHO three\r\nIF NOT ERRORLEVEL 3 ECHO "
         "below\r\nIF NOT ERRORLEVEL 4 ECHO notfour\r\n"}},
       "T.BAT",
       "",
       "three\r\nnotfour\r\n",
       3},
      {"InternalCommandsLeaveErrorlevel",
       {{"T.BAT",
         "@ECHO OFF\r\nSETLEVEL 2\r\nECHO x\r\nSET A=1\r\nREM\r\n"
         "IF ERRORLEVEL 2 ECHO still\r\n"}},
       "T.BAT",
       "",
       "x\r\nstill\r\n",
       2,
       {},
       {true, "x\r\n", 0,
        "cmd.exe's own commands (SET here) reset ERRORLEVEL"}},
      {"ExitCodeIsTheLastErrorlevel",
       {{"T.BAT", "@ECHO OFF\r\nSETLEVEL 7\r\n"}},
       "T.BAT",
       "",
       "",
       7},
      {"IfExistTakesWildcards",
       {{"A.TXT", "a"},
        {"T.BAT",
         "@ECHO OFF\r\nIF EXIST A.TXT ECHO a\r\nIF EXIST *.TXT ECHO "
         "wild\r\nIF NOT EXIST B.TXT ECHO nob\r\nIF EXIST B*.TXT ECHO "
         "bad\r\n"}},
       "T.BAT",
       "",
       "a\r\nwild\r\nnob\r\n"},
      {"IfComparesExactly",
       {{"T.BAT",
         "@ECHO OFF\r\nIF %1==abc ECHO same\r\nIF NOT %1==ABC ECHO "
         "case\r\nIF \"%2\"==\"\" ECHO empty\r\n"}},
       "T.BAT abc",
       "",
       "same\r\ncase\r\nempty\r\n"},
      {"ShiftMovesTheArguments",
       {{"T.BAT", "@ECHO OFF\r\nECHO %0 %1 %2\r\nSHIFT\r\nECHO %0 %1 %2\r\n"}},
       "T.BAT a b",
       "",
       "T.BAT a b\r\na b \r\n"},
      {"ArgumentsSplitAtCommasSemicolonsAndEquals",
       {{"T.BAT", "@ECHO OFF\r\nECHO %1-%2-%3-%4\r\n"}},
       "T.BAT a,b;c=d",
       "",
       "a-b-c-d\r\n"},
      {"VariablesAndPercent",
       {{"T.BAT",
         "@ECHO OFF\r\nSET NAME=World\r\nECHO Hello %NAME%, %name%! "
         "%UNDEFINED%100%%\r\n"}},
       "T.BAT",
       "",
       "Hello World, World! 100%\r\n"},
      {"SetKeepsTheBlanksOfTheValue",
       {{"T.BAT", "@ECHO OFF\r\nSET V=a b  \r\nECHO [%V%]\r\n"}},
       "T.BAT",
       "",
       "[a b  ]\r\n"},
      {"SetReachesProgramsAndSetEmptyRemoves",
       {{"T.BAT",
         "@ECHO OFF\r\nSET X=1\r\nSHOWENV X\r\nSET X=\r\nIF "
         "\"%X%\"==\"\" ECHO gone\r\n"}},
       "T.BAT",
       "",
       "X=1\r\ngone\r\n"},
      {"ForTakesWordsAndMatchingFiles",
       {{"A.TXT", "a"},
        {"B.TXT", "b"},
        {"T.BAT", "@ECHO OFF\r\nFOR %%F IN (one *.TXT two) DO ECHO [%%F]\r\n"}},
       "T.BAT",
       "",
       "[one]\r\n[A.TXT]\r\n[B.TXT]\r\n[two]\r\n"},
      {"ForShowsEachCommandWhileEchoIsOn",
       {{"T.BAT", "@PROMPT $G\r\n@FOR %%F IN (a b) DO ECHO %%F\r\n"}},
       "T.BAT",
       "",
       "\r\n>ECHO a\r\na\r\n\r\n>ECHO b\r\nb\r\n",
       0,
       {},
       {true, "a\r\nb\r\n", {},
        "Wine's cmd.exe shows no command of a FOR on a line that \"@\" "
        "keeps quiet"}},
      {"ForCallsABatchFileForEachItem",
       {{"T.BAT",
         "@ECHO OFF\r\nFOR %%A IN (1 2) DO CALL SUB.BAT %%A\r\n"
         "ECHO done\r\n"},
        {"SUB.BAT", "@ECHO OFF\r\nECHO sub %1\r\n"}},
       "T.BAT",
       "",
       "sub 1\r\nsub 2\r\ndone\r\n"},
      {"CallReturnsAndSharesTheEnvironment",
       {{"T.BAT",
         "@ECHO OFF\r\nSET V=old\r\nCALL SUB.BAT x\r\nECHO back "
         "%V%\r\n"},
        {"SUB.BAT", "@ECHO OFF\r\nECHO in sub %1\r\nSET V=new\r\n"}},
       "T.BAT",
       "",
       "in sub x\r\nback new\r\n"},
      {"NamingABatchFileHandsOver",
       {{"T.BAT", "@ECHO OFF\r\nSUB.BAT x\r\nECHO never\r\n"},
        {"SUB.BAT", "@ECHO OFF\r\nECHO in sub %1\r\n"}},
       "T.BAT",
       "",
       "in sub x\r\n"},
      {"CallOfABatchFileWrittenJustBefore",
       {{"T.BAT",
         "@ECHO OFF\r\nECHO @ECHO OFF> S.BAT\r\nECHO SET "
         "TESTFILE=A.TXT>> S.BAT\r\nCALL S.BAT\r\nECHO %TESTFILE%\r\n"}},
       "T.BAT",
       "",
       "A.TXT\r\n",
       0,
       {{"S.BAT", "@ECHO OFF\r\nSET TESTFILE=A.TXT\r\n"}}},
      {"EchoComesBackAfterCall",
       {{"T.BAT", "@SET PROMPT=$G\r\nCALL SUB.BAT\r\nECHO after\r\n"},
        {"SUB.BAT", "@ECHO OFF\r\n"}},
       "T.BAT",
       "",
       "\r\n>CALL SUB.BAT\r\n\r\n>ECHO after\r\nafter\r\n",
       0,
       {},
       {true,
        "\r\n>CALL SUB.BAT \r\nafter\r\n",
        {},
        "cmd.exe keeps the ECHO state that the called file left (and echoes "
        "a blank after the command)"}},
      {"PipeThroughATemporaryFile",
       {{"T.BAT",
         "@ECHO OFF\r\nECHO piped| PICK p > OUT.TXT\r\nTYPE OUT.TXT\r\n"}},
       "T.BAT",
       "",
       "piped\r\n",
       0,
       {{"OUT.TXT", "piped\r\n"}}},
      // The pipe file is named from the root: a stage that changes the
      // current directory does not leave it behind.
      {"PipeIntoAStageThatChangesDirectory",
       {{"T.BAT", "@ECHO OFF\r\nMD SUB\r\nECHO x| CD SUB\r\nCD ..\r\n"}},
       "T.BAT",
       "",
       "",
       0,
       {{"%PIPE1.$$$", kGone}, {"SUB\\%PIPE1.$$$", kGone}},
       {false, {}, {}, "cmd.exe runs each side of a pipe in an interpreter of "
        "its own, so CD there does not change the batch file's directory"}},
      {"PipeOfThreeStages",
       {{"T.BAT", "@ECHO OFF\r\nECHO abc| PICK a | PICK b\r\nECHO end\r\n"}},
       "T.BAT",
       "",
       "abc\r\nend\r\n"},
      // The name of a pipe file is made new: a file of the user's that has
      // it is neither written over nor deleted.
      {"PipeLeavesAFileOfItsNameAlone",
       {{"%PIPE1.$$$", "mine"},
        {"T.BAT", "@ECHO OFF\r\nECHO piped| PICK p | PICK i\r\n"}},
       "T.BAT",
       "",
       "piped\r\n",
       0,
       {{"%PIPE1.$$$", "mine"}}},
      {"InputFromAFile",
       {{"IN.TXT", "abc\r\n"}, {"T.BAT", "@ECHO OFF\r\nPICK a < IN.TXT\r\n"}},
       "T.BAT",
       "",
       "abc\r\n"},
      {"OutputAppended",
       {{"T.BAT",
         "@ECHO OFF\r\nECHO one> O.TXT\r\nECHO two>> O.TXT\r\nTYPE O.TXT\r\n"}},
       "T.BAT",
       "",
       "one\r\ntwo\r\n",
       0,
       {{"O.TXT", "one\r\ntwo\r\n"}}},
      {"DirectoriesMadeEnteredAndRemoved",
       {{"T.BAT",
         "@ECHO OFF\r\nMD SUB\r\nCD SUB\r\nECHO x> F.TXT\r\nCD ..\r\n"
         "REN SUB\\F.TXT G.TXT\r\nTYPE SUB\\G.TXT\r\nDEL SUB\\G.TXT\r\n"
         "RD SUB\r\nIF NOT EXIST SUB\\NUL ECHO removed\r\n"}},
       "T.BAT",
       "",
       "x\r\nremoved\r\n",
       0,
       {{"SUB\\G.TXT", kGone}}},
      {"UnknownCommandSaysSoAndGoesOn",
       {{"T.BAT", "@ECHO OFF\r\nNOSUCHPROG\r\nECHO still here\r\n"}},
       "T.BAT",
       "",
       "Bad command or file name\r\nstill here\r\n",
       0,
       {},
       {true, "still here\r\n", 49,
        "cmd.exe says it on standard error and sets ERRORLEVEL 9009, which "
        "leaves Wine as exit code 49"}},
      {"PauseWaitsForAKey",
       {{"T.BAT", "@ECHO OFF\r\nPAUSE\r\nECHO go\r\n"}},
       "T.BAT",
       "x\r\n",
       "Press any key to continue . . .\r\ngo\r\n",
       0,
       {},
       {true,
        "Press any key to continue... go\r\n",
        {},
        "Wine's cmd.exe words the prompt its own way and ends no line"}},
      {"BatchFileDeletedWhileItRuns",
       {{"T.BAT", "@ECHO OFF\r\nDEL T.BAT\r\nECHO gone\r\n"}},
       "T.BAT",
       "",
       "Batch file missing\r\n",
       0,
       {{"T.BAT", kGone}},
       {true,
        "gone\r\n",
        {},
        "Wine's cmd.exe keeps the file open and reads on"}},
      {"EndOfDataByteEndsTheFile",
       {{"T.BAT",
         "@ECHO OFF\r\nECHO one\r\n\x1A"
         "ECHO two\r\n"}},
       "T.BAT",
       "",
       "one\r\n",
       0,
       {},
       {false, {}, {}, "cmd.exe reads past the 1Ah byte"}},
      {"LoneCrEndsALine",
       {{"T.BAT", "@ECHO OFF\rECHO one\rECHO two\r"}},
       "T.BAT",
       "",
       "one\r\ntwo\r\n",
       0,
       {},
       {true, "", 49,
        "Wine's cmd.exe ends a line only at LF: the one line is a command it "
        "cannot find (9009, which leaves Wine as 49)"}},
      {"EveryLineEndEndsALine",
       {{"T.BAT", "@ECHO OFF\r\nECHO a\nECHO b\rECHO c\r\nECHO d"}},
       "T.BAT",
       "",
       "a\r\nb\r\nc\r\nd\r\n",
       0,
       {},
       {true, "a\r\nb\r\nd\r\n", 49,
        "Wine's cmd.exe ends a line only at LF and takes what follows a CR "
        "for a command it cannot find"}},
      {"ANulInALineIsRefused",
       {{"T.BAT",
         std::string("@ECHO OFF\r\nECHO after > O\0UT.TXT\r\nECHO next\r\n",
                     45)}},
       "T.BAT",
       "",
       "Syntax error\r\nnext\r\n",
       0,
       {{"O", kGone}},
       {false, {}, {}, "Wine's cmd.exe stops at the NUL byte and waits"}},
      {"CallNestingHasALimit",
       {{"T.BAT", "@ECHO OFF\r\nCALL T.BAT\r\nECHO never\r\n"}},
       "T.BAT",
       "",
       "Batch files nested too deeply: more than 64 at once\r\n",
       0,
       {},
       {false, {}, {}, "cmd.exe nests until its stack is used up"}},
      // In a batch file COPY overwrites without asking, as DOS's does.
      {"CopyOverwritesInABatchFile",
       {{"T.BAT", "@ECHO OFF\r\nCOPY A.ZIP B.ZIP >NUL\r\nECHO done\r\n"},
        {"A.ZIP", "new"},
        {"B.ZIP", "old"}},
       "T.BAT",
       "",
       "done\r\n",
       0,
       {{"B.ZIP", "new"}, {"A.ZIP", "new"}}},
  };
}

}  // namespace batch_cases

#endif  // TESTS_INTERPRETER_BATCH_CASES_H_
