// Wine's cmd.exe as a real Windows command interpreter to hold the suite's
// batch files and programs against.
//
// Under ctest the tests that use it need the fixture that makes one 64-bit
// prefix of the build tree and keeps its server running for the whole run
// (the prefix is named by CMDEXE_WINE_PREFIX): tests that start at once then
// neither make one prefix twice nor race on its server. A test program run
// by hand makes a prefix of its own in a temporary directory instead, keeps
// its server running while the object lives (and half a minute after the
// last run, should the process die) and removes it at the end. Either way
// Wine's own messages are silenced and its standard error is dropped.
#ifndef TESTS_SUPPORT_WINE_CMD_H_
#define TESTS_SUPPORT_WINE_CMD_H_

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/files.h"
#include "tests/support/outcome.h"
#include "tests/support/shell.h"

namespace test_support {

class WineCmd {
 public:
  // A cmd.exe that has run once, or nullptr with the reason in `why_not`
  // when Wine is not installed or its cmd.exe does not start. A test
  // reports that reason as a skip.
  static std::unique_ptr<WineCmd> Start(std::string& why_not);

  WineCmd(const WineCmd&) = delete;
  WineCmd& operator=(const WineCmd&) = delete;
  ~WineCmd();

  // Runs "cmd.exe /c" with the words of `command` (split at blanks; Wine
  // joins them with one blank each) in `directory`, a host directory that
  // Wine reaches through its drive Z:, with `input` as standard input;
  // waits at most `timeout_seconds`. The exit code is cmd.exe's, 124 when
  // it did not end in time and was stopped, -1 when the shell running it
  // was killed; the output is its standard output as it wrote it (CR LF).
  Outcome Run(const std::filesystem::path& directory,
              const std::string& command, const std::string& input = "",
              int timeout_seconds = 60);

 private:
  WineCmd() = default;

  ScratchDirectory files_{"wine-cmd"};  // the runs' input and output
  // The prefix, and whether this object set it up and stops its server.
  std::filesystem::path prefix_;
  bool own_prefix_ = false;
  std::string environment_;  // shell words that set Wine's environment
  std::string wine_ = "wine";  // the shell words that start Wine
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_WINE_CMD_H_
