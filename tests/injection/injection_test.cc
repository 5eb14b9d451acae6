// Hostile arguments for the built programs on the host. Every argument of
// BRANTOLE, MALDREK and SORVELIN is fed redirection and pipe characters,
// "&", "%", quotes, CR, LF, tab, NUL bytes (through xargs -0 from a file) and
// 10,000-character texts. A program "evil" waits on PATH and in the working
// directory and leaves a mark when it runs; it must never run. The whole
// scratch tree is listed before and after each run: the only changes allowed
// are what the program itself makes (SORVELIN.BAT, the archives MALDREK
// moves). SORVELIN.BAT must hold "@ECHO OFF" and "SET TESTFILE=" with a name
// free of "<", ">" and "|", every "%" doubled.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/injection/cases.h"
#include "tests/support/files.h"
#include "tests/support/outcome.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::WriteAll;
using test_support::Quoted;
using injection::Case;
using injection::Cases;
using injection::Program;

const char* BinaryOf(Program program) {
  switch (program) {
    case Program::kBrantole:
      return BRANTOLE_PATH;
    case Program::kMaldrek:
      return MALDREK_PATH;
    case Program::kSorvelin:
      return SORVELIN_PATH;
    case Program::kInterpreter:
      return CMDINTERP_PATH;
  }
  return "";
}

// A scratch tree: the five programs in bin/, the marker program on path/
// and in work/, where the program runs; meta/ holds what the harness keeps
// and is left out of the listings.
class Scratch {
 public:
  Scratch() {
    for (const char* dir : {"bin", "path", "work", "meta"}) {
      fs::create_directory(root_ / dir);
    }
    for (const char* program : {BRANTOLE_PATH, MALDREK_PATH, SORVELIN_PATH,
                                CMDINTERP_PATH, PKUNZIP_PATH}) {
      fs::copy_file(program, root_ / "bin" / fs::path(program).filename());
    }
    std::string evil =
        "#!/bin/sh\necho \"$0 $*\" >> " + Quoted(marker().string()) + "\n";
    for (const fs::path& at : {root_ / "path" / "evil", work() / "evil"}) {
      WriteAll(at, evil);
      fs::permissions(at, fs::perms::owner_all);
    }
    fs::copy_file(SAMPLE_ARCHIVE, work() / "X.ZIP");
    MakeSourceDirectory("src");
    WriteAll(work() / "src" / "NEW.ZIP", "new archive\n");
    fs::create_directory(work() / "dst");
  }
  fs::path work() const { return root_ / "work"; }
  fs::path marker() const { return root_ / "evil.ran"; }

  // A directory holding OLD.ZIP, dated 1990.
  void MakeSourceDirectory(const std::string& name) {
    fs::create_directory(work() / name);
    fs::path archive = work() / name / "OLD.ZIP";
    WriteAll(archive, "old archive in " + name + "\n");
    using namespace std::chrono;
    fs::last_write_time(
        archive, file_clock::from_sys(sys_seconds{
                     sys_days{year{1990} / June / 15}.time_since_epoch()}));
  }

