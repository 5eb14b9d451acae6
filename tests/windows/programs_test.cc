// The built programs as a Windows user runs them: started with a command
// line of their own or from cmd.exe, with cmd.exe as COMSPEC carrying out
// BRANTOLE's listing and MALDREK's copies and deletes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/brantole/brantole_cases.h"
#include "tests/maldrek/maldrek_cases.h"
#include "tests/sorvelin/sorvelin_cases.h"
#include "tests/support/files.h"
#include "tests/support/outcome.h"

namespace programs::testing {
namespace {

namespace fs = std::filesystem;

using test_support::Names;
using test_support::NativePath;
using test_support::Outcome;
using test_support::WriteAll;
using Scratch = test_support::ScratchDirectory;

const std::wstring& SuiteDirectory() {
  static const std::wstring directory = NativePath(SUITE_DIRECTORY).wstring();
  return directory;
}

// The suite's programs are found on PATH, as installed.
class SuiteOnPath : public ::testing::Environment {
 public:
  void SetUp() override {
    wchar_t old[32768];
    DWORD n = GetEnvironmentVariableW(L"PATH", old, 32768);
    std::wstring path = SuiteDirectory() + L";" + std::wstring(old, n);
    SetEnvironmentVariableW(L"PATH", path.c_str());
  }
};
const auto* const kSuiteOnPath =
    ::testing::AddGlobalTestEnvironment(new SuiteOnPath);

std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

void SetDate(const fs::path& path, int year) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = 6;
  local.wDay = 1;
  local.wHour = 12;
  FILETIME local_time;
  FILETIME utc;
  SystemTimeToFileTime(&local, &local_time);
  LocalFileTimeToFileTime(&local_time, &utc);
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

struct Started {
  PROCESS_INFORMATION process{};
  HANDLE job = nullptr;
  fs::path output;
  fs::path errors;
};

fs::path OutputFile();

// Starts a command line in a directory, its output and errors into files
// outside it.
Started Start(const std::wstring& line, const fs::path& directory) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  fs::path output = OutputFile();
  fs::path errors = OutputFile();
  HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0,
                          nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  Started started;
  started.output = output;
  started.errors = errors;
  started.job = CreateJobObjectW(nullptr, nullptr);
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  BOOL ok = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED, nullptr, directory.c_str(),
                           &startup, &started.process);
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  EXPECT_TRUE(ok) << "cannot start the command";
  if (ok) {
    AssignProcessToJobObject(started.job, started.process.hProcess);
    ResumeThread(started.process.hThread);
  }
  return started;
}

// Waits for the program and for whatever it started.
Outcome Finish(Started& started) {
  Outcome result;
  if (WaitForSingleObject(started.process.hProcess, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the program did not end within a minute";
    TerminateJobObject(started.job, 99);
  }
  DWORD code = 0;
  GetExitCodeProcess(started.process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  // A child of a program killed while it started that child may never end
  // under Wine: after a while it is killed too, as a power cut would.
  for (int i = 0;; ++i) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(started.job,
                                   JobObjectBasicAccountingInformation, &info,
                                   sizeof info, nullptr) ||
        info.ActiveProcesses == 0) {
      break;
    }
    if (i == 100) TerminateJobObject(started.job, 99);
    if (i == 200) break;
    Sleep(50);
  }
  CloseHandle(started.process.hThread);
  CloseHandle(started.process.hProcess);
  CloseHandle(started.job);
  result.output = test_support::ReadIfThere(started.output).value_or("");
  result.errors = test_support::ReadIfThere(started.errors).value_or("");
  DeleteFileW(started.output.c_str());
  DeleteFileW(started.errors.c_str());
  return result;
}

fs::path OutputFile() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  static unsigned counter = 0;
  return fs::path(std::wstring(temp, n)) /
         (L"WO" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(++counter) + L".TXT");
}

Outcome RunLine(const std::wstring& line, const fs::path& directory) {
  Started started = Start(line, directory);
  return Finish(started);
}

// A program of the suite with the tail as the rest of its command line.
std::wstring ProgramLine(const std::string& name, const std::string& tail) {
  std::wstring line = L"\"" + SuiteDirectory() + L"\\" + Widen(name) + L".exe\"";
  if (!tail.empty()) line += L" " + Widen(tail);
  return line;
}

