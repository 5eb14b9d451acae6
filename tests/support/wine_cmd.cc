#include "tests/support/wine_cmd.h"

#include <cstdlib>
#include <sstream>

namespace test_support {

namespace fs = std::filesystem;

std::unique_ptr<WineCmd> WineCmd::Start(std::string& why_not) {
  if (!HaveProgram("wine") || !HaveProgram("wineserver")) {
    why_not = "Wine is not installed (packages wine, wine64)";
    return nullptr;
  }
  std::unique_ptr<WineCmd> wine(new WineCmd);
  const char* shared = std::getenv("CMDEXE_WINE_PREFIX");
  if (shared != nullptr && *shared != '\0') {
    wine->prefix_ = shared;
  } else {
    wine->prefix_ = wine->files_ / "prefix";
    wine->own_prefix_ = true;
  }
  // A new prefix is 64-bit, without Mono or Gecko, which it would offer to
  // download.
  wine->environment_ = "WINEPREFIX=" + Quoted(wine->prefix_.string()) +
                       " WINEARCH=win64 WINEDEBUG=-all"
                       " WINEDLLOVERRIDES='mscoree,mshtml=' ";
  // Wine maps its shared user data at a fixed address: a start where
  // address space randomisation put something else there fails at once.
  // Without randomisation, where the system allows it, it cannot.
  if (Shell("setarch \"$(uname -m)\" -R true >/dev/null 2>&1") == 0) {
    wine->wine_ = "setarch \"$(uname -m)\" -R wine";
  }
  if (wine->own_prefix_) {
    // Should the test die before the destructor stops it, the server goes
    // by itself half a minute after the last run.
    Shell(wine->environment_ + "wineserver -p30 >/dev/null 2>&1");
  }
  Outcome first = wine->Run(wine->files_.path(), "echo ready", "", 300);
  if (first.output != "ready\r\n") {
    why_not = "Wine's cmd.exe did not start in the prefix " +
              wine->prefix_.string() + " (exit status " +
              std::to_string(first.exit_code) + ")";
    return nullptr;
  }
  return wine;
}

WineCmd::~WineCmd() {
  if (own_prefix_) {
    Shell(environment_ + "wineserver -k >/dev/null 2>&1");
    Shell(environment_ + "wineserver -w >/dev/null 2>&1");
  }
}

Outcome WineCmd::Run(const fs::path& directory, const std::string& command,
                     const std::string& input, int timeout_seconds) {
  fs::path in = files_ / "in";
  fs::path out = files_ / "out";
  WriteAll(in, input);
  WriteAll(out, "");
  std::string line = "cd " + Quoted(directory.string()) + " && " +
                     environment_ + "timeout " +
                     std::to_string(timeout_seconds) + " " + wine_ + " cmd.exe /c";
  std::istringstream words(command);
  std::string word;
  while (words >> word) line += " " + Quoted(word);
  line += " <" + Quoted(in.string()) + " >" + Quoted(out.string()) +
          " 2>/dev/null";
  Outcome result;
  result.exit_code = Shell(line);
  result.output = ReadAll(out);
  return result;
}

}  // namespace test_support