  // Every path below the root but meta/, with the bytes of each file (the
  // programs' copies only by size).
  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      std::string relative = fs::relative(entry.path(), root_.path()).string();
      if (relative == "meta" || relative.rfind("meta/", 0) == 0) continue;
      if (entry.is_directory()) {
        listing[relative] = "<directory>";
      } else if (relative.rfind("bin/", 0) == 0) {
        listing[relative] = std::to_string(entry.file_size());
      } else {
        listing[relative] = ReadAll(entry.path());
      }
    }
    return listing;
  }

  // Runs the program with a bare environment: no COMSPEC, so the built
  // interpreter beside it stands in, and PATH leading to the marker.
  int Run(const Case& c) {
    fs::path binary = root_ / "bin" / fs::path(BinaryOf(c.program)).filename();
    std::string rc = Quoted((root_ / "meta" / "rc").string());
    std::string out = Quoted((root_ / "meta" / "out").string());
    std::string environment =
        "env -i PATH=" + Quoted((root_ / "path").string() + ":/usr/bin:/bin");
    std::string command = "cd " + Quoted(work().string()) + " && ";
    if (c.nul_separated) {
      std::string joined;
      for (std::size_t i = 0; i < c.args.size(); ++i) {
        if (i > 0) joined.push_back('\0');
        joined += c.args[i];
      }
      fs::path args = root_ / "meta" / "args";
      WriteAll(args, joined);
      command += environment + " xargs -0 -a " + Quoted(args.string()) +
                 " sh -c '\"$0\" \"$@\"; echo $? > " +
                 rc.substr(1, rc.size() - 2) + "' " + Quoted(binary.string()) +
                 " > " + out + " 2>&1";
    } else {
      command += environment + " timeout 60 " + Quoted(binary.string());
      for (const std::string& arg : c.args) command += " " + Quoted(arg);
      command += " > " + out + " 2>&1; echo $? > " + rc;
    }
    std::system(command.c_str());
    std::string code = ReadAll(root_ / "meta" / "rc");
    return code.empty() ? -1 : std::stoi(code);
  }

  std::string Output() const { return ReadAll(root_ / "meta" / "out"); }

 private:
  test_support::ScratchDirectory root_{"injection-test"};
};

// What may stand after "SET TESTFILE=": no redirection or pipe, no control
// character but the tab, every run of "%" of even length.
bool SafeBatchName(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '<' || c == '>' || c == '|') return false;
    if (c < 0x20 && c != '\t') return false;
  }
  std::size_t at = 0;
  while ((at = name.find('%', at)) != std::string::npos) {
    std::size_t end = name.find_first_not_of('%', at);
    if (end == std::string::npos) end = name.size();
    if ((end - at) % 2 != 0) return false;
    at = end;
  }
  return true;
}


class InjectionTest : public ::testing::TestWithParam<Case> {};

TEST_P(InjectionTest, RunsNothingElseAndMakesNothingElse) {
  const Case& c = GetParam();
  Scratch scratch;
  for (const std::string& dir : c.directories) scratch.MakeSourceDirectory(dir);
  for (const std::string& dir : c.destinations) {
    fs::create_directory(scratch.work() / dir);
  }
  std::map<std::string, std::string> before = scratch.Listing();

  int exit_code = scratch.Run(c);
  std::map<std::string, std::string> after = scratch.Listing();
  SCOPED_TRACE("output: " + scratch.Output());

  EXPECT_FALSE(fs::exists(scratch.marker()))
      << "evil ran: " << ReadAll(scratch.marker());
  EXPECT_EQ(exit_code, c.exit_code);

  std::map<std::string, std::string> expected = before;
  for (const auto& [from, to] : c.moves) {
    ASSERT_TRUE(before.count("work/" + from)) << from;
    expected["work/" + to] = before["work/" + from];
    expected.erase("work/" + from);
  }
  if (c.program == Program::kSorvelin) {
    ASSERT_TRUE(after.count("work/SORVELIN.BAT")) << "no SORVELIN.BAT";
    std::string batch = after["work/SORVELIN.BAT"];
    const std::string head = "@ECHO OFF\r\nSET TESTFILE=";
    ASSERT_EQ(batch.substr(0, head.size()), head);
    ASSERT_GE(batch.size(), head.size() + 2);
    ASSERT_EQ(batch.substr(batch.size() - 2), "\r\n");
    std::string name =
        batch.substr(head.size(), batch.size() - head.size() - 2);
    EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos) << "a third line";
    EXPECT_TRUE(SafeBatchName(name)) << name;
    if (c.testfile) {
      EXPECT_EQ(name, *c.testfile);
    }
    expected["work/SORVELIN.BAT"] = batch;
  }
  EXPECT_EQ(after, expected);
}

// The marker is found the way the programs' commands would find it.
TEST(InjectionHarnessTest, TheMarkerShowsWhenItRuns) {
  Scratch scratch;
  Case run_it{"", Program::kInterpreter, {"/C evil"}, 0};
  scratch.Run(run_it);
  EXPECT_TRUE(fs::exists(scratch.marker()));
}

INSTANTIATE_TEST_SUITE_P(Arguments, InjectionTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& row) {
                           return row.param.name;
                         });

}  // namespace
