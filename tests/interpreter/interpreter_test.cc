// The interpreter in process on the simulated DOS machine.
#include "interpreter/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/machine_faults.h"

namespace interpreter {
namespace {

using platform::CanFail;
using platform::DosHandle;
using platform::DosStatus;
using platform::FileDateTime;
using platform::kStandardOutput;
using platform::PackDate;
using platform::PackTime;
using platform::Service;
using platform::ServiceName;
namespace attribute = platform::attribute;
namespace critical_error = platform::critical_error;

using platform::testing::Fault;
using platform::testing::FaultPlan;
using platform::testing::MachineFaults;
using platform::simulated::ProcessOptions;
using platform::simulated::SimulatedMachine;
using platform::simulated::SimulatedProcess;

constexpr char kInputFile[] = "C:\\INPUT\\ANSWER.TXT";
constexpr char kSuiteDirectory[] = "C:\\SUITE";

struct File {
  std::string path;
  std::string bytes;
  std::uint8_t attributes = 0;
};

using After = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct InterpreterCase {
  std::string name;
  std::vector<File> before;
  // Programs that print their own path and the tail they were given.
  std::vector<std::string> programs;
  std::string tail;
  std::optional<std::string> input;  // standard input; unset: the console
  std::string screen;
  int exit_code;
  After after;
};

void PrintTo(const InterpreterCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<InterpreterCase>& info) {
  return info.param.name;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A machine laid out for the interpreter: the current directory is C:\,
// with KEEP and OLD below it, the suite's programs in C:\SUITE, a PATH of
// C:\NONE (missing) and C:\PATHDIR, and a second drive D:.
class Machine {
 public:
  Machine() {
    for (const char* directory :
         {"C:\\KEEP", "C:\\OLD", "C:\\SUITE", "C:\\PATHDIR", "C:\\INPUT"}) {
      machine_.MakeDirectory(directory);
    }
    machine_.AddDrive('D');
  }

  SimulatedMachine& machine() { return machine_; }
  FaultPlan& faults() { return faults_; }

  void Put(const File& file, std::optional<FileDateTime> stamp = {}) {
    machine_.PutFile(file.path, file.bytes, file.attributes, stamp);
  }

  void InstallEcho(const std::string& path) {
    machine_.InstallProgram(path, [path](platform::DosServices& child) {
      std::string tail = child.CommandTailBytes();
      if (!tail.empty() && tail.back() == '\r') tail.pop_back();
      std::string text = path + " [" + tail + "]\r\n";
      child.WriteFile(kStandardOutput, Bytes(text));
    });
  }

  // Runs the interpreter with `tail` as its command tail; what it prints
  // reaches the console unless the line redirects it.
  // Unless told otherwise, checks that every redirection was undone and
  // every file closed; a close that fails leaves its handle open.
  int Interpret(const std::string& tail,
                const std::optional<std::string>& input = std::nullopt,
                bool check_handles = true) {
    ProcessOptions options;
    options.command_tail = tail;
    options.environment = {"COMSPEC=C:\\COMMAND.COM",
                           "PATH=C:\\NONE;C:\\PATHDIR"};
    if (input) {
      machine_.PutFile(kInputFile, *input);
      options.standard_input_file = kInputFile;
    }
    std::unique_ptr<SimulatedProcess> process =
        machine_.StartProcess(std::move(options));
    std::vector<DosHandle> handles = process->OpenHandles();
    InterpreterSettings settings;
    settings.program_directories = {kSuiteDirectory};
    int code = RunInterpreter(process->services(), settings);
    if (check_handles) {
      EXPECT_EQ(process->OpenHandles(), handles);
    }
    return code;
  }

  // The names in a directory that the interpreter made for itself.
  std::vector<std::string> Leftovers(const std::string& directory) const {
    std::vector<std::string> found;
    for (const std::string& name : machine_.Names(directory)) {
      if (name.starts_with("COPY") && name.ends_with(".$$$")) {
        found.push_back(name);
      }
    }
    return found;
  }

 private:
  SimulatedMachine machine_;
  MachineFaults faults_{machine_};
};

class InterpreterTest : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(InterpreterTest, Runs) {
  const InterpreterCase& c = GetParam();
  Machine m;
  for (const File& file : c.before) m.Put(file);
  for (const std::string& program : c.programs) m.InstallEcho(program);

  EXPECT_EQ(m.Interpret(c.tail, c.input), c.exit_code);
  EXPECT_EQ(m.machine().Screen(), c.screen);
  for (const auto& [path, bytes] : c.after) {
    EXPECT_EQ(m.machine().FileBytes(path), bytes) << path;
  }
  for (const char* directory : {"C:\\", "C:\\KEEP", "D:\\"}) {
    EXPECT_TRUE(m.Leftovers(directory).empty()) << directory;
  }
}

const std::string kCopied0 = "        0 file(s) copied\r\n";
const std::string kCopied1 = "        1 file(s) copied\r\n";
const std::string kCopied2 = "        2 file(s) copied\r\n";
constexpr std::optional<std::string> kGone = std::nullopt;
constexpr std::uint8_t kReadOnly = attribute::kReadOnly;

INSTANTIATE_TEST_SUITE_P(
    Redirection, InterpreterTest,
    ::testing::Values(
        InterpreterCase{
            "ToFile",
            {{"C:\\A.ZIP", "new"}},
            {},
            "/C copy A.ZIP KEEP > LOG.TXT",
            {},
            "",
            0,
            {{"C:\\LOG.TXT", kCopied1}, {"C:\\KEEP\\A.ZIP", "new"}}},
        InterpreterCase{"ToFileTruncates",
                        {{"C:\\A.ZIP", "new"}, {"C:\\LOG.TXT", "older text"}},
                        {},
                        "/C copy A.ZIP KEEP >LOG.TXT",
                        {},
                        "",
                        0,
                        {{"C:\\LOG.TXT", kCopied1}}},
        InterpreterCase{"AppendToFile",
                        {{"C:\\A.ZIP", "new"}, {"C:\\LOG.TXT", "first\r\n"}},
                        {},
                        "/C copy A.ZIP KEEP >> LOG.TXT",
                        {},
                        "",
                        0,
                        {{"C:\\LOG.TXT", "first\r\n" + kCopied1}}},
        InterpreterCase{"AppendMakesTheFile",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP KEEP>>LOG.TXT",
                        {},
                        "",
                        0,
                        {{"C:\\LOG.TXT", kCopied1}}},
        InterpreterCase{"LastOneWins",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP >FIRST.TXT KEEP >SECOND.TXT",
                        {},
                        "",
                        0,
                        {{"C:\\SECOND.TXT", kCopied1},
                         {"C:\\FIRST.TXT", kGone},
                         {"C:\\KEEP\\A.ZIP", "new"}}},
        InterpreterCase{"ToNul",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy C:\\A.ZIP C:\\KEEP >NUL",
                        {},
                        "",
                        0,
                        {{"C:\\KEEP\\A.ZIP", "new"}}},
        InterpreterCase{"ToCon",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP KEEP >CON",
                        {},
                        kCopied1,
                        0,
                        {{"C:\\KEEP\\A.ZIP", "new"}}},
        InterpreterCase{
            "FromFile",
            {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\INPUT\\YES.TXT", "y\r\n"}},
            {},
            "/C del OLD\\*.* < C:\\INPUT\\YES.TXT",
            {},
            "Are you sure (Y/N)?\r\n",
            0,
            {{"C:\\OLD\\A.ZIP", kGone}, {"C:\\INPUT\\YES.TXT", "y\r\n"}}},
        // A program's output goes where the line sends it.
        InterpreterCase{
            "ProgramToFile",
            {},
            {"C:\\SUITE\\PKUNZIP.EXE"},
            "/C PKUNZIP -V X.ZIP > BRANTOLE.$$$",
            {},
            "",
            0,
            {{"C:\\BRANTOLE.$$$", "C:\\SUITE\\PKUNZIP.EXE [ -V X.ZIP]\r\n"}}},
        InterpreterCase{"OutputIntoMissingDirectory",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP KEEP > NODIR\\LOG.TXT",
                        {},
                        "File creation error\r\n",
                        1,
                        {{"C:\\KEEP\\A.ZIP", kGone}}},
        InterpreterCase{"InputMissing",
                        {{"C:\\OLD\\A.ZIP", "a"}},
                        {},
                        "/C del OLD\\*.* < NOFILE.TXT > LOG.TXT",
                        {},
                        "File not found\r\n",
                        1,
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\LOG.TXT", kGone}}},
        InterpreterCase{"PipeToAMissingProgram",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP KEEP | NOSUCH",
                        {},
                        "Bad command or file name\r\n",
                        1,
                        {{"C:\\KEEP\\A.ZIP", "new"},
                         {"C:\\%PIPE1.$$$", kGone}}},
        InterpreterCase{"OperatorWithoutName",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP KEEP >",
                        {},
                        "Syntax error\r\n",
                        1,
                        {{"C:\\KEEP\\A.ZIP", kGone}}}),
    CaseName);

// The interpreter hands a program at most 127 characters of tail on DOS
// ("/C " and the longest command), which lines read from standard input
// can pass.
INSTANTIATE_TEST_SUITE_P(
    TailLength, InterpreterTest,
    ::testing::Values(
        InterpreterCase{"LongestTail",
                        {},
                        {"C:\\SUITE\\PKUNZIP.EXE"},
                        "",
                        "PKUNZIP " + std::string(125, 'T') + "\r\n",
                        "C:\\SUITE\\PKUNZIP.EXE [ " + std::string(125, 'T') +
                            "]\r\n",
                        0,
                        {}},
        InterpreterCase{"TailTooLong",
                        {},
                        {"C:\\SUITE\\PKUNZIP.EXE"},
                        "",
                        "PKUNZIP " + std::string(127, 'T') + "\r\n",
                        "Command line too long\r\n",
                        1,
                        {}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Copy, InterpreterTest,
    ::testing::Values(
        InterpreterCase{
            "IntoDirectory",
            {{"C:\\OLD\\A.ZIP", "new"}},
            {},
            "/C copy C:\\OLD\\A.ZIP C:\\KEEP",
            {},
            kCopied1,
            0,
            {{"C:\\KEEP\\A.ZIP", "new"}, {"C:\\OLD\\A.ZIP", "new"}}},
        InterpreterCase{"IntoDirectoryWithSeparator",
                        {{"C:\\OLD\\A.ZIP", "new"}},
                        {},
                        "/c COPY old\\a.zip keep\\ /Y",
                        {},
                        kCopied1,
                        0,
                        {{"C:\\KEEP\\A.ZIP", "new"}}},
        InterpreterCase{"IntoDrive",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP D:",
                        {},
                        kCopied1,
                        0,
                        {{"D:\\A.ZIP", "new"}}},
        InterpreterCase{"IntoCurrentDirectory",
                        {{"C:\\OLD\\A.ZIP", "new"}},
                        {},
                        "/C copy OLD\\A.ZIP",
                        {},
                        kCopied1,
                        0,
                        {{"C:\\A.ZIP", "new"}}},
        InterpreterCase{"ToNewFileName",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP KEEP\\B.ZIP",
                        {},
                        kCopied1,
                        0,
                        {{"C:\\KEEP\\B.ZIP", "new"}}},
        InterpreterCase{"OverAFile",
                        {{"C:\\A.ZIP", "new"}, {"C:\\KEEP\\A.ZIP", "old file"}},
                        {},
                        "/C copy A.ZIP KEEP\\A.ZIP /Y",
                        {},
                        kCopied1,
                        0,
                        {{"C:\\KEEP\\A.ZIP", "new"}}},
        InterpreterCase{"OverAFileInADirectory",
                        {{"C:\\A.ZIP", "new"}, {"C:\\KEEP\\A.ZIP", "old file"}},
                        {},
                        "/C copy /y A.ZIP KEEP",
                        {},
                        kCopied1,
                        0,
                        {{"C:\\KEEP\\A.ZIP", "new"}}},
        // Nobody answers whether to overwrite: without /Y the file stays.
        InterpreterCase{"NotOverAFileUnasked",
                        {{"C:\\A.ZIP", "new"}, {"C:\\KEEP\\A.ZIP", "old file"}},
                        {},
                        "/C copy A.ZIP KEEP\\A.ZIP",
                        {},
                        "File exists\r\n" + kCopied0,
                        1,
                        {{"C:\\KEEP\\A.ZIP", "old file"}}},
        InterpreterCase{"NotOverAFileInADirectoryWithMinusY",
                        {{"C:\\A.ZIP", "new"}, {"C:\\KEEP\\A.ZIP", "old file"}},
                        {},
                        "/C copy A.ZIP KEEP /-Y",
                        {},
                        "File exists\r\n" + kCopied0,
                        1,
                        {{"C:\\KEEP\\A.ZIP", "old file"}}},
        InterpreterCase{
            "OverAReadOnlyFile",
            {{"C:\\A.ZIP", "new"}, {"C:\\KEEP\\A.ZIP", "old file", kReadOnly}},
            {},
            "/C copy A.ZIP KEEP /Y",
            {},
            "Access denied\r\n" + kCopied0,
            1,
            {{"C:\\KEEP\\A.ZIP", "old file"}}},
        InterpreterCase{"OntoItself",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP C:\\",
                        {},
                        "File cannot be copied onto itself\r\n" + kCopied0,
                        1,
                        {{"C:\\A.ZIP", "new"}}},
        InterpreterCase{"OntoItselfByAnotherName",
                        {{"C:\\KEEP\\A.ZIP", "new", kReadOnly}},
                        {},
                        "/C copy KEEP\\A.ZIP C:\\KEEP\\..\\KEEP\\a.zip",
                        {},
                        "File cannot be copied onto itself\r\n" + kCopied0,
                        1,
                        {{"C:\\KEEP\\A.ZIP", "new"}}},
        InterpreterCase{"WildcardIntoDirectory",
                        {{"C:\\OLD\\A.ZIP", "a"},
                         {"C:\\OLD\\B.ZIP", "b"},
                         {"C:\\OLD\\C.TXT", "c"}},
                        {},
                        "/C copy OLD\\*.ZIP KEEP",
                        {},
                        "OLD\\A.ZIP\r\nOLD\\B.ZIP\r\n" + kCopied2,
                        0,
                        {{"C:\\KEEP\\A.ZIP", "a"},
                         {"C:\\KEEP\\B.ZIP", "b"},
                         {"C:\\KEEP\\C.TXT", kGone}}},
        InterpreterCase{"DirectoryAsSource",
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\C.TXT", "c"}},
                        {},
                        "/C copy OLD KEEP",
                        {},
                        "OLD\\A.ZIP\r\nOLD\\C.TXT\r\n" + kCopied2,
                        0,
                        {{"C:\\KEEP\\A.ZIP", "a"}, {"C:\\KEEP\\C.TXT", "c"}}},
        // As DOS's COPY: the files found are combined, as text.
        InterpreterCase{
            "WildcardIntoOneFileCombines",
            {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\B.ZIP", "b"}},
            {},
            "/C copy OLD\\*.ZIP KEEP\\ALL.ZIP",
            {},
            "OLD\\A.ZIP\r\nOLD\\B.ZIP\r\n" + kCopied1,
            0,
            {{"C:\\KEEP\\ALL.ZIP", "ab\x1A"}}},
        InterpreterCase{"PlusCombinesAsText",
                        {{"C:\\A.TXT", "a\x1A" "after the end"},
                         {"C:\\B.TXT", "b"}},
                        {},
                        "/C copy A.TXT+B.TXT C.TXT",
                        {},
                        "A.TXT\r\nB.TXT\r\n" + kCopied1,
                        0,
                        {{"C:\\C.TXT", "ab\x1A"}}},
        InterpreterCase{"PlusWithBlanksAround",
                        {{"C:\\A.TXT", "a"}, {"C:\\B.TXT", "b"}},
                        {},
                        "/C copy A.TXT + b.txt C.TXT",
                        {},
                        "A.TXT\r\nB.TXT\r\n" + kCopied1,
                        0,
                        {{"C:\\C.TXT", "ab\x1A"}}},
        InterpreterCase{"PlusInBinary",
                        {{"C:\\A.TXT", "a\x1A" "b"}, {"C:\\B.TXT", "c"}},
                        {},
                        "/C copy /B A.TXT+B.TXT C.TXT",
                        {},
                        "A.TXT\r\nB.TXT\r\n" + kCopied1,
                        0,
                        {{"C:\\C.TXT", "a\x1A" "bc"}}},
        InterpreterCase{"PlusWithoutTargetAddsToTheFirst",
                        {{"C:\\A.TXT", "a"}, {"C:\\B.TXT", "b"}},
                        {},
                        "/C copy A.TXT+B.TXT",
                        {},
                        "A.TXT\r\nB.TXT\r\n" + kCopied1,
                        0,
                        {{"C:\\A.TXT", "ab\x1A"}, {"C:\\B.TXT", "b"}}},
        InterpreterCase{"PlusOntoALaterSourceLosesIt",
                        {{"C:\\A.TXT", "a"}, {"C:\\B.TXT", "b"}},
                        {},
                        "/C copy /Y A.TXT+B.TXT B.TXT",
                        {},
                        "A.TXT\r\nB.TXT\r\nContent of destination lost "
                        "before copy\r\n" +
                            kCopied1,
                        0,
                        {{"C:\\A.TXT", "a"}, {"C:\\B.TXT", "a\x1A"}}},
        InterpreterCase{"PlusIntoAFileNotToBeReplaced",
                        {{"C:\\A.TXT", "a"},
                         {"C:\\B.TXT", "b"},
                         {"C:\\C.TXT", "mine"}},
                        {},
                        "/C copy A.TXT+B.TXT C.TXT",
                        {},
                        "A.TXT\r\nB.TXT\r\nFile exists\r\n" + kCopied0,
                        1,
                        {{"C:\\C.TXT", "mine"}}},
        InterpreterCase{"PlusWithAMissingPart",
                        {{"C:\\A.TXT", "a"}},
                        {},
                        "/C copy A.TXT+NONE.TXT C.TXT",
                        {},
                        "A.TXT\r\nNONE.TXT\r\nFile not found - NONE.TXT\r\n" +
                            kCopied0,
                        1,
                        {{"C:\\C.TXT", kGone}}},
        InterpreterCase{"FromTheConsoleToItsEnd",
                        {{"C:\\INPUT\\KEYS.TXT", ""}},
                        {},
                        "/C copy CON C.TXT",
                        "",
                        kCopied1,
                        0,
                        {{"C:\\C.TXT", ""}}},
        InterpreterCase{"FromNul",
                        {},
                        {},
                        "/C copy NUL EMPTY.TXT",
                        {},
                        kCopied1,
                        0,
                        {{"C:\\EMPTY.TXT", ""}}},
        InterpreterCase{"WildcardWithoutMatch",
                        {},
                        {},
                        "/C copy OLD\\*.ZIP KEEP",
                        {},
                        "File not found - OLD\\*.ZIP\r\n" + kCopied0,
                        1,
                        {}},
        InterpreterCase{"MissingSource",
                        {},
                        {},
                        "/C copy none.zip KEEP",
                        {},
                        "File not found - NONE.ZIP\r\n" + kCopied0,
                        1,
                        {{"C:\\KEEP\\NONE.ZIP", kGone}}},
        InterpreterCase{"MissingTargetDirectory",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP NODIR\\A.ZIP",
                        {},
                        "File creation error\r\n" + kCopied0,
                        1,
                        {}},
        InterpreterCase{"ToNul",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP NUL",
                        {},
                        kCopied1,
                        0,
                        {}},
        InterpreterCase{"NoArguments",
                        {},
                        {},
                        "/C copy",
                        {},
                        "Required parameter missing\r\n",
                        1,
                        {}},
        InterpreterCase{"TooManyArguments",
                        {{"C:\\A.ZIP", "new"}},
                        {},
                        "/C copy A.ZIP KEEP OLD",
                        {},
                        "Too many parameters\r\n",
                        1,
                        {{"C:\\KEEP\\A.ZIP", kGone}}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Delete, InterpreterTest,
    ::testing::Values(
        InterpreterCase{"OneFile",
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\B.ZIP", "b"}},
                        {},
                        "/C del C:\\OLD\\A.ZIP >NUL",
                        {},
                        "",
                        0,
                        {{"C:\\OLD\\A.ZIP", kGone}, {"C:\\OLD\\B.ZIP", "b"}}},
        InterpreterCase{"Wildcard",
                        {{"C:\\OLD\\A.ZIP", "a"},
                         {"C:\\OLD\\B.ZIP", "b"},
                         {"C:\\OLD\\C.TXT", "c"},
                         {"C:\\OLD\\H.ZIP", "h", attribute::kHidden}},
                        {},
                        "/C DEL OLD\\*.ZIP",
                        {},
                        "",
                        0,
                        {{"C:\\OLD\\A.ZIP", kGone},
                         {"C:\\OLD\\B.ZIP", kGone},
                         {"C:\\OLD\\C.TXT", "c"},
                         {"C:\\OLD\\H.ZIP", "h"}}},
        InterpreterCase{"EraseInAnyCase",
                        {{"C:\\OLD\\A.ZIP", "a"}},
                        {},
                        "/C eRaSe old\\a.zip",
                        {},
                        "",
                        0,
                        {{"C:\\OLD\\A.ZIP", kGone}}},
        InterpreterCase{"ReadOnlyByNameRefused",
                        {{"C:\\OLD\\A.ZIP", "a", kReadOnly}},
                        {},
                        "/C del OLD\\A.ZIP",
                        {},
                        "Access denied\r\n",
                        1,
                        {{"C:\\OLD\\A.ZIP", "a"}}},
        InterpreterCase{
            "ReadOnlyRefusedOthersDeleted",
            {{"C:\\OLD\\A.ZIP", "a", kReadOnly}, {"C:\\OLD\\B.ZIP", "b"}},
            {},
            "/C del OLD\\*.ZIP",
            {},
            "Access denied\r\n",
            1,
            {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\B.ZIP", kGone}}},
        InterpreterCase{"NoMatch",
                        {{"C:\\OLD\\C.TXT", "c"}},
                        {},
                        "/C del OLD\\*.ZIP",
                        {},
                        "File not found\r\n",
                        1,
                        {{"C:\\OLD\\C.TXT", "c"}}},
        InterpreterCase{"MissingFile",
                        {},
                        {},
                        "/C del OLD\\A.ZIP",
                        {},
                        "File not found\r\n",
                        1,
                        {}},
        InterpreterCase{"MissingDirectory",
                        {},
                        {},
                        "/C del NODIR\\*.ZIP",
                        {},
                        "Path not found\r\n",
                        1,
                        {}},
        InterpreterCase{"EverythingAnsweredYes",
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\C.TXT", "c"}},
                        {},
                        "/C del OLD\\*.*",
                        "Y\r\n",
                        "Are you sure (Y/N)?\r\n",
                        0,
                        {{"C:\\OLD\\A.ZIP", kGone}, {"C:\\OLD\\C.TXT", kGone}}},
        InterpreterCase{"EverythingAnsweredLowerCaseYes",
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\C.TXT", "c"}},
                        {},
                        "/C del OLD\\????????.???",
                        "  y\n",
                        "Are you sure (Y/N)?\r\n",
                        0,
                        {{"C:\\OLD\\A.ZIP", kGone}, {"C:\\OLD\\C.TXT", kGone}}},
        InterpreterCase{"EverythingAnsweredNo",
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\C.TXT", "c"}},
                        {},
                        "/C del OLD\\*.*",
                        "N\r\n",
                        "Are you sure (Y/N)?\r\n",
                        0,
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\C.TXT", "c"}}},
        InterpreterCase{"EverythingWithoutAnswer",
                        {{"C:\\OLD\\A.ZIP", "a"}},
                        {},
                        "/C del OLD\\*.*",
                        "",
                        "Are you sure (Y/N)?\r\n",
                        0,
                        {{"C:\\OLD\\A.ZIP", "a"}}},
        InterpreterCase{"DirectoryMeansItsFiles",
                        {{"C:\\OLD\\A.ZIP", "a"}},
                        {},
                        "/C del OLD",
                        "Y\r\n",
                        "Are you sure (Y/N)?\r\n",
                        0,
                        {{"C:\\OLD\\A.ZIP", kGone}}},
        // "*" alone matches names without an extension only.
        InterpreterCase{"StarAloneAsksNothing",
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\README", "r"}},
                        {},
                        "/C del OLD\\*",
                        {},
                        "",
                        0,
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\README", kGone}}},
        InterpreterCase{"AskEachFile",
                        {{"C:\\OLD\\A.ZIP", "a"}, {"C:\\OLD\\B.ZIP", "b"}},
                        {},
                        "/C del OLD\\*.ZIP /p",
                        "y\r\nn\r\n",
                        "OLD\\A.ZIP,    Delete (Y/N)?\r\n"
                        "OLD\\B.ZIP,    Delete (Y/N)?\r\n",
                        0,
                        {{"C:\\OLD\\A.ZIP", kGone}, {"C:\\OLD\\B.ZIP", "b"}}},
        InterpreterCase{"NoArguments",
                        {},
                        {},
                        "/C del",
                        {},
                        "Required parameter missing\r\n",
                        1,
                        {}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Programs, InterpreterTest,
    ::testing::Values(
        InterpreterCase{
            "CurrentDirectoryFirst",
            {},
            {"C:\\PROG.EXE", "C:\\SUITE\\PROG.EXE", "C:\\PATHDIR\\PROG.EXE"},
            "/C prog a",
            {},
            "C:\\PROG.EXE [ a]\r\n",
            0,
            {}},
        InterpreterCase{"SuiteDirectoryBeforePath",
                        {},
                        {"C:\\SUITE\\PROG.EXE", "C:\\PATHDIR\\PROG.EXE"},
                        "/C PROG a",
                        {},
                        "C:\\SUITE\\PROG.EXE [ a]\r\n",
                        0,
                        {}},
        InterpreterCase{"ThroughPath",
                        {},
                        {"C:\\PATHDIR\\PROG.EXE"},
                        "/C PROG",
                        {},
                        "C:\\PATHDIR\\PROG.EXE []\r\n",
                        0,
                        {}},
        InterpreterCase{"ComBeforeExe",
                        {},
                        {"C:\\SUITE\\PROG.EXE", "C:\\SUITE\\PROG.COM"},
                        "/C PROG",
                        {},
                        "C:\\SUITE\\PROG.COM []\r\n",
                        0,
                        {}},
        InterpreterCase{"ExtensionGiven",
                        {},
                        {"C:\\SUITE\\PROG.EXE", "C:\\SUITE\\PROG.COM"},
                        "/C prog.exe x",
                        {},
                        "C:\\SUITE\\PROG.EXE [ x]\r\n",
                        0,
                        {}},
        InterpreterCase{"PathUsedAsItStands",
                        {},
                        {"C:\\PROG.EXE", "C:\\PATHDIR\\PROG.EXE"},
                        "/C C:\\PATHDIR\\PROG  two  blanks",
                        {},
                        "C:\\PATHDIR\\PROG.EXE [  two  blanks]\r\n",
                        0,
                        {}},
        InterpreterCase{"PathIsNotSearched",
                        {},
                        {"C:\\SUITE\\PROG.EXE"},
                        "/C OLD\\PROG",
                        {},
                        "Bad command or file name\r\n",
                        1,
                        {}},
        InterpreterCase{"Unknown",
                        {},
                        {},
                        "/C NOSUCH -V X.ZIP > OUT.TXT",
                        {},
                        "",
                        1,
                        {{"C:\\OUT.TXT", "Bad command or file name\r\n"}}},
        InterpreterCase{"RemarkRunsNothing",
                        {},
                        {"C:\\SUITE\\PROG.EXE"},
                        "/C rem PROG > OUT.TXT | x",
                        {},
                        "",
                        0,
                        {{"C:\\OUT.TXT", kGone}}},
        InterpreterCase{"LinesFromStandardInput",
                        {{"C:\\A.ZIP", "a"}},
                        {"C:\\SUITE\\PROG.EXE"},
                        "",
                        "copy A.ZIP KEEP >NUL\r\n\r\ndel A.ZIP\r\nPROG 1\r\n",
                        "C:\\SUITE\\PROG.EXE [ 1]\r\n",
                        0,
                        {{"C:\\KEEP\\A.ZIP", "a"}, {"C:\\A.ZIP", kGone}}},
        InterpreterCase{"InvalidSwitch",
                        {{"C:\\A.ZIP", "a"}},
                        {},
                        "/X del A.ZIP",
                        {},
                        "Invalid switch\r\n",
                        1,
                        {{"C:\\A.ZIP", "a"}}}),
    CaseName);

TEST(InterpreterCopyTest, KeepsTheSourcesDateAndTime) {
  Machine m;
  FileDateTime stamp{PackDate(1993, 4, 5), PackTime(6, 7, 8)};
  m.Put({"C:\\OLD\\A.ZIP", "archive"}, stamp);
  m.Put({"C:\\KEEP\\A.ZIP", "older"});
  m.Put({"C:\\OLD\\B.ZIP", "second"}, stamp);
  ASSERT_EQ(m.Interpret("/C copy /Y OLD\\*.ZIP KEEP >NUL"), 0);
  EXPECT_EQ(m.machine().Stamp("C:\\KEEP\\A.ZIP"), stamp);
  EXPECT_EQ(m.machine().Stamp("C:\\KEEP\\B.ZIP"), stamp);
}

TEST(InterpreterCopyTest, HandsTheProgramItsTailInTheDosLayout) {
  Machine m;
  m.InstallEcho("C:\\SUITE\\PKUNZIP.EXE");
  ASSERT_EQ(m.Interpret("/C PKUNZIP -V X.ZIP > BRANTOLE.$$$"), 0);
  ASSERT_EQ(m.machine().Executions().size(), 1u);
  EXPECT_EQ(m.machine().Executions()[0].tail, "\x09 -V X.ZIP\r");
}

TEST(InterpreterCopyTest, CopyIsCommittedBeforeItTakesTheTargetsName) {
  Machine m;
  m.Put({"C:\\A.ZIP", "archive"});
  m.Put({"C:\\KEEP\\A.ZIP", "older"});
  ASSERT_EQ(m.Interpret("/C copy /Y A.ZIP KEEP >NUL"), 0);
  EXPECT_TRUE(m.machine().Durable("C:\\KEEP\\A.ZIP"));
}

TEST(InterpreterCopyTest, DiskFullLeavesTheTargetAndNoTemporaryFile) {
  for (bool target_exists : {false, true}) {
    SCOPED_TRACE(target_exists ? "over a file" : "new file");
    Machine m;
    m.Put({"C:\\A.ZIP", std::string(100000, 'n')});
    if (target_exists) m.Put({"C:\\KEEP\\A.ZIP", "older"});
    m.machine().SetDiskFullAfter('C', 40000);
    EXPECT_EQ(m.Interpret("/C copy /Y A.ZIP KEEP"), 1);
    EXPECT_EQ(m.machine().Screen(), "Insufficient disk space\r\n" + kCopied0);
    EXPECT_EQ(
        m.machine().FileBytes("C:\\KEEP\\A.ZIP"),
        target_exists ? std::optional<std::string>("older") : std::nullopt);
    EXPECT_EQ(m.machine().Names("C:\\KEEP"),
              target_exists ? std::vector<std::string>{"A.ZIP"}
                            : std::vector<std::string>{});
  }
}

// What a copy over an existing target may leave: the target's name holds
// the old file or the new one, whole; a file of the interpreter's own may
// remain only when it is the old file moved aside, the copy being in place.
void ExpectOldOrNew(Machine& m, const std::string& old_bytes,
                    const std::string& new_bytes, bool killed) {
  std::optional<std::string> target = m.machine().FileBytes("C:\\KEEP\\A.ZIP");
  std::vector<std::string> leftovers = m.Leftovers("C:\\KEEP");
  EXPECT_EQ(m.machine().FileBytes("C:\\A.ZIP"), new_bytes);
  if (target == new_bytes) {
    for (const std::string& name : leftovers) {
      EXPECT_EQ(m.machine().FileBytes("C:\\KEEP\\" + name), old_bytes) << name;
    }
    return;
  }
  if (target == old_bytes) return;
  // Only a kill between moving the old file aside and moving the copy in
  // leaves the name empty, and then both files are kept whole.
  ASSERT_TRUE(killed) << "target holds " << target.value_or("nothing");
  ASSERT_FALSE(target.has_value()) << "partial target " << *target;
  std::vector<std::string> kept;
  for (const std::string& name : leftovers) {
    kept.push_back(*m.machine().FileBytes("C:\\KEEP\\" + name));
  }
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> both{old_bytes, new_bytes};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(kept, both);
}

// The services a copy over an existing file calls, each faulted at each of
// its calls in turn.
// The services a copy calls that can fail.
std::vector<Service> ServicesOfACopy() {
  Machine m;
  m.Put({"C:\\A.ZIP", "new"});
  m.Put({"C:\\KEEP\\A.ZIP", "old"});
  m.Interpret("/C copy /Y A.ZIP KEEP >NUL");
  std::vector<Service> services;
  for (Service service : m.machine().CallLog()) {
    if (CanFail(service) && std::find(services.begin(), services.end(),
                                      service) == services.end()) {
      services.push_back(service);
    }
  }
  return services;
}

TEST(InterpreterCopyTest, AFaultAtAnyCallLeavesTheOldTargetOrTheNewOne) {
  const std::string old_bytes = "the old archive";
  const std::string new_bytes(70000, 'n');
  std::vector<Service> services = ServicesOfACopy();
  ASSERT_GT(services.size(), 10u);
  int faults = 0;
  for (Service service : services) {
    for (int nth = 1; nth < 100; ++nth) {
      SCOPED_TRACE(std::string(ServiceName(service)) + " failing at its call " +
                   std::to_string(nth));
      Machine m;
      m.Put({"C:\\A.ZIP", new_bytes});
      m.Put({"C:\\KEEP\\A.ZIP", old_bytes});
      m.faults().AddFault(Fault{
          .service = service,
          .nth = nth,
          .status = DosStatus::Critical({critical_error::kWriteFault, true})});
      int code = m.Interpret("/C copy /Y A.ZIP KEEP >NUL", std::nullopt,
                             service != Service::kCloseFile);
      if (m.faults().FaultsFired() == 0) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(m.machine().FileBytes("C:\\KEEP\\A.ZIP"), new_bytes);
        break;
      }
      ++faults;
      ExpectOldOrNew(m, old_bytes, new_bytes, false);
      if (code == 0) {
        EXPECT_EQ(m.machine().FileBytes("C:\\KEEP\\A.ZIP"), new_bytes);
      }
    }
  }
  EXPECT_GT(faults, 20);
}

TEST(InterpreterCopyTest, AKillAtAnyCallNeverLeavesAPartialTarget) {
  const std::string old_bytes = "the old archive";
  const std::string new_bytes(70000, 'n');
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("killed at call " + std::to_string(nth));
    Machine m;
    m.Put({"C:\\A.ZIP", new_bytes});
    m.Put({"C:\\KEEP\\A.ZIP", old_bytes});
    // From the kill on nothing reaches the disk, and then the power goes.
    m.faults().AddFault(Fault{
        .nth = nth,
        .persistent = true,
        .status = DosStatus::Critical({critical_error::kWriteFault, true})});
    m.Interpret("/C copy /Y A.ZIP KEEP >NUL", std::nullopt, false);
    bool fired = m.faults().FaultsFired() > 0;
    m.faults().ClearFaults();
    m.machine().CutPower();
    ExpectOldOrNew(m, old_bytes, new_bytes, true);
    if (!fired) break;
    ASSERT_LT(nth, 1000);
  }
}

}  // namespace
}  // namespace interpreter
