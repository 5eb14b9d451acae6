// The POSIX host's programs: the command tail from main, Execute and its
// handles, a program put in this one's place, the suite's interpreter and
// where the suite's programs are.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>

#include "tests/platform/posix_host_fixture.h"
#include "tests/support/child_process.h"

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

// A program file the owner may run, holding `text`.
void PutProgram(const fs::path& path, const std::string& text) {
  test_support::WriteAll(path, text);
  fs::permissions(path, fs::perms::owner_all);
}

// --- The working directory ---------------------------------------------------

// Runs the test body with the process in `directory`, and back where it was
// afterwards.
class InDirectory {
 public:
  explicit InDirectory(const std::string& directory)
      : back_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (chdir(directory.c_str()) != 0) ADD_FAILURE() << "cannot enter it";
  }
  ~InDirectory() {
    if (fchdir(back_) != 0) ADD_FAILURE() << "cannot go back";
    close(back_);
  }

 private:
  int back_;
};

std::string DosForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST(WorkingDirectory, ARemovedOneNamesNothingAndNeverTheRoot) {
  test_support::ScratchDirectory scratch("WD");
  fs::create_directories(scratch / "victim");
  test_support::WriteAll(scratch / "victim" / "RTPROBE.TMP", "keep");
  fs::create_directories(scratch / "gone");
  // What "victim\RTPROBE.TMP" is from the root, as a relative DOS path.
  std::string from_root = DosForm(
      (scratch.path().relative_path() / "victim" / "RTPROBE.TMP").string());
  InDirectory in((scratch / "gone").string());
  fs::remove(scratch / "gone");
  char prog[] = "prog";
  char* argv[] = {prog, nullptr};
  std::unique_ptr<PosixHost> host = PosixHost::FromMain(1, argv);
  EXPECT_EQ(host->DeleteFile(from_root), Err(3));
  EXPECT_EQ(host->DeleteFile("RTPROBE.TMP"), Err(3));
  EXPECT_EQ(host->CreateFile("NEW.TXT", 0).status, Err(3));
  EXPECT_EQ(host->OpenFile("..\\victim\\RTPROBE.TMP", OpenAccess::kRead).status,
            DosStatus::Ok());
  EXPECT_EQ(host->FindFirst("*.*", 0), Err(3));
  // The frame's form of the same names, from the directory's DOS path.
  DosResult<std::string> current = host->CurrentDirectory(2);
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(host->CreateFile("C:\\" + current.value + "\\NEW.TXT", 0).status,
            Err(3));
  EXPECT_EQ(test_support::ReadIfThere(scratch / "victim" / "RTPROBE.TMP"),
            "keep");
  EXPECT_FALSE(fs::exists(scratch / "gone"));
}

