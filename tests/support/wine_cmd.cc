#include "tests/support/wine_cmd.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace support {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

WineCmd::WineCmd(fs::path root) : root_(std::move(root)) {}

std::string WineCmd::Environment() const {
  // No Mono or Gecko: the prefix would ask to download them.
  return "WINEPREFIX=" + Quoted((root_ / "prefix").string()) +
         " WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
}

std::unique_ptr<WineCmd> WineCmd::Start(std::string& why_not) {
  if (Shell("command -v wine >/dev/null 2>&1 && "
            "command -v wineserver >/dev/null 2>&1") != 0) {
    why_not = "Wine is not installed (packages wine, wine64)";
    return nullptr;
  }
  std::random_device random;
  fs::path root;
  for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("wine-cmd-" + std::to_string(random()));
    if (fs::create_directory(candidate)) root = candidate;
  }
  if (root.empty()) {
    why_not = "no temporary directory for a Wine prefix";
    return nullptr;
  }
  std::unique_ptr<WineCmd> wine(new WineCmd(root));
  // The server stays up until the destructor stops it; should the test die
  // first, it goes by itself half a minute after the last run.
  std::string env = wine->Environment();
  Shell(env + "wineserver -p30 >/dev/null 2>&1");
  Result first = wine->Run(root, "echo ready", 300);
  if (first.output.find("ready") == std::string::npos) {
    why_not = "Wine's cmd.exe did not start in a new prefix";
    return nullptr;
  }
  return wine;
}

WineCmd::~WineCmd() {
  Shell(Environment() + "wineserver -k >/dev/null 2>&1");
  Shell(Environment() + "wineserver -w >/dev/null 2>&1");
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

WineCmd::Result WineCmd::Run(const fs::path& directory,
                             const std::string& command, int timeout_seconds) {
  fs::path out = root_ / "out";
  std::string line = "cd " + Quoted(directory.string()) + " && " +
                     Environment() + "timeout " +
                     std::to_string(timeout_seconds) + " wine cmd.exe /c " +
                     Quoted(command) + " > " + Quoted(out.string()) +
                     " 2>/dev/null </dev/null";
  Result result;
  result.exit_status = Shell(line);
  result.output = ReadAll(out);
  return result;
}

}  // namespace support
