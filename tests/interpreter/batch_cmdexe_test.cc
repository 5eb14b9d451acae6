// The shared subset of the batch table run by Wine's cmd.exe, a real
// command interpreter of the same family: where it agrees, the table's DOS
// expectation holds there too; where it does not, the table says what it
// does instead.
#include <gtest/gtest.h>

#include <string>

#include "tests/interpreter/batch_cases.h"
#include "tests/interpreter/batch_run.h"
#include "tests/support/wine_cmd.h"

namespace batch_cases {
namespace {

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
  // PICK text: FIND "text".
  for (std::size_t at = batch.find("PICK "); at != std::string::npos;
       at = batch.find("PICK ", at)) {
    std::size_t end = batch.find_first_of(" \r|>", at + 5);
    if (end == std::string::npos) end = batch.size();
    std::string text = batch.substr(at + 5, end - at - 5);
    std::string find = "find \"" + text + "\"";
    batch.replace(at, end - at, find);
    at += find.size();
  }
  return batch;
}

TEST(BatchCmdExeTest, AgreesWithDosOrTheTableSaysHowItDiffers) {
  std::string why_not;
  auto wine = test_support::WineCmd::Start(why_not);
  if (!wine) GTEST_SKIP() << why_not;
  for (const BatchCase& c : Cases()) {
    if (!c.cmd.run) continue;
    SCOPED_TRACE(c.name + (c.cmd.why.empty() ? "" : ": " + c.cmd.why));
    Scratch scratch;
    for (const auto& [name, bytes] : c.files) {
      WriteAll(HostName(scratch.work(), name), ForCmdExe(bytes));
    }
    test_support::Outcome run = wine->Run(scratch.work(), c.command, c.input);
    EXPECT_EQ(run.output, c.cmd.output.value_or(c.output));
    EXPECT_EQ(run.exit_code, c.cmd.errorlevel.value_or(c.errorlevel));
    for (const auto& [name, bytes] : c.after) {
      EXPECT_EQ(scratch.Get(name), bytes) << name;
    }
  }
}

}  // namespace
}  // namespace batch_cases