std::wstring CmdExe() {
  wchar_t comspec[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(L"COMSPEC", comspec, MAX_PATH + 1);
  return n == 0 ? L"cmd.exe" : std::wstring(comspec, n);
}

// --- SORVELIN and BRANTOLE over the tables the POSIX build uses too --------

class WindowsSorvelinTest : public ::testing::TestWithParam<SorvelinCase> {};

TEST_P(WindowsSorvelinTest, WritesTheBatchFile) {
  const SorvelinCase& c = GetParam();
  Scratch dir;
  std::string tail;
  for (const std::string& arg : c.args) tail += (tail.empty() ? "" : " ") + arg;
  Outcome result = RunLine(ProgramLine("sorvelin", tail), dir.path());
  EXPECT_EQ(result.exit_code, c.exit_status) << result.output;
  EXPECT_EQ(test_support::ReadIfThere(dir / "SORVELIN.BAT"),
            SorvelinBatch(c.name));
  if (c.says_why) {
    EXPECT_NE(result.output.find("SORVELIN:"), std::string::npos);
  } else {
    EXPECT_EQ(result.output, "");
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"SORVELIN.BAT"});
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowsSorvelinTest,
                         ::testing::ValuesIn(SorvelinCases()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

class WindowsBrantoleTest : public ::testing::TestWithParam<BrantoleCase> {};

TEST_P(WindowsBrantoleTest, AnswersWithItsExitCode) {
  const BrantoleCase& c = GetParam();
  Scratch dir;
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / "x.zip");
  Outcome result = RunLine(ProgramLine("brantole", c.tail), dir.path());
  EXPECT_EQ(result.exit_code, c.exit_status) << result.output;
  if (c.output_has.empty()) {
    EXPECT_EQ(result.output, "");
  } else {
    EXPECT_NE(result.output.find(c.output_has), std::string::npos)
        << result.output;
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.zip"});
}

INSTANTIATE_TEST_SUITE_P(Tails, WindowsBrantoleTest,
                         ::testing::ValuesIn(BrantoleCases()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

// A program planted in the current directory under the lister's name is
// never run by cmd.exe for BRANTOLE.
class PlantedListerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlantedListerTest, IsNotRun) {
  Scratch dir;
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / "x.zip");
  std::string planted = GetParam();
  if (planted == "PKUNZIP.BAT") {
    WriteAll(dir / planted, "@ECHO PLANTED> PLANTED\r\n");
  } else {
    // SORVELIN leaves SORVELIN.BAT where it runs.
    fs::copy_file(fs::path(SuiteDirectory()) / "sorvelin.exe", dir / planted);
  }
  Outcome missing =
      RunLine(ProgramLine("brantole", "X.ZIP NOSUCH"), dir.path());
  EXPECT_EQ(missing.exit_code, 0) << missing.output;
  Outcome found = RunLine(ProgramLine("brantole", "X.ZIP README"), dir.path());
  EXPECT_EQ(found.exit_code, 1) << found.output;
  EXPECT_FALSE(fs::exists(dir / "PLANTED"));
  EXPECT_FALSE(fs::exists(dir / "SORVELIN.BAT"));
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedListerTest,
                         ::testing::Values("PKUNZIP.EXE", "PKUNZIP.COM",
                                           "PKUNZIP.BAT"),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// --- MALDREK's command lines over the table the POSIX build uses too -------

class WindowsMaldrekLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(WindowsMaldrekLineTest, EndsAsTheCommandLineDeserves) {
  const LineCase& c = GetParam();
  std::string source = c.source;
  Scratch dir;
  fs::create_directory(dir / source);
  fs::create_directory(dir / "KEEP");
  if (*c.made_destination != '\0') {
    fs::create_directory(dir / c.made_destination);
  }
  const std::pair<const char*, int> archives[] = {{"A.ZIP", 1993},
                                                  {"B.ZIP", 1995}};
  for (const auto& [name, year] : archives) {
    WriteAll(dir / source / name, std::string("PK ") + name);
    SetDate(dir / source / name, year);
  }
  std::string tail = c.tail;
  for (std::size_t at = 0; (at = tail.find("OLD", at)) != std::string::npos;
       at += source.size()) {
    tail.replace(at, 3, source);
  }
  Outcome result = RunLine(ProgramLine("maldrek", tail), dir.path());
  EXPECT_EQ(result.exit_code, c.exit_status) << result.output;
  if (c.output.empty()) {
    EXPECT_EQ(result.output, "");
  } else {
    EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
  }
  EXPECT_EQ(Names(dir / source), c.left_in_old);
  if (*c.made_destination != '\0') {
    EXPECT_EQ(Names(dir / c.made_destination), std::vector<std::string>{});
  }
  for (const auto& [name, year] : archives) {
    EXPECT_TRUE(test_support::ReadIfThere(dir / source / name) ==
                    std::string("PK ") + name ||
                test_support::ReadIfThere(dir / "KEEP" / name) ==
                    std::string("PK ") + name)
        << name << " is lost";
  }
}

// Whether Windows can make a file of that name.
bool WindowsName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
  });
}

