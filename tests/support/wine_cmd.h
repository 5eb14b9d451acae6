// Wine's cmd.exe as a real Windows command interpreter to hold the suite's
// batch files against.
//
// One WineCmd is one 64-bit Wine prefix in a temporary directory, with its
// wine server kept running while the object lives (and half a minute after
// the last run, should the process die), so that the first start
// pays the prefix's set-up (some seconds) and later runs take a fraction of
// a second. The destructor stops that server and removes the prefix. Wine's
// own messages are silenced (WINEDEBUG=-all) and its standard error is
// dropped.
#ifndef TESTS_SUPPORT_WINE_CMD_H_
#define TESTS_SUPPORT_WINE_CMD_H_

#include <filesystem>
#include <memory>
#include <string>

namespace support {

class WineCmd {
 public:
  struct Result {
    int exit_status = -1;  // cmd.exe's, or -1 when it did not end normally
    std::string output;    // standard output, as cmd.exe wrote it (CR LF)
  };

  // A running prefix, or nullptr with the reason in `why_not` when Wine is
  // not installed or the prefix cannot be set up.
  static std::unique_ptr<WineCmd> Start(std::string& why_not);

  WineCmd(const WineCmd&) = delete;
  WineCmd& operator=(const WineCmd&) = delete;
  ~WineCmd();

  // Runs "cmd.exe /c <command>" with `directory` (a host directory, which
  // Wine reaches through its drive Z:) as the current directory; waits at
  // most `timeout_seconds`.
  Result Run(const std::filesystem::path& directory, const std::string& command,
             int timeout_seconds = 60);

 private:
  explicit WineCmd(std::filesystem::path prefix_root);
  // The shell words that set Wine's environment for this prefix.
  std::string Environment() const;

  std::filesystem::path root_;  // holds the prefix and the run's files
};

}  // namespace support

#endif  // TESTS_SUPPORT_WINE_CMD_H_
