// The built programs as a Windows user runs them: started with a command
// line of their own or from cmd.exe, with cmd.exe as COMSPEC carrying out
// BRANTOLE's listing and MALDREK's copies and deletes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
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
  for (const auto& [name, year] : archives) {
    EXPECT_TRUE(test_support::ReadIfThere(dir / source / name) ==
                    std::string("PK ") + name ||
                test_support::ReadIfThere(dir / "KEEP" / name) ==
                    std::string("PK ") + name)
        << name << " is lost";
  }
}

// The cases whose source directory Windows can make.
std::vector<LineCase> WindowsLineCases() {
  std::vector<LineCase> cases;
  for (const LineCase& c : MaldrekLineCases()) {
    if (std::string(c.source).find_first_of("<>:\"|?*") == std::string::npos) {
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

TEST(WindowsMaldrekTest, TwoSweepsIntoOneDestinationLoseNothing) {
  Sweep sweep(12);
  Started first = Start(sweep.Line(), sweep.path());
  Started second = Start(sweep.Line(), sweep.path());
  Outcome a = Finish(first);
  Outcome b = Finish(second);
  sweep.ExpectNothingLost();
  // Whatever the first left, the second or a third run moves.
  Outcome again = sweep.Run();
  EXPECT_TRUE(Names(sweep / "OLD").empty()) << a.output << b.output
                                            << again.output;
  EXPECT_EQ(Names(sweep / "KEEP").size(), 12u);
  sweep.ExpectNothingLost();
}

TEST(WindowsMaldrekTest, AKillAtAnyMomentLosesNothingAndARerunFinishes) {
  for (DWORD delay : {30, 120, 300, 700}) {
    SCOPED_TRACE(delay);
    Sweep sweep(20);
    Started started = Start(sweep.Line(), sweep.path());
    Sleep(delay);
    TerminateProcess(started.process.hProcess, 99);
    Finish(started);
    sweep.ExpectNothingLost();
    Outcome rerun = sweep.Run();
    EXPECT_TRUE(Names(sweep / "OLD").empty()) << rerun.output;
    EXPECT_EQ(Names(sweep / "KEEP").size(), 20u);
    sweep.ExpectNothingLost();
  }
}

}  // namespace
}  // namespace programs::testing