// The cases whose directories Windows can make.
std::vector<LineCase> WindowsLineCases() {
  std::vector<LineCase> cases;
  for (const LineCase& c : MaldrekLineCases()) {
    if (WindowsName(c.source) && WindowsName(c.made_destination)) {
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, WindowsMaldrekLineTest,
                         ::testing::ValuesIn(WindowsLineCases()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

// --- A user's batch file, run by cmd.exe ----------------------------------

TEST(BatchFileTest, CallsTheProgramsAndReadsTheirErrorlevels) {
  Scratch dir;
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / "X.ZIP");
  fs::create_directory(dir / "SRC");
  fs::create_directory(dir / "DEST");
  WriteAll(dir / "SRC" / "OLD.ZIP", "old archive");
  SetDate(dir / "SRC" / "OLD.ZIP", 1990);
  WriteAll(dir / "SRC" / "NEW.ZIP", "new archive");
  SetDate(dir / "SRC" / "NEW.ZIP", 1999);
  WriteAll(dir / "RUN.BAT",
           "@ECHO OFF\r\n"
           "SORVELIN %1\r\n"
           "ECHO SORVELIN %ERRORLEVEL%\r\n"
           "CALL SORVELIN.BAT\r\n"
           "ECHO %TESTFILE%\r\n"
           "BRANTOLE X.ZIP README\r\n"
           "IF ERRORLEVEL 1 ECHO README IS THERE\r\n"
           "BRANTOLE X.ZIP NOSUCH\r\n"
           "IF ERRORLEVEL 1 ECHO NOSUCH IS THERE\r\n"
           "IF NOT ERRORLEVEL 1 ECHO NOSUCH IS NOT\r\n"
           "MALDREK SRC 1995 DEST\r\n"
           "ECHO MALDREK %ERRORLEVEL%\r\n"
           "IF ERRORLEVEL 2 ECHO TOO MANY\r\n"
           "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 ECHO ONE MOVED\r\n");
  Outcome result = RunLine(
      L"\"" + CmdExe() + L"\" /C RUN.BAT C:\\DIR\\SUB\\FILE.TXT", dir.path());
  EXPECT_EQ(result.output,
            "SORVELIN 0\r\n"
            "FILE.TXT\r\n"
            "README IS THERE\r\n"
            "NOSUCH IS NOT\r\n"
            "MALDREK 1\r\n"
            "ONE MOVED\r\n");
  EXPECT_EQ(test_support::ReadIfThere(dir / "DEST" / "OLD.ZIP"), "old archive");
  EXPECT_FALSE(fs::exists(dir / "SRC" / "OLD.ZIP"));
  EXPECT_EQ(test_support::ReadIfThere(dir / "SRC" / "NEW.ZIP"), "new archive");
  EXPECT_FALSE(fs::exists(dir / "BRANTOLE.$$$"));
}

// --- MALDREK loses nothing with cmd.exe doing its copies and deletes -------

class Sweep {
 public:
  explicit Sweep(int archives) {
    fs::create_directory(dir_ / "OLD");
    fs::create_directory(dir_ / "KEEP");
    for (int i = 0; i < archives; ++i) {
      std::string name = "A" + std::to_string(i) + ".ZIP";
      std::string bytes = "PK archive " + name + std::string(4000, '.');
      WriteAll(dir_ / "OLD" / name, bytes);
      SetDate(dir_ / "OLD" / name, 1990);
      originals_.emplace_back(name, bytes);
    }
  }
  Outcome Run(const std::string& destination = "KEEP") const {
    return RunLine(Line(destination), dir_.path());
  }
  std::wstring Line(const std::string& destination = "KEEP") const {
    return ProgramLine("maldrek", "OLD 1995 " + destination);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }
  const fs::path& path() const { return dir_.path(); }
  // Every archive whole in the source or the destination.
  void ExpectNothingLost() const {
    for (const auto& [name, bytes] : originals_) {
      bool in_old = test_support::ReadIfThere(dir_ / "OLD" / name) == bytes;
      bool in_keep = test_support::ReadIfThere(dir_ / "KEEP" / name) == bytes;
      EXPECT_TRUE(in_old || in_keep) << name << " is lost";
    }
  }

 private:
  Scratch dir_;
  std::vector<std::pair<std::string, std::string>> originals_;
};

TEST(WindowsMaldrekTest, MovesEveryOldArchive) {
  Sweep sweep(3);
  Outcome result = sweep.Run();
  EXPECT_EQ(result.exit_code, 3) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(Names(sweep / "OLD").empty());
  EXPECT_EQ(Names(sweep / "KEEP").size(), 3u);
  sweep.ExpectNothingLost();
}

TEST(WindowsMaldrekTest, AReadOnlyArchiveInTheDestinationIsNotReplaced) {
  Sweep sweep(1);
  WriteAll(sweep / "KEEP" / "A0.ZIP", "other");
  SetFileAttributesW((sweep / "KEEP" / "A0.ZIP").c_str(),
                     FILE_ATTRIBUTE_READONLY);
  Outcome result = sweep.Run();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(Names(sweep / "OLD"), std::vector<std::string>{"A0.ZIP"});
  EXPECT_EQ(test_support::ReadIfThere(sweep / "KEEP" / "A0.ZIP"), "other");
  sweep.ExpectNothingLost();
}

TEST(WindowsMaldrekTest, AClashingNameStaysWhereItIs) {
  Sweep sweep(2);
  WriteAll(sweep / "KEEP" / "A0.ZIP", "someone else's archive");
  Outcome result = sweep.Run();
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("A0.ZIP stands in the destination"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(Names(sweep / "OLD"), std::vector<std::string>{"A0.ZIP"});
  EXPECT_EQ(test_support::ReadIfThere(sweep / "KEEP" / "A0.ZIP"),
            "someone else's archive");
}

// A program that has an archive open for writing keeps it: MALDREK copies
// nothing of it and says why; the others move.
TEST(WindowsMaldrekTest, AnArchiveOpenForWritingStays) {
  Sweep sweep(2);
  HANDLE writer = CreateFileW(
      (sweep / "OLD" / "A0.ZIP").c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Outcome result = sweep.Run();
  CloseHandle(writer);
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(result.output, "MALDREK: A0.ZIP is still being written; it stays\r\n");
  EXPECT_EQ(Names(sweep / "OLD"), std::vector<std::string>{"A0.ZIP"});
  EXPECT_EQ(Names(sweep / "KEEP"), std::vector<std::string>{"A1.ZIP"});
  sweep.ExpectNothingLost();
}

// Two sweeps at once into one destination, again and again: cmd.exe's COPY
// replaces what it finds, so neither may ever have it write under an
// archive's own name.
TEST(WindowsMaldrekTest, TwoSweepsIntoOneDestinationLoseNothing) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Sweep sweep(10);
    Started first = Start(sweep.Line(), sweep.path());
    Started second = Start(sweep.Line(), sweep.path());
    Outcome a = Finish(first);
    Outcome b = Finish(second);
    sweep.ExpectNothingLost();
    // Together they moved each archive once.
    EXPECT_EQ(a.exit_code + b.exit_code, 10) << a.output << b.output;
    EXPECT_TRUE(Names(sweep / "OLD").empty()) << a.output << b.output;
    EXPECT_EQ(Names(sweep / "KEEP").size(), 10u) << a.output << b.output;
    if (HasFailure()) break;
  }
}

// Whatever a kill leaves in the destination besides whole archives is a
// scratch copy of MALDREK's own, never a partial file under an archive's
// name; the rerun removes it and moves the rest.
TEST(WindowsMaldrekTest, AKillAtAnyMomentLosesNothingAndARerunFinishes) {
  for (DWORD delay : {10, 30, 120, 300, 700, 1500}) {
    SCOPED_TRACE(delay);
    Sweep sweep(20);
    Started started = Start(sweep.Line(), sweep.path());
    Sleep(delay);
    TerminateJobObject(started.job, 99);
    Finish(started);
    sweep.ExpectNothingLost();
    for (const std::string& name : Names(sweep / "KEEP")) {
      bool archive = name.size() > 4 && name.substr(name.size() - 4) == ".ZIP";
      bool scratch = name.rfind("MALDR", 0) == 0 &&
                     name.substr(name.size() - 4) == ".$$$";
      EXPECT_TRUE(archive || scratch) << name;
    }
    Outcome rerun = sweep.Run();
    EXPECT_TRUE(Names(sweep / "OLD").empty()) << rerun.output;
    EXPECT_EQ(Names(sweep / "KEEP").size(), 20u) << rerun.output;
    sweep.ExpectNothingLost();
  }
}

// --- Names that cmd.exe would read as commands ------------------------------

// A program planted in the current directory that leaves a marker when it
// runs; the rows name it in file and directory names.
void PlantMarker(const fs::path& directory) {
  WriteAll(directory / "PWN.BAT", "@ECHO PLANTED> MARKER\r\n");
}

struct NamedArchive {
  std::string name;
  int year;
  std::string bytes;
};

struct NamesCase {
  const char* label;
  std::string source;  // the source directory's name
  std::vector<NamedArchive> archives;
  std::vector<std::pair<std::string, std::string>> keep_before;
  int exit_status;
  std::string output_has;  // empty: nothing printed
  std::vector<std::string> old_after;
  std::vector<std::pair<std::string, std::string>> keep_after;
  friend void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.label; }
};

std::vector<NamesCase> NamesCases() {
  const std::string kUnsafe =
      "cannot be named safely to the command interpreter; it stays";
  const std::string kUnsafeDirectory =
      "MALDREK: the directory or the destination cannot be named safely";
  return {
      // Was read as "copy OLD\" followed by another command, which copied
      // every file of OLD into the current directory.
      {"AmpersandInAName", "OLD",
       {{"&x.zip", 1990, "amp"}, {"b.txt", 1990, "text of OLD"}}, {}, 1, "",
       {"b.txt"}, {{"&x.zip", "amp"}}},
      {"CommandInAName", "OLD", {{"&PWN&.zip", 1990, "pwn"}}, {}, 1, "", {},
       {{"&PWN&.zip", "pwn"}}},
      {"CaretInAName", "OLD", {{"a^b.zip", 1990, "caret"}}, {}, 1, "", {},
       {{"a^b.zip", "caret"}}},
      // cmd.exe expands %OS% even between quotes: the archive that the
      // expansion names in KEEP must not be overwritten.
      {"PercentInAName", "OLD",
       {{"%OS%.zip", 1990, "pct"}, {"Windows_NT.zip", 2020, "new"}},
       {{"Windows_NT.zip", "keep's"}}, 0, kUnsafe,
       {"%OS%.zip", "Windows_NT.zip"}, {{"Windows_NT.zip", "keep's"}}},
      {"ExclamationInAName", "OLD", {{"x!PWN!.zip", 1990, "bang"}}, {}, 0,
       kUnsafe, {"x!PWN!.zip"}, {}},
      {"CommandInTheSource", "in&PWN&", {{"A.ZIP", 1990, "a"}}, {}, 1, "", {},
       {{"A.ZIP", "a"}}},
      {"AmpersandInTheSource", "R&D", {{"A.ZIP", 1990, "a"}}, {}, 1, "", {},
       {{"A.ZIP", "a"}}},
      {"CaretInTheSource", "in^x", {{"A.ZIP", 1990, "a"}}, {}, 1, "", {},
       {{"A.ZIP", "a"}}},
      {"BlankInTheSource", "my in", {{"A.ZIP", 1990, "a"}}, {}, 1, "", {},
       {{"A.ZIP", "a"}}},
      {"PercentInTheSource", "in%PATH%", {{"A.ZIP", 1990, "a"}}, {}, 0,
       kUnsafeDirectory, {"A.ZIP"}, {}},
  };
}

class WindowsNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(WindowsNamesTest, ANameIsNeverReadAsACommand) {
  const NamesCase& c = GetParam();
  Scratch dir;
  PlantMarker(dir.path());
  WriteAll(dir / "b.txt", "the current directory's own");
  fs::create_directory(dir / c.source);
  fs::create_directory(dir / "KEEP");
  for (const NamedArchive& a : c.archives) {
    WriteAll(dir / c.source / a.name, a.bytes);
    SetDate(dir / c.source / a.name, a.year);
  }
  for (const auto& [name, bytes] : c.keep_before) WriteAll(dir / "KEEP" / name, bytes);
  std::string tail = "\"" + c.source + "\" 2000 KEEP";
  Outcome result = RunLine(ProgramLine("maldrek", tail), dir.path());
  EXPECT_EQ(result.exit_code, c.exit_status) << result.output;
  if (c.output_has.empty()) {
    EXPECT_EQ(result.output, "");
  } else {
    EXPECT_NE(result.output.find(c.output_has), std::string::npos)
        << result.output;
  }
  EXPECT_EQ(Names(dir / c.source), c.old_after);
  std::vector<std::string> keep_names;
  for (const auto& [name, bytes] : c.keep_after) {
    keep_names.push_back(name);
    EXPECT_EQ(test_support::ReadIfThere(dir / "KEEP" / name), bytes) << name;
  }
  std::sort(keep_names.begin(), keep_names.end());
  EXPECT_EQ(Names(dir / "KEEP"), keep_names);
  // Nothing ran and nothing landed in the current directory.
  EXPECT_FALSE(fs::exists(dir / "MARKER"));
  EXPECT_EQ(test_support::ReadIfThere(dir / "b.txt"), "the current directory's own");
  for (const NamedArchive& a : c.archives) {
    EXPECT_TRUE(test_support::ReadIfThere(dir / c.source / a.name) == a.bytes ||
                test_support::ReadIfThere(dir / "KEEP" / a.name) == a.bytes)
        << a.name << " is lost";
  }
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsNamesTest,
                         ::testing::ValuesIn(NamesCases()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.label);
                         });

// BRANTOLE's archive in the listing command: the lister sees the archive
// as the user named it, or BRANTOLE says why not on standard error.
struct ArchiveNameCase {
  const char* label;
  std::string file;  // the archive's name in the directory
  std::string tail;
  int exit_status;
  std::string errors_has;  // empty: nothing on standard error
  friend void PrintTo(const ArchiveNameCase& c, std::ostream* os) {
    *os << c.label;
  }
};

class WindowsArchiveNameTest : public ::testing::TestWithParam<ArchiveNameCase> {};

TEST_P(WindowsArchiveNameTest, IsListedAsItIsNamed) {
  const ArchiveNameCase& c = GetParam();
  Scratch dir;
  PlantMarker(dir.path());
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / c.file);
  // An archive that an expansion of %OS% would name, without the member.
  WriteAll(dir / "Windows_NT.zip", "no archive");
  Outcome result = RunLine(ProgramLine("brantole", c.tail), dir.path());
  EXPECT_EQ(result.exit_code, c.exit_status) << result.output << result.errors;
  EXPECT_EQ(result.output, "");
  if (c.errors_has.empty()) {
    EXPECT_EQ(result.errors, "");
  } else {
    EXPECT_NE(result.errors.find(c.errors_has), std::string::npos)
        << result.errors;
  }
  std::vector<std::string> expected = {"PWN.BAT", "Windows_NT.zip", c.file};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsArchiveNameTest,
    ::testing::Values(
        // Made a directory PWNED and answered 0.
        ArchiveNameCase{"CommandsInTheName", "x&md;PWNED&.zip",
                        "x&md;PWNED&.zip README", 1, ""},
        ArchiveNameCase{"PlantedProgramInTheName", "x&PWN&.zip",
                        "x&PWN&.zip README", 1, ""},
        // Was listed as AB.ZIP.
        ArchiveNameCase{"CaretInTheName", "a^b.zip", "a^b.zip README", 1, ""},
        // Was listed as Windows_NT.zip.
        ArchiveNameCase{"PercentInTheName", "%OS%.zip", "%OS%.zip README", 0,
                        "BRANTOLE: the archive cannot be named safely"},
        ArchiveNameCase{"QuotedNameWithBlanks", "photos 2019.zip",
                        "\"photos 2019.zip\" README", 1, ""},
        ArchiveNameCase{"QuotedNameWithBlanksWithoutTheMember",
                        "photos 2019.zip", "\"photos 2019.zip\" NOSUCH", 0,
                        ""}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Quoted paths, as Windows users pass a name with blanks.
// --- An unlucky host ----------------------------------------------------------

// The suite's programs copied into a folder of the test's choosing, as a
// user installs them; `lister` false leaves the lister out.
fs::path InstallSuite(const fs::path& folder, bool lister) {
  fs::create_directories(folder);
  for (const wchar_t* name : {L"brantole.exe", L"maldrek.exe", L"sorvelin.exe",
                              L"cmdinterp.exe", L"PKUNZIP.EXE"}) {
    if (!lister && std::wstring(name) == L"PKUNZIP.EXE") continue;
    fs::copy_file(fs::path(SuiteDirectory()) / name, folder / name);
  }
  return folder;
}

std::wstring LineOf(const fs::path& program, const std::wstring& tail) {
  return L"\"" + program.wstring() + L"\" " + tail;
}

TEST(WindowsInstallTest, WithoutItsListerBrantoleFailsClosed) {
  Scratch dir;
  fs::path bin = InstallSuite(dir / "bin", /*lister=*/false);
  fs::create_directory(dir / "work");
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / "work" / "x.zip");
  WriteAll(dir / "work" / "PKUNZIP.BAT",
        "@ECHO PLANTED> MARKER\r\n@ECHO                                      "
        "                        README\r\n");
  Outcome result =
      RunLine(LineOf(bin / "brantole.exe", L"X.ZIP README"), dir / "work");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.errors.find("BRANTOLE: the lister PKUNZIP is not installed"),
            std::string::npos)
      << result.errors;
  EXPECT_FALSE(fs::exists(dir / "work" / "MARKER"));
}