TEST(WorkingDirectory, OneLongerThanTheHostsPathsIsWorkedIn) {
  test_support::ScratchDirectory scratch("WL");
  std::string deep;
  {
    InDirectory in(scratch.path().string());
    const std::string part(200, 'd');
    for (int i = 0; i < 26; ++i) {
      ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
      ASSERT_EQ(chdir(part.c_str()), 0);
      deep += "/" + part;
    }
    ASSERT_GT(deep.size(), 5000u);
    test_support::WriteAll("RTPROBE2.TMP", "probe");
    char prog[] = "prog";
    char* argv[] = {prog, nullptr};
    std::unique_ptr<PosixHost> host = PosixHost::FromMain(1, argv);
    EXPECT_EQ(host->DeleteFile("RTPROBE2.TMP"), DosStatus::Ok());
    EXPECT_FALSE(fs::exists("RTPROBE2.TMP"));
    DosResult<DosHandle> made = host->CreateFile("NEW.TXT", 0);
    ASSERT_TRUE(made.ok());
    std::uint8_t bytes[] = {'n', 'e', 'w'};
    EXPECT_TRUE(host->WriteFile(made.value, bytes).ok());
    EXPECT_TRUE(host->CloseFile(made.value).ok());
    EXPECT_EQ(test_support::ReadIfThere("NEW.TXT"), "new");
    // The frame's absolute form of the name works as well.
    DosResult<std::string> current = host->CurrentDirectory(2);
    ASSERT_TRUE(current.ok());
    std::string absolute = "C:\\" + current.value + "\\NEW.TXT";
    EXPECT_GE(host->MaxFullNameLength(), absolute.size());
    DosResult<DosHandle> opened = host->OpenFile(absolute, OpenAccess::kRead);
    ASSERT_TRUE(opened.ok()) << opened.status.error();
    host->CloseFile(opened.value);
    ASSERT_EQ(host->FindFirst("*.*", 0), DosStatus::Ok());
    EXPECT_STREQ(host->TransferArea()->name.data(), "NEW.TXT");
    // A program it starts starts there too.
    PutProgram("run.sh", "#!/bin/sh\necho ran > ran.out\n");
    EXPECT_TRUE(host->Execute("run.sh", Tail("")).ok());
    EXPECT_EQ(test_support::ReadIfThere("ran.out"), "ran\n");
  }
  // The standard library cannot remove a tree that deep.
  EXPECT_EQ(std::system(("rm -rf '" + scratch.path().string() + "/" +
                         std::string(200, 'd') + "'")
                            .c_str()),
            0);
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

// The names of late go to the suite's interpreter alone, on their
// descriptor; no other child has that descriptor, whatever the parent has
// there.
TEST_F(HostTest, TheNamesOfLateGoToTheSuitesInterpreterAlone) {
  test_support::ScratchDirectory suite("PS");
  const std::string shows =
      "#!/bin/sh\nif [ -e /proc/self/fd/100 ]; then echo held; "
      "else echo closed; fi > \"$0.out\"\n";
  PutProgram(suite / "cmdinterp", shows);
  PutProgram(suite / "other", shows);
  Put("photos-2019.zip", "p");
  PosixHost::Options options;
  options.working_directory = dir_;
  options.program_directory = suite.path().string();
  PosixHost host(std::move(options));
  // A name that takes more than one look-up is one to hand over.
  ASSERT_TRUE(host.GetFileAttributes("P~AO7AJ2.ZIP").ok());
  // Something of the parent's own on that descriptor stays the parent's.
  int own = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  ASSERT_EQ(dup3(own, kHandedNamesDescriptor, 0), kHandedNamesDescriptor);
  close(own);
  const std::string in_suite = "C:" + DosForm(suite.path().string());
  EXPECT_TRUE(host.Execute(in_suite + "\\CMDINTERP", Tail("")).ok());
  EXPECT_TRUE(host.Execute(in_suite + "\\OTHER", Tail("")).ok());
  close(kHandedNamesDescriptor);
  EXPECT_EQ(test_support::ReadIfThere(suite / "cmdinterp.out"), "held\n");
  EXPECT_EQ(test_support::ReadIfThere(suite / "other.out"), "closed\n");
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
  PutProgram(bin + "/cmdinterp", "#!/bin/sh\nprintf '%s' \"$1\" > ran.out\n");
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

// --- A program in this one's place ------------------------------------------

// Each start runs in a child process of the test (StatusOfChild), which
// ExecuteInPlace may turn into another program.
using test_support::StatusOfChild;

// The program takes this process: its end is the process's end with its
// exit code, it gets the tail as Execute gives it, the environment, the handles and the
// working directory, and the names of late when it is the suite's
// interpreter; any other program finds their descriptor closed.
TEST_F(HostTest, ExecuteInPlaceMakesTheProgramThisProcess) {
  test_support::ScratchDirectory suite("PX");
  const std::string shows =
      "#!/bin/sh\n"
      "{ printf '%s|%s|%s|' \"$#\" \"$*\" \"$FOO\"; pwd -P;\n"
      "  if [ -e /proc/self/fd/100 ]; then echo held; else echo closed; fi;\n"
      "  printf '%s' \"$PPID\"; } > \"$0.out\"\n"
      "eval \"printf inherited >&$H\"\n"
      "exit 7\n";
  PutProgram(suite / "cmdinterp", shows);
  PutProgram(suite / "other", shows);
  Put("photos-2019.zip", "p");
  const std::string in_suite = "C:" + DosForm(suite.path().string());
  for (const std::string program : {"CMDINTERP", "OTHER"}) {
    SCOPED_TRACE(program);
    fs::remove(Path("OUT.TXT"));
    int status = StatusOfChild([&] {
      PosixHost::Options options;
      options.working_directory = dir_;
      options.program_directory = suite.path().string();
      PosixHost host(std::move(options));
      if (!host.GetFileAttributes("P~AO7AJ2.ZIP").ok()) return 90;
      DosResult<DosHandle> file = host.CreateFile("OUT.TXT", 0);
      if (!file.ok()) return 91;
      host.SetEnvironmentStrings({"FOO=bar baz", "PATH=/usr/bin:/bin",
                                  "H=" + std::to_string(file.value)});
      host.ExecuteInPlace(in_suite + "\\" + program, Tail("/C X > Y"));
      return 92;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    std::string lower = program == "CMDINTERP" ? "cmdinterp" : "other";
    std::optional<std::string> shown =
        test_support::ReadIfThere(suite / (lower + ".out"));
    ASSERT_TRUE(shown);
    // The suite's programs take the tail as one argument, others as words.
    std::string expected = (program == "CMDINTERP" ? "1" : "4") +
                           std::string("|/C X > Y|bar baz|") +
                           fs::canonical(dir_).string() + "\n" +
                           (program == "CMDINTERP" ? "held\n" : "closed\n");
    EXPECT_EQ(shown->substr(0, expected.size()), expected);
    // Its parent is the test: no process stayed in between.
    EXPECT_EQ(shown->substr(expected.size()), std::to_string(getpid()));
    EXPECT_EQ(HostBytes("OUT.TXT"), "inherited");
  }
}

// The routine of a carried program: it writes what it started with into
// CARRIED.OUT of its working directory, "inherited" into the handle that H
// names, and ends with 9.
int ShowWhatItStartedWith(DosServices& dos) {
  std::string shown = dos.CommandTailBytes() + "|";
  int closing = -1;
  for (const std::string& entry : dos.EnvironmentStrings()) {
    if (entry.rfind("FOO=", 0) == 0) shown += entry;
    if (entry.rfind("CLOSING=", 0) == 0) closing = std::atoi(entry.c_str() + 8);
  }
  struct sigaction term {};
  struct sigaction hup {};
  sigaction(SIGTERM, nullptr, &term);
  sigaction(SIGHUP, nullptr, &hup);
  shown += term.sa_handler == SIG_DFL ? "|default" : "|caught";
  shown += hup.sa_handler == SIG_IGN ? "|ignored" : "|not ignored";
  shown += fcntl(closing, F_GETFD) < 0 ? "|closed" : "|open";
  shown += "|" + std::to_string(getppid());
  for (const std::string& entry : dos.EnvironmentStrings()) {
    if (entry.rfind("H=", 0) != 0) continue;
    const std::string text = "inherited";
    dos.WriteFile(static_cast<DosHandle>(std::atoi(entry.c_str() + 2)),
                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                            text.size()));
  }
  DosResult<DosHandle> out = dos.CreateFile("CARRIED.OUT", 0);
  if (!out.ok()) return 80;
  dos.WriteFile(out.value,
                std::span(reinterpret_cast<const std::uint8_t*>(shown.data()),
                          shown.size()));
  dos.CloseFile(out.value);
  return 9;
}

void OnTerm(int) {}

// A program this executable carries runs in this process in place of its
// file, by whatever name the file is reached, and starts as exec would
// start the file: the tail and environment the program gets, the working
// directory, inherited handles open and close-on-exec descriptors closed,
// a caught signal back at its default and an ignored one still ignored.
// Another file of the same bytes is only itself: it is started.
TEST_F(HostTest, ACarriedProgramRunsInThisProcessInsteadOfItsFile) {
  test_support::ScratchDirectory suite("PC");
  const std::string script =
      "#!/bin/sh\necho started > \"$0.out\"\nexit 7\n";
  PutProgram(suite / "pkunzip", script);
  PutProgram(suite / "sorvelin", script);
  fs::create_hard_link(suite / "pkunzip", suite / "brantole");
  const std::string in_suite = "C:" + DosForm(suite.path().string());
  struct Case {
    std::string program;
    bool carried;
  };
  for (const Case& c : std::vector<Case>{
           {"PKUNZIP", true}, {"BRANTOLE", true}, {"SORVELIN", false}}) {
    SCOPED_TRACE(c.program);
    fs::remove(Path("OUT.TXT"));
    fs::remove(Path("CARRIED.OUT"));
    for (const char* name : {"pkunzip.out", "brantole.out", "sorvelin.out"}) {
      fs::remove(suite / name);
    }
    int status = StatusOfChild([&] {
      PosixHost::Options options;
      options.working_directory = dir_;
      options.program_directory = suite.path().string();
      PosixHost host(std::move(options));
      host.CarryProgram((suite / "pkunzip").string(), ShowWhatItStartedWith);
      DosResult<DosHandle> file = host.CreateFile("OUT.TXT", 0);
      if (!file.ok()) return 91;
      int closing = open("/dev/null", O_RDONLY | O_CLOEXEC);
      struct sigaction term {};
      term.sa_handler = OnTerm;
      sigaction(SIGTERM, &term, nullptr);
      signal(SIGHUP, SIG_IGN);
      host.SetEnvironmentStrings({"FOO=bar baz",
                                  "H=" + std::to_string(file.value),
                                  "CLOSING=" + std::to_string(closing)});
      host.ExecuteInPlace(in_suite + "\\" + c.program, Tail(" -V X.ZIP"));
      return 92;
    });
    ASSERT_TRUE(WIFEXITED(status));
    std::string lower = AsciiLower(c.program);
    if (c.carried) {
      EXPECT_EQ(WEXITSTATUS(status), 9);
      EXPECT_EQ(HostBytes("CARRIED.OUT"),
                " -V X.ZIP\r|FOO=bar baz|default|ignored|closed|" +
                    std::to_string(getpid()));
      EXPECT_EQ(HostBytes("OUT.TXT"), "inherited");
      EXPECT_FALSE(fs::exists(suite / (lower + ".out")));
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 7);
      EXPECT_FALSE(fs::exists(Path("CARRIED.OUT")));
      EXPECT_EQ(test_support::ReadIfThere(suite / (lower + ".out")),
                "started\n");
    }
  }
}

// A program that cannot take this one's place leaves it as it was: it
// reports why, as Execute does, and this process goes on with its own
// working directory and what it holds on the names' descriptor.
TEST_F(HostTest, ExecuteInPlaceThatCannotStartChangesNothing) {
  Put("plain.txt", "not a program");
  Put("garbage.exe", std::string("\x7f" "ELF\x01", 5));
  fs::permissions(Path("garbage.exe"), fs::perms::owner_exec,
                  fs::perm_options::add);
  fs::create_directories(Path("Dir"));
  struct Case {
    std::string program;
    std::optional<DosStatus> status;  // empty: any failure
  };
  const std::vector<Case> cases = {
      {"MISSING.EXE", Err(dos_error::kFileNotFound)},
      {"NODIR\\MISSING.EXE", Err(dos_error::kPathNotFound)},
      {"PLAIN.TXT", Err(dos_error::kAccessDenied)},
      {"DIR", Err(dos_error::kAccessDenied)},
      {"GARBAGE.EXE", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    int status = StatusOfChild([&] {
      int own = open("/dev/zero", O_RDONLY);
      if (own < 0 || dup2(own, kHandedNamesDescriptor) < 0) return 90;
      close(own);
      std::string before = fs::current_path().string();
      auto host = MakeHost(dir_);
      DosStatus got = host->ExecuteInPlace(c.program, Tail(""));
      if (got.ok()) return 91;
      if (c.status && got != *c.status) return 92;
      if (host->ExtendedError() != got.error()) return 93;
      if (fs::current_path().string() != before) return 94;
      char byte = 1;
      if (read(kHandedNamesDescriptor, &byte, 1) != 1 || byte != 0) return 95;
      if ((fcntl(kHandedNamesDescriptor, F_GETFD) & FD_CLOEXEC) != 0) {
        return 96;
      }
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A file not yet given its name, or a scratch file not yet deleted, would
// be left as it is with this program's image: the program is not put in its
// place (the caller starts it as a child).
TEST_F(HostTest, ExecuteInPlaceIsRefusedWhileAFileAwaitsItsName) {
  Put("run.sh", "#!/bin/sh\nexit 7\n");
  fs::permissions(Path("run.sh"), fs::perms::owner_exec, fs::perm_options::add);
  int status = StatusOfChild([&] {
    auto host = MakeHost(dir_);
    DosResult<DosHandle> unnamed = host->CreateUnnamedFile("");
    if (!unnamed.ok()) return 90;
    if (host->ExecuteInPlace("RUN.SH", Tail("")) !=
        Err(dos_error::kInvalidFunction)) {
      return 91;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A scratch file is the program's to delete: until it has, the program
  // stays; once it has, the other takes its place.
  status = StatusOfChild([&] {
    auto host = MakeHost(dir_);
    DosResult<DosHandle> scratch = host->CreateScratchFile("S.$$$");
    if (!scratch.ok()) return 90;
    host->CloseFile(scratch.value);
    if (host->ExecuteInPlace("RUN.SH", Tail("")) !=
        Err(dos_error::kInvalidFunction)) {
      return 91;
    }
    if (!host->DeleteFile("S.$$$").ok()) return 92;
    host->ExecuteInPlace("RUN.SH", Tail(""));
    return 93;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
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
