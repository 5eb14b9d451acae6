// Pipes of the built cmdinterp on the host: the files between their stages
// are made new under a free name, for their owner alone, never through a
// link, and are gone at the end, also when a signal ends the interpreter;
// runs at the same time in one directory never read each other's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
using test_support::Quoted;
using test_support::ReadAll;
using test_support::WriteAll;

class PipeScratch {
 public:
  PipeScratch() {
    fs::create_directories(work());
    fs::create_directories(bin());
    // PICK text: the lines of its input that hold the text.
    Script("pick", "exec grep -F -- \"$1\"\n");
    Script("slow", "cat >/dev/null; sleep 2\n");
  }

  fs::path root() const { return root_.path(); }
  fs::path work() const { return root_.path() / "work"; }
  fs::path bin() const { return root_.path() / "bin"; }

  void Script(const std::string& name, const std::string& body) {
    WriteAll(bin() / name, "#!/bin/sh\n" + body);
    fs::permissions(bin() / name, fs::perms::owner_all, fs::perm_options::add);
  }

  // The shell words that start cmdinterp in the work directory with the bin
  // directory on the PATH and the environment given.
  std::string Start(const std::string& environment = "") const {
    return "cd " + Quoted(work().string()) +
           " && env --default-signal=INT PATH=" + Quoted(bin().string()) +
           ":\"$PATH\" " + environment + " " + Quoted(CMDINTERP_PATH);
  }

  // The names in a directory that start with "%PIPE".
  static std::vector<std::string> PipeFiles(const fs::path& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("%PIPE", 0) == 0) found.push_back(name);
    }
    return found;
  }

 private:
  test_support::ScratchDirectory root_{"pipe-test"};
};

// Each run sends 60 lines of its own through a pipe each, one pipe at a
// time, and collects what comes out.
const char kStage[] = "@ECHO OFF\r\nECHO %1-%2| PICK %1- >> OUT%1.TXT\r\n";
std::string Runner() {
  std::string set;
  for (int n = 1; n <= 60; ++n) set += " " + std::to_string(n);
  return "@ECHO OFF\r\nFOR %%N IN (" + set + ") DO CALL STAGE.BAT %1 %%N\r\n";
}

std::string Expected(int run) {
  std::string lines;
  for (int n = 1; n <= 60; ++n) {
    lines += "R" + std::to_string(run) + "-" + std::to_string(n) + "\r\n";
  }
  return lines;
}

void EightRunsAtOnce(PipeScratch& scratch, const std::string& environment) {
  WriteAll(scratch.work() / "STAGE.BAT", kStage);
  WriteAll(scratch.work() / "RUN.BAT", Runner());
  std::string command;
  for (int run = 1; run <= 8; ++run) {
    std::string name = "R" + std::to_string(run);
    command += scratch.Start(environment) + " RUN.BAT " + name + " > " +
               Quoted((scratch.root() / (name + ".log")).string()) +
               " 2>&1 &\n";
  }
  command += "wait\n";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int run = 1; run <= 8; ++run) {
    std::string name = "R" + std::to_string(run);
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadAll(scratch.root() / (name + ".log")), "");
    EXPECT_EQ(ReadAll(scratch.work() / ("OUT" + name + ".TXT")), Expected(run));
  }
}

TEST(PipeHostTest, EightRunsInOneDirectoryNeverMeet) {
  PipeScratch scratch;
  EightRunsAtOnce(scratch, "");
  EXPECT_TRUE(PipeScratch::PipeFiles(scratch.work()).empty());
}

TEST(PipeHostTest, EightRunsInOneSharedTemporaryDirectoryNeverMeet) {
  PipeScratch scratch;
  fs::path temp = scratch.root() / "temp";
  fs::create_directory(temp);
  // As /tmp is: anyone's, and sticky.
  fs::permissions(temp, fs::perms::all | fs::perms::sticky_bit);
  EightRunsAtOnce(scratch, "TEMP=" + Quoted(temp.string()));
  EXPECT_TRUE(PipeScratch::PipeFiles(temp).empty());
  EXPECT_TRUE(PipeScratch::PipeFiles(scratch.work()).empty());
}

TEST(PipeHostTest, APipeFileIsTheOwnersAlone) {
  PipeScratch scratch;
  // A stage that shows the mode of the file it reads from.
  scratch.Script("mode", "stat -L -c %a /dev/stdin\n");
  std::string command = scratch.Start() + " " +
                        Quoted("/C ECHO x| MODE > MODE.TXT") + " </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadAll(scratch.work() / "MODE.TXT"), "600\n");
}

// A name taken by a link that leads nowhere, or by a FIFO, is not written
// through or opened: the pipe takes the next name and leaves both alone.
TEST(PipeHostTest, ALinkOrAFifoUnderThePipeFilesNameIsPassedBy) {
  PipeScratch scratch;
  fs::create_symlink("../nowhere/target", scratch.work() / "%PIPE1.$$$");
  ASSERT_EQ(mkfifo((scratch.work() / "%PIPE2.$$$").c_str(), 0600), 0);
  std::string command = scratch.Start() + " " +
                        Quoted("/C ECHO piped| PICK p > OUT.TXT") +
                        " </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadAll(scratch.work() / "OUT.TXT"), "piped\r\n");
  EXPECT_TRUE(fs::is_symlink(scratch.work() / "%PIPE1.$$$"));
  EXPECT_FALSE(fs::exists(scratch.root() / "nowhere"));
  EXPECT_TRUE(fs::is_fifo(scratch.work() / "%PIPE2.$$$"));
  EXPECT_EQ(PipeScratch::PipeFiles(scratch.work()).size(), 2u);
}

struct SignalCase {
  const char* name;
  const char* signal;
  const char* command;  // what cmdinterp is given
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class PipeSignalTest : public ::testing::TestWithParam<SignalCase> {};

// The interpreter is ended while the second stage of a pipe runs: the pipe
// file does not stay behind.
TEST_P(PipeSignalTest, LeavesNoPipeFileBehind) {
  const SignalCase& c = GetParam();
  PipeScratch scratch;
  WriteAll(scratch.work() / "T.BAT", "@ECHO OFF\r\nECHO x| SLOW\r\n");
  std::string command = scratch.Start() + " " + c.command +
                        " </dev/null >/dev/null 2>&1 & pid=$!\n"
                        "i=0; until ls " +
                        Quoted(scratch.work().string()) +
                        " | grep -q PIPE || [ $i -ge 100 ]; do sleep 0.05; "
                        "i=$((i+1)); done\n"
                        "sleep 0.2; kill -" +
                        c.signal + " $pid; wait $pid; exit 0\n";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The signal may have come before the file was made, never after it
  // stays: it is looked for until the interpreter is surely gone.
  EXPECT_TRUE(PipeScratch::PipeFiles(scratch.work()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PipeSignalTest,
    ::testing::Values(SignalCase{"Term", "TERM", "'/C ECHO x| SLOW'"},
                      SignalCase{"Hangup", "HUP", "'/C ECHO x| SLOW'"},
                      SignalCase{"Interrupt", "INT", "'/C ECHO x| SLOW'"},
                      SignalCase{"TermInABatchFile", "TERM", "T.BAT"},
                      SignalCase{"InterruptInABatchFile", "INT", "T.BAT"}),
    [](const ::testing::TestParamInfo<SignalCase>& row) {
      return std::string(row.param.name);
    });

}  // namespace