// A suite folder whose name cmd.exe would read: the guard against a lister
// planted in the current folder holds.
TEST(WindowsInstallTest, ASuiteFolderWithPercentKeepsThePlantedListerOut) {
  Scratch dir;
  fs::path bin = InstallSuite(dir / "100%tools", /*lister=*/true);
  fs::create_directory(dir / "work");
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / "work" / "x.zip");
  WriteAll(dir / "work" / "PKUNZIP.BAT", "@ECHO PLANTED> MARKER\r\n");
  Outcome missing =
      RunLine(LineOf(bin / "brantole.exe", L"X.ZIP NOSUCH"), dir / "work");
  EXPECT_EQ(missing.exit_code, 0) << missing.output << missing.errors;
  Outcome found =
      RunLine(LineOf(bin / "brantole.exe", L"X.ZIP README"), dir / "work");
  EXPECT_FALSE(fs::exists(dir / "work" / "MARKER"));
  // The listing comes from the suite's lister by its short name, where the
  // volume has one; without one nothing runs and BRANTOLE ends with the
  // report of an interpreter that could not be started (Wine keeps no short
  // names of this kind).
  if (found.exit_code == 0) {
    EXPECT_NE(found.output.find("Illegal function call"), std::string::npos)
        << found.output;
  } else {
    EXPECT_EQ(found.exit_code, 1) << found.output << found.errors;
  }
}

