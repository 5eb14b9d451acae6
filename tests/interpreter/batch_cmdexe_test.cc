// The shared subset of the batch table run by Wine's cmd.exe, a real
// command interpreter of the same family: where it agrees, the table's DOS
// expectation holds there too; where it does not, the table says what it
// does instead. Wine gets a 64-bit prefix of its own in a temporary
// directory, and its server is kept running for the whole test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/interpreter/batch_cases.h"
#include "tests/interpreter/batch_run.h"

namespace batch_cases {
namespace {

std::string Find(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (candidate.find('/') != std::string::npos) {
      if (fs::exists(candidate)) return candidate;
      continue;
    }
    std::string probe = "command -v " + candidate + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return candidate;
  }
  return "";
}

std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The helper programs as cmd.exe has them.
std::string ForCmdExe(std::string batch) {
  batch = Replaced(batch, "SETLEVEL ", "cmd /c exit ");
  batch = Replaced(batch, "SHOWENV ", "cmd /c set ");
  batch = Replaced(batch, "PICK p", "find \"p\"");
  return Replaced(batch, "PICK a", "find \"a\"");
}

class Wine {
 public:
  Wine() {
    wine_ = Find({"/usr/lib/wine/wine64", "wine64"});
    server_ = Find({"/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver",
                    "wineserver"});
    if (wine_.empty() || server_.empty()) return;
    environment_ = "WINEPREFIX=" + Quoted(prefix_.work().string()) +
                   " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
    // Kept running between the cases; should the test die, it goes by
    // itself half a minute after the last.
    std::system((environment_ + Quoted(server_) + " -p30").c_str());
    Outcome boot = prefix_.Run(Command("exit 0"), "");
    ready_ = boot.exit_code == 0;
  }
  ~Wine() {
    if (!server_.empty()) {
      std::system((environment_ + Quoted(server_) + " -k").c_str());
    }
  }

  bool ready() const { return ready_; }
  std::string Command(const std::string& line) const {
    return environment_ + Quoted(wine_) + " cmd.exe /c" + Words(line);
  }

 private:
  Scratch prefix_;
  std::string wine_;
  std::string server_;
  std::string environment_;
  bool ready_ = false;
};

TEST(BatchCmdExeTest, AgreesWithDosOrTheTableSaysHowItDiffers) {
  Wine wine;
  if (!wine.ready()) {
    GTEST_SKIP() << "Wine's 64-bit cmd.exe cannot be run here (packages wine "
                    "and wine64)";
  }
  for (const BatchCase& c : Cases()) {
    if (!c.cmd.run) continue;
    SCOPED_TRACE(c.name + (c.cmd.why.empty() ? "" : ": " + c.cmd.why));
    Scratch scratch;
    for (const auto& [name, bytes] : c.files) {
      WriteAll(HostName(scratch.work(), name), ForCmdExe(bytes));
    }
    Outcome run = scratch.Run(wine.Command(c.command), c.input);
    EXPECT_EQ(run.output, c.cmd.output.value_or(c.output));
    EXPECT_EQ(run.exit_code, c.cmd.errorlevel.value_or(c.errorlevel));
    for (const auto& [name, bytes] : c.after) {
      EXPECT_EQ(scratch.Get(name), bytes) << name;
    }
  }
}

}  // namespace
}  // namespace batch_cases
