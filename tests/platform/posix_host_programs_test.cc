// The POSIX host's programs: the command tail from main, Execute and its
// handles, the suite's interpreter and where the suite's programs are.
#include "tests/platform/posix_host_fixture.h"

namespace platform::posix {
namespace {

// --- Programs ----------------------------------------------------------------

TEST(FromMain, JoinsTheArgumentsBySingleBlanks) {
  char prog[] = "prog", a[] = "a.zip", b[] = "b  c", empty[] = "";
  char* argv[] = {prog, a, b, empty, nullptr};
  EXPECT_EQ(PosixHost::FromMain(4, argv)->CommandTailBytes(), "a.zip b  c \r");
  EXPECT_EQ(PosixHost::FromMain(1, argv)->CommandTailBytes(), "\r");
}

std::string Tail(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text + "\r";
}

// A Linux program gets the tail's words; one of the suite's own programs in
// the suite's directory gets the tail as it stands.
TEST_F(HostTest, ExecuteHandsAProgramTheTailsWordsAndTheSuitesItsTail) {
  const std::string script =
      "#!/bin/sh\n"
      "printf '%s' \"$#\" > argc.out\n"
      "for a; do printf '[%s]' \"$a\"; done > args.out\n"
      "printf '%s' \"$FOO\" > env.out\n"
      "pwd -P > pwd.out\n";
  Put("run.sh", script);
  Put("suite/sorvelin", script);
  Put("suite/other", script);
  for (const char* name : {"run.sh", "suite/sorvelin", "suite/other"}) {
    fs::permissions(Path(name), fs::perms::owner_exec, fs::perm_options::add);
  }
  PosixHost::Options options;
  options.environment = {"FOO=bar baz", "PATH=/usr/bin:/bin"};
  options.working_directory = dir_;
  options.program_directory = Path("suite");
  PosixHost host(std::move(options));
  struct Case {
    std::string program;
    std::string tail_text;
    std::string argc;
    std::string args;
  };
  const std::vector<Case> cases = {
      {"RUN.SH", " a  b\t c ", "3", "[a][b][c]"},
      {"RUN.SH", " \"a b\" c\"d e\"f", "2", "[a b][cd ef]"},
      {"RUN.SH", R"( a\\"b c" \"d\" "e""f "open end)", "4",
       R"([a\b c]["d"][e"f][open end])"},
      {"RUN.SH", " \"\"", "1", "[]"},
      {"RUN.SH", "", "0", ""},
      {"SUITE\\SORVELIN", " a  b   c ", "1", "[ a  b   c ]"},
      {"SUITE\\SORVELIN", "/C PKUNZIP -V X.ZIP > BRANTOLE.$$$", "1",
       "[/C PKUNZIP -V X.ZIP > BRANTOLE.$$$]"},
      {"SUITE\\SORVELIN", "", "0", ""},
      // Not a name of the suite's, though in its directory.
      {"SUITE\\OTHER", " a  b", "2", "[a][b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + ":" + c.tail_text);
    ASSERT_EQ(host.Execute(c.program, Tail(c.tail_text)), DosStatus::Ok());
    EXPECT_EQ(HostBytes("argc.out"), c.argc);
    EXPECT_EQ(HostBytes("args.out"), c.args);
    EXPECT_EQ(HostBytes("env.out"), "bar baz");
    EXPECT_EQ(HostBytes("pwd.out"), fs::canonical(dir_).string() + "\n");
  }
  EXPECT_EQ(host.Execute(Root() + "\\RUN.SH", Tail("")), DosStatus::Ok());
}

TEST_F(HostTest, ExecuteHandsOverOpenHandles) {
  Put("put.sh", "#!/bin/sh\neval \"printf inherited >&$1\"\n");
  fs::permissions(Path("put.sh"), fs::perms::owner_exec, fs::perm_options::add);
  DosResult<DosHandle> file = host_->CreateFile("OUT.TXT", 0);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(host_->Execute("PUT.SH", Tail(std::to_string(file.value))),
            DosStatus::Ok());
  host_->CloseFile(file.value);
  EXPECT_EQ(HostBytes("OUT.TXT"), "inherited");
}

TEST_F(HostTest, ExecuteFailures) {
  Put("plain.txt", "not a program");
  fs::create_directories(Path("Dir"));
  struct Case {
    std::string program;
    DosStatus status;
  };
  const std::vector<Case> cases = {
      {"MISSING.EXE", Err(dos_error::kFileNotFound)},
      {"NODIR\\MISSING.EXE", Err(dos_error::kPathNotFound)},
      {"PLAIN.TXT", Err(dos_error::kAccessDenied)},
      {"DIR", Err(dos_error::kAccessDenied)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(host_->Execute(c.program, Tail("")), c.status);
  }
}

TEST_F(HostTest, CommandComThatIsNotThereIsTheSuitesInterpreter) {
  // A stand-in for the suite's interpreter, in a program directory of its
  // own; it records the tail it was given.
  test_support::ScratchDirectory program_directory{"PB"};
  std::string bin = program_directory.path().string();
  {
    std::ofstream script(bin + "/cmdinterp");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > ran.out\n";
  }
  fs::permissions(bin + "/cmdinterp", fs::perms::owner_all);
  PosixHost::Options options;
  options.working_directory = dir_;
  options.program_directory = bin;
  PosixHost host(std::move(options));
  struct Case {
    std::string program;
    DosStatus status;
    bool runs_interpreter;
  };
  const std::vector<Case> cases = {
      {"\\COMMAND.COM", DosStatus::Ok(), true},
      {"C:\\command.com", DosStatus::Ok(), true},
      {"COMMAND.COM", Err(dos_error::kFileNotFound), false},
      {"C:\\OTHER.COM", Err(dos_error::kFileNotFound), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(Path("ran.out"));
    EXPECT_EQ(host.Execute(c.program, Tail("/C DIR")), c.status);
    EXPECT_EQ(HostBytes("ran.out"),
              c.runs_interpreter ? std::optional<std::string>("/C DIR")
                                 : std::nullopt);
  }
}

TEST(SuiteProgramDirectory, IsTheDirectoryOfTheRunningExecutable) {
  EXPECT_EQ(fs::canonical(SuiteProgramDirectory()),
            fs::canonical("/proc/self/exe").parent_path());
}

// As installed, "<prefix>/bin/x" finds its helpers in
// "<prefix>/libexec/dos_batch_tools"; in the build tree, beside itself.
TEST(SuiteHelperDirectory, IsLibexecBesideBinWhenItExistsElseTheOwnOne) {
  fs::path own = fs::canonical("/proc/self/exe").parent_path();
  fs::path libexec = own.parent_path() / "libexec";
  fs::path helpers = libexec / "dos_batch_tools";
  std::error_code ignored;
  fs::remove_all(libexec, ignored);
  EXPECT_EQ(fs::canonical(SuiteHelperDirectory()), own);

  fs::create_directories(helpers);
  EXPECT_EQ(fs::canonical(SuiteHelperDirectory()), helpers);
  fs::remove_all(libexec, ignored);

  // A file of that name is no directory of helpers.
  fs::create_directories(libexec);
  std::ofstream(helpers.string()).put('x');
  EXPECT_EQ(fs::canonical(SuiteHelperDirectory()), own);
  fs::remove_all(libexec, ignored);
}

}  // namespace
}  // namespace platform::posix