// COMSPEC=cmd.exe is Windows' own, never one planted in the current folder.
TEST(WindowsInstallTest, ABareComspecIsTheSystemsCmdExe) {
  Scratch dir;
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / "x.zip");
  // SORVELIN leaves SORVELIN.BAT where it runs.
  fs::copy_file(fs::path(SuiteDirectory()) / "sorvelin.exe", dir / "cmd.exe");
  SetEnvironmentVariableW(L"COMSPEC", L"cmd.exe");
  Outcome found = RunLine(ProgramLine("brantole", "X.ZIP README"), dir.path());
  SetEnvironmentVariableW(L"COMSPEC", CmdExe().c_str());
  EXPECT_EQ(found.exit_code, 1) << found.output << found.errors;
  EXPECT_FALSE(fs::exists(dir / "SORVELIN.BAT"));
}

// A folder whose name the code page cannot spell is an ordinary folder:
// each tool works in it, and from it, as from any other.
const std::wstring kGreekUser = L"\x0394\x03B7\x03BC\x03AE\x03C4\x03C1\x03B7\x03C2";
const std::wstring kGreekTools = L"\x0394\x03BF\x03BA\x03B9\x03BC\x03AE";

// Runs the three tools in `work`, from `bin`: each does its whole work.
void ExpectEveryToolWorksIn(const fs::path& bin, const fs::path& work) {
  fs::create_directories(work / "OLD");
  fs::create_directory(work / "KEEP");
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), work / "x.zip");
  WriteAll(work / "OLD" / "A.ZIP", "PK an old archive");
  SetDate(work / "OLD" / "A.ZIP", 1990);
  Outcome sorvelin =
      RunLine(LineOf(bin / "sorvelin.exe", L"C:\\DATA\\NAME.TXT"), work);
  EXPECT_EQ(sorvelin.exit_code, 0) << sorvelin.output << sorvelin.errors;
  EXPECT_EQ(test_support::ReadIfThere(work / "SORVELIN.BAT"),
            "@ECHO OFF\r\nSET TESTFILE=NAME.TXT\r\n");
  Outcome found = RunLine(LineOf(bin / "brantole.exe", L"X.ZIP README"), work);
  EXPECT_EQ(found.exit_code, 1) << found.output << found.errors;
  EXPECT_EQ(found.output + found.errors, "");
  Outcome missing =
      RunLine(LineOf(bin / "brantole.exe", L"X.ZIP NOSUCH"), work);
  EXPECT_EQ(missing.exit_code, 0) << missing.output << missing.errors;
  EXPECT_EQ(missing.output + missing.errors, "");
  Outcome moved =
      RunLine(LineOf(bin / "maldrek.exe", L"OLD 1995 KEEP"), work);
  EXPECT_EQ(moved.exit_code, 1) << moved.output << moved.errors;
  EXPECT_EQ(moved.output + moved.errors, "");
  EXPECT_TRUE(Names(work / "OLD").empty());
  EXPECT_EQ(Names(work / "KEEP"), std::vector<std::string>{"A.ZIP"});
}

