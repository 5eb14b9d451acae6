// DOS's commands whose output is the machine's own (its clock, its volume,
// its free space, its screen and keyboard), on the simulated machine: C:
// labelled WORK with serial number 1A2B-3C4D, C:\WORK current, the clock
// at Thursday 15 June 1995 10:00, every file stamped with it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/interpreter.h"
#include "platform/dos_names.h"
#include "platform/simulated/simulated_dos.h"

namespace interpreter {
namespace {

using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;
namespace attribute = platform::attribute;

struct File {
  std::string path;  // below C:\WORK; a directory ends in "\"
  std::string bytes;
  std::uint8_t attributes = 0;
};

struct CommandCase {
  std::string name;
  std::vector<File> files;
  std::string command;  // the interpreter's tail
  std::string input;    // standard input
  std::string keys;     // typed at the console
  std::string screen;
  int exit_code = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> after;
  std::vector<std::pair<std::string, std::uint8_t>> attributes_after;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

constexpr std::uint64_t kDriveBytes = 32 * 1024 * 1024;

// "  33,554,427 bytes free" for a drive that holds `used` bytes.
std::string FreeLine(std::uint64_t used) {
  std::string digits = std::to_string(kDriveBytes - used);
  std::string number;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) number += ',';
    number += digits[i];
  }
  return std::string(32 - number.size(), ' ') + number + " bytes free\r\n";
}

const std::string kHeader =
    "\r\n Volume in drive C is WORK\r\n Volume Serial Number is 1A2B-3C4D\r\n"
    " Directory of C:\\WORK\r\n\r\n";
const std::string kDots =
    ".            <DIR>         06-15-95  10:00a\r\n"
    "..           <DIR>         06-15-95  10:00a\r\n";

class DosCommandsTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DosCommandsTest, AsDosHasIt) {
  const CommandCase& c = GetParam();
  SimulatedMachine machine;
  machine.MakeDirectory("C:\\WORK");
  machine.MakeDirectory("C:\\INPUT");
  machine.SetVolume('C', "WORK", 0x1A2B3C4D);
  machine.SetCurrentDirectory('C', "WORK");
  for (const File& file : c.files) {
    std::string path = "C:\\WORK\\" + file.path;
    if (path.back() == '\\') {
      machine.MakeDirectory(path.substr(0, path.size() - 1));
    } else {
      machine.MakeDirectory(path.substr(0, path.rfind('\\')));
      machine.PutFile(path, file.bytes, file.attributes);
    }
  }
  machine.PutFile("C:\\INPUT\\KEYS.TXT", c.input);
  if (!c.keys.empty()) machine.TypeAhead(c.keys);
  ProcessOptions options;
  options.command_tail = c.command;
  options.environment = {"PATH=C:\\BIN"};
  options.standard_input_file = "C:\\INPUT\\KEYS.TXT";
  auto process = machine.StartProcess(std::move(options));
  EXPECT_EQ(RunInterpreter(process->services(), InterpreterSettings{{}}),
            c.exit_code);
  EXPECT_EQ(machine.Screen(), c.screen);
  for (const auto& [path, bytes] : c.after) {
    EXPECT_EQ(machine.FileBytes("C:\\WORK\\" + path), bytes) << path;
  }
  for (const auto& [path, bits] : c.attributes_after) {
    EXPECT_EQ(machine.Attributes("C:\\WORK\\" + path), bits) << path;
  }
}

std::string Lines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

