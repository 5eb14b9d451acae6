// Runs a batch case with a real interpreter on the host: files laid out in
// a scratch directory's "work", the three helper programs in its "bin", the
// interpreter's standard output and exit code collected beside them.
#ifndef TESTS_INTERPRETER_BATCH_RUN_H_
#define TESTS_INTERPRETER_BATCH_RUN_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/interpreter/batch_cases.h"
#include "tests/support/files.h"
#include "tests/support/outcome.h"
#include "tests/support/shell.h"

namespace batch_cases {

namespace fs = std::filesystem;
using test_support::Quoted;
using test_support::ReadAll;
using test_support::WriteAll;

// A DOS name of the case ("SUB\\G.TXT") under the work directory.
inline fs::path HostName(const fs::path& work, const std::string& dos_name) {
  fs::path path = work;
  std::string part;
  for (char c : dos_name) {
    if (c == '\\') {
      path /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  return path / part;
}

using test_support::Outcome;

class Scratch {
 public:
  Scratch() {
    fs::create_directory(work());
    fs::create_directory(bin());
  }

  fs::path work() const { return root_ / "work"; }
  fs::path bin() const { return root_ / "bin"; }

  void PutScript(const std::string& name, const std::string& body) {
    WriteAll(bin() / name, "#!/bin/sh\n" + body);
    fs::permissions(bin() / name, fs::perms::owner_all, fs::perm_options::add);
  }

  // Runs `command` (a shell command line) in the work directory with the
  // case's input, the bin directory first on the PATH.
  Outcome Run(const std::string& command, const std::string& input) {
    WriteAll(root_ / "stdin", input);
    std::string line =
        "cd " + Quoted(work().string()) + " && PATH=" + Quoted(bin().string()) +
        ":\"$PATH\" " + command + " <" + Quoted((root_ / "stdin").string()) +
        " >" + Quoted((root_ / "stdout").string()) + " 2>/dev/null; echo $? >" +
        Quoted((root_ / "rc").string());
    Outcome run;
    if (std::system(line.c_str()) != 0) return run;
    run.exit_code = std::stoi(ReadAll(root_ / "rc"));
    run.output = ReadAll(root_ / "stdout");
    return run;
  }

  std::optional<std::string> Get(const std::string& dos_name) const {
    fs::path path = HostName(work(), dos_name);
    if (!fs::is_regular_file(path)) return std::nullopt;
    return ReadAll(path);
  }

 private:
  test_support::ScratchDirectory root_{"batch-test"};
};

}  // namespace batch_cases

#endif  // TESTS_INTERPRETER_BATCH_RUN_H_