TEST(WindowsHostNamesTest, ACurrentFolderOutsideTheCodePageIsAnOrdinaryOne) {
  Scratch dir;
  ExpectEveryToolWorksIn(fs::path(SuiteDirectory()), dir.path() / kGreekUser);
}

TEST(WindowsHostNamesTest, ToolsInAFolderOutsideTheCodePageWork) {
  Scratch dir;
  fs::path bin = InstallSuite(dir.path() / kGreekTools, /*lister=*/true);
  ExpectEveryToolWorksIn(bin, dir / "work");
}

// COMSPEC naming an interpreter in such a folder starts it.
TEST(WindowsHostNamesTest, AComspecInAFolderOutsideTheCodePageStarts) {
  Scratch dir;
  fs::path folder = dir.path() / kGreekTools;
  fs::create_directory(folder);
  fs::copy_file(fs::path(CmdExe()), folder / "cmd.exe");
  fs::copy_file(NativePath(SAMPLE_ARCHIVE), dir / "x.zip");
  SetEnvironmentVariableW(L"COMSPEC", (folder / "cmd.exe").c_str());
  Outcome found = RunLine(ProgramLine("brantole", "X.ZIP README"), dir.path());
  SetEnvironmentVariableW(L"COMSPEC", CmdExe().c_str());
  EXPECT_EQ(found.exit_code, 1) << found.output << found.errors;
  EXPECT_EQ(found.output + found.errors, "");
}