std::vector<CommandCase> Cases() {
  std::vector<File> many;
  for (int n = 10; n < 40; ++n) {
    many.push_back({"F" + std::to_string(n) + ".TXT", "x"});
  }
  return {
      // --- DIR ------------------------------------------------------------
      {"DirListsAsDos",
       {{"A.TXT", "hello"}, {"SUB\\"}},
       "/C DIR",
       "",
       "",
       kHeader + kDots +
           "A        TXT             5 06-15-95  10:00a\r\n"
           "SUB          <DIR>         06-15-95  10:00a\r\n"
           "        4 file(s)              5 bytes\r\n" +
           FreeLine(5)},
      {"DirWide",
       {{"A.TXT", "hello"}, {"SUB\\"}},
       "/C DIR /W",
       "",
       "",
       kHeader +
           "[.]             [..]            A.TXT           [SUB]\r\n"
           "        4 file(s)              5 bytes\r\n" +
           FreeLine(5)},
      {"DirSortedBySizeTheLargestFirst",
       {{"S.TXT", "1"}, {"L.TXT", "12345"}, {"M.TXT", "123"}},
       "/C DIR *.TXT /O-S",
       "",
       "",
       kHeader +
           "L        TXT             5 06-15-95  10:00a\r\n"
           "M        TXT             3 06-15-95  10:00a\r\n"
           "S        TXT             1 06-15-95  10:00a\r\n"
           "        3 file(s)              9 bytes\r\n" +
           FreeLine(9)},
      {"DirLeavesHiddenFilesOutUnlessAsked",
       {{"A.TXT", "a"}, {"H.TXT", "h", attribute::kHidden}},
       "/C DIR /B",
       "",
       "",
       "A.TXT\r\n"},
      {"DirOfHiddenFilesAlone",
       {{"A.TXT", "a"}, {"H.TXT", "h", attribute::kHidden}},
       "/C DIR /B /A:H",
       "",
       "",
       "H.TXT\r\n"},
      {"DirBelowInFullPaths",
       {{"A.TXT", "a"}, {"SUB\\B.TXT", "b"}},
       "/C DIR /S /B /L",
       "",
       "",
       "c:\\work\\a.txt\r\nc:\\work\\sub\r\nc:\\work\\sub\\b.txt\r\n"},
      {"DirBelowWithTotals",
       {{"A.TXT", "a"}, {"SUB\\B.TXT", "bb"}},
       "/C DIR *.TXT /S",
       "",
       "",
       kHeader +
           "A        TXT             1 06-15-95  10:00a\r\n"
           "        1 file(s)              1 bytes\r\n"
           "\r\n Directory of C:\\WORK\\SUB\r\n\r\n"
           "B        TXT             2 06-15-95  10:00a\r\n"
           "        1 file(s)              2 bytes\r\n"
           "\r\nTotal files listed:\r\n"
           "        2 file(s)              3 bytes\r\n" +
           FreeLine(3)},
      {"DircmdGivesTheSwitchesAndTheCommandTurnsThemOff",
       {{"A.TXT", "a"},
        {"T.BAT", "@ECHO OFF\r\nSET DIRCMD=/B /L\r\nDIR\r\nDIR /-L A.TXT\r\n"}},
       "T.BAT",
       "",
       "",
       "a.txt\r\nt.bat\r\nA.TXT\r\n"},
      {"DirPausesAfterAScreenful", many, "/C DIR /P /B", "xx", "",
       [] {
         std::string text;
         for (int n = 10; n < 33; ++n)
           text += "F" + std::to_string(n) + ".TXT\r\n";
         text += "Press any key to continue . . .\r\n(continuing C:\\WORK)\r\n";
         for (int n = 33; n < 40; ++n)
           text += "F" + std::to_string(n) + ".TXT\r\n";
         return text;
       }()},
      {"DirOfNothing",
       {},
       "/C DIR NONE.TXT",
       "",
       "",
       kHeader + "File not found\r\n",
       1},
      {"DirWithASwitchOfNoOnes",
       {},
       "/C DIR /Q",
       "",
       "",
       "Invalid switch - /Q\r\n",
       1},

      // --- VOL, CLS, CTTY ----------------------------------------------------
      {"VolShowsTheLabelAndTheSerialNumber",
       {},
       "/C VOL",
       "",
       "",
       "\r\n Volume in drive C is WORK\r\n Volume Serial Number is "
       "1A2B-3C4D\r\n"},
      {"VolOfADriveThatIsNot",
       {},
       "/C VOL Q:",
       "",
       "",
       "Invalid drive specification\r\n",
       1},
      {"ClsClearsTheScreen", {}, "/C CLS", "", "", "\x1B[2J\x1B[H"},
      {"CttyNulSilencesUntilCttyCon",
       {{"T.BAT",
         "@ECHO OFF\r\nCTTY NUL\r\nECHO hidden\r\nCTTY CON\r\nECHO shown\r\n"}},
       "T.BAT",
       "",
       "",
       "shown\r\n"},
      {"CttyOfAFileIsRefused",
       {{"F.TXT", ""}},
       "/C CTTY F.TXT",
       "",
       "",
       "Invalid device\r\n",
       1},

      // --- DATE, TIME and the prompt's clock --------------------------------
      {"DateShowsAndAnEmptyAnswerKeepsIt",
       {},
       "/C DATE",
       "\r\n",
       "",
       "Current date is Thu 06-15-1995\r\nEnter new date (mm-dd-yy): "},
      {"DateSetsTheDate",
       {{"T.BAT", "@ECHO OFF\r\nDATE 12-31-99\r\nDATE /T\r\n"}},
       "T.BAT",
       "",
       "",
       "Fri 12-31-1999\r\n"},
      {"DateThatIsNoneIsAskedAgain",
       {{"T.BAT", "@ECHO OFF\r\nDATE 2-30-95\r\nDATE /T\r\n"}},
       "T.BAT",
       "13/1/96\r\n1/2/1996\r\n",
       "",
       "Invalid date\r\nEnter new date (mm-dd-yy): Invalid date\r\n"
       "Enter new date (mm-dd-yy): Tue 01-02-1996\r\n"},
      {"TimeShowsAndSets",
       {{"T.BAT", "@ECHO OFF\r\nTIME\r\nTIME /T\r\n"}},
       "T.BAT",
       "1:30p\r\n",
       "",
       "Current time is 10:00:00.00a\r\nEnter new time:  1:30:00.00p\r\n"},
      {"TimeThatIsNone",
       {},
       "/C TIME 25:00",
       "\r\n",
       "",
       "Invalid time\r\nEnter new time: "},
      {"PromptShowsTheDateAndTime",
       {{"T.BAT", "@PROMPT $D $T$G\r\nECHO x\r\n"}},
       "T.BAT",
       "",
       "",
       "\r\nThu 06-15-1995 10:00:00.00>ECHO x\r\nx\r\n"},

      // --- CHOICE and MORE, which wait --------------------------------------
      {"ChoiceTakesTheDefaultOnceItsTimeIsOut",
       {{"T.BAT", "@ECHO OFF\r\nCHOICE /C:YN /T:N,5 Go on\r\nTIME /T\r\n"}},
       "T.BAT",
       "",
       "",
       "Go on [Y,N]?N\r\n10:00:05.00a\r\n",
       2},
      {"ChoiceWithAKeyBeforeTheTime",
       {{"T.BAT", "@ECHO OFF\r\nCHOICE /C:YN /T:N,5 /N Go on?\r\n"}},
       "T.BAT",
       "y",
       "",
       "Go on?Y\r\n",
       1},
      {"ChoiceTellsCaseWithS",
       {{"T.BAT", "@ECHO OFF\r\nCHOICE /S /C:aA\r\n"}},
       "T.BAT",
       "A",
       "",
       "[a,A]?A\r\n",
       2},
      {"ChoiceOfAnOddSwitch",
       {},
       "/C CHOICE /X",
       "",
       "",
       "CHOICE: invalid switch - /X\r\n",
       0},
      {"MoreWaitsAfterEachScreen",
       {{"F.TXT", Lines(1, 30)}, {"T.BAT", "@ECHO OFF\r\nMORE < F.TXT\r\n"}},
       "T.BAT",
       "",
       " ",
       Lines(1, 24) + "-- More --\r\n" + Lines(25, 30)},

      // --- ATTRIB, MOVE, XCOPY
      // --------------------------------------------------
      {"AttribShowsEveryFile",
       {{"A.TXT", "a", attribute::kArchive},
        {"H.TXT", "h", attribute::kHidden | attribute::kReadOnly}},
       "/C ATTRIB",
       "",
       "",
       "A          C:\\WORK\\A.TXT\r\n    HR     C:\\WORK\\H.TXT\r\n"},
      {"AttribLeavesAHiddenFileUnlessToldSo",
       {{"H.TXT", "h", attribute::kHidden}},
       "/C ATTRIB +R H.TXT",
       "",
       "",
       "Not resetting hidden file C:\\WORK\\H.TXT\r\n",
       0,
       {},
       {{"H.TXT", attribute::kHidden}}},
      {"AttribSetsAndClearsTogether",
       {{"H.TXT", "h", attribute::kHidden}},
       "/C ATTRIB -H +R +A H.TXT",
       "",
       "",
       "",
       0,
       {},
       {{"H.TXT", attribute::kReadOnly | attribute::kArchive}}},
      {"MoveSaysEachFile",
       {{"A.TXT", "a"}, {"B.TXT", "b"}, {"SUB\\"}},
       "/C MOVE A.TXT,B.TXT SUB",
       "",
       "",
       "c:\\work\\a.txt => c:\\work\\sub\\a.txt [ok]\r\n"
       "c:\\work\\b.txt => c:\\work\\sub\\b.txt [ok]\r\n",
       0,
       {{"A.TXT", std::nullopt}, {"SUB\\A.TXT", "a"}, {"SUB\\B.TXT", "b"}}},
      {"MoveReplacesOnlyWithY",
       {{"A.TXT", "new"}, {"SUB\\A.TXT", "old"}},
       "/C MOVE A.TXT SUB",
       "",
       "",
       "c:\\work\\a.txt => c:\\work\\sub\\a.txt [File exists]\r\n",
       0,
       {{"A.TXT", "new"}, {"SUB\\A.TXT", "old"}}},
      {"MoveWithYReplaces",
       {{"A.TXT", "new"}, {"SUB\\A.TXT", "old"}},
       "/C MOVE /Y A.TXT SUB",
       "",
       "",
       "c:\\work\\a.txt => c:\\work\\sub\\a.txt [ok]\r\n",
       0,
       {{"A.TXT", std::nullopt}, {"SUB\\A.TXT", "new"}}},
      {"MoveRenamesADirectory",
       {{"OLD\\X.TXT", "x"}},
       "/C MOVE OLD NEW",
       "",
       "",
       "c:\\work\\old => c:\\work\\new [ok]\r\n",
       0,
       {{"NEW\\X.TXT", "x"}}},
      {"XcopyOfChangedFilesClearsTheirArchiveBit",
       {{"A.TXT", "a", attribute::kArchive}, {"B.TXT", "b"}},
       "/C XCOPY *.TXT DST\\ /M",
       "",
       "",
       "Reading source file(s)...\r\nA.TXT\r\n        1 File(s) copied\r\n",
       0,
       {{"DST\\A.TXT", "a"}, {"DST\\B.TXT", std::nullopt}},
       {{"A.TXT", 0}}},
      {"XcopyOfFilesOfADateOrLater",
       {{"A.TXT", "a"}},
       "/C XCOPY *.TXT DST\\ /D:06-16-95",
       "",
       "",
       "Reading source file(s)...\r\nFile not found - *.TXT\r\n"
       "        0 File(s) copied\r\n",
       0,
       {{"DST\\A.TXT", std::nullopt}}},
      {"XcopyAsksWhatTheTargetIs",
       {{"A.TXT", "a"}},
       "/C XCOPY A.TXT B.TXT",
       "f\r\n",
       "",
       "Does B.TXT specify a file name\r\nor directory name on the target\r\n"
       "(F = file, D = directory)?\r\nReading source file(s)...\r\nA.TXT\r\n"
       "        1 File(s) copied\r\n",
       0,
       {{"B.TXT", "a"}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, DosCommandsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CommandCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace interpreter