TEST(WindowsHostNamesTest, SorvelinRefusesANameOutsideTheCodePage) {
  Scratch dir;
  Outcome result = RunLine(
      L"\"" + SuiteDirectory() + L"\\sorvelin.exe\" C:\\DATA\\\x03B1\x03B2\x03B3.txt",
      dir.path());
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(test_support::ReadIfThere(dir / "SORVELIN.BAT"), "@ECHO OFF\r\nSET TESTFILE=\r\n");
}

TEST(WindowsHostNamesTest, ASourceBeyondTheLongestPathIsOneLine) {
  Scratch dir;
  fs::create_directory(dir / "KEEP");
  std::string source = std::string(300, 'D');
  Outcome result =
      RunLine(ProgramLine("maldrek", "C:\\" + source + " 2000 KEEP"), dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("MALDREK: the directory is longer than a path"),
            std::string::npos)
      << result.output;
}

TEST(WindowsQuotedPathTest, SorvelinTakesTheWholeQuotedTail) {
  Scratch dir;
  Outcome result = RunLine(
      ProgramLine("sorvelin", "\"C:\\My Files\\report one.txt\""), dir.path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(test_support::ReadIfThere(dir / "SORVELIN.BAT"),
            "@ECHO OFF\r\nSET TESTFILE=REPORT ONE.TXT\r\n");
}

TEST(WindowsQuotedPathTest, MaldrekTakesQuotedDirectoriesWithBlanks) {
  Scratch dir;
  fs::create_directory(dir / "my in");
  fs::create_directory(dir / "my arch");
  WriteAll(dir / "my in" / "OLD.ZIP", "old");
  SetDate(dir / "my in" / "OLD.ZIP", 1990);
  WriteAll(dir / "my in" / "NEW.ZIP", "new");
  SetDate(dir / "my in" / "NEW.ZIP", 2010);
  std::string in = (dir / "my in").string();
  std::string arch = (dir / "my arch").string();
  Outcome result = RunLine(
      ProgramLine("maldrek", "\"" + in + "\" 2000 \"" + arch + "\""),
      dir.path());
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Names(dir / "my in"), std::vector<std::string>{"NEW.ZIP"});
  EXPECT_EQ(test_support::ReadIfThere(dir / "my arch" / "OLD.ZIP"), "old");
}

}  // namespace
}  // namespace programs::testing
