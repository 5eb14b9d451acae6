// The simulated machine held against a DOS kernel: the probe's calls
// (tests/dos/probe) made in DOSBox by PROBE.COM and on the simulated machine,
// from an empty directory C:\WORK holding only RETURN.COM, and the two logs
// compared line by line. Where they differ, the difference is listed below
// with the side the suite follows; any other difference fails.
#include "tests/dos/probe/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/simulated/simulated_dos.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace dos_testing {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;

std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : log) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return lines;
}

std::string Step(const std::string& line) {
  return line.substr(0, line.find(": "));
}

std::string SimulatedLog() {
  platform::simulated::SimulatedMachine machine;
  machine.MakeDirectory("C:\\WORK");
  machine.SetCurrentDirectory('C', "WORK");
  machine.PutFile("C:\\WORK\\RETURN.COM", std::string(46, '\x90'));
  machine.InstallProgram("C:\\WORK\\RETURN.COM",
                         [&](platform::DosServices& child) {
                           machine.SetReturnCode(static_cast<std::uint8_t>(
                               std::atoi(child.CommandTailBytes().c_str())));
                         });
  auto process = machine.StartProcess({});
  return dos_probe::RunProbe(process->services());
}

// Where DOSBox answers otherwise than the simulated machine: the step, what
// DOSBox says, and why the suite keeps the simulated machine's answer.
struct Difference {
  std::string dosbox;
  const char* decision;
};

// DOSBox gives a directory the size the host's file system gives it (4096
// on ext4, a few dozen bytes on tmpfs): "size D" in a difference below
// stands for whatever that is.
std::string WithHostDirectorySizes(std::string line) {
  static const std::regex kDirectorySize("attributes 16 size [0-9]+");
  return std::regex_replace(line, kDirectorySize, "attributes 16 size D");
}

const std::map<std::string, Difference>& KnownDifferences() {
  static const std::map<std::string, Difference> differences = {
      // DOSBox keeps no DOS attributes for host files: a created file shows
      // the archive bit, whatever was asked, and hidden and read-only do not
      // hold. MS-DOS keeps them; the simulated machine gives a new file
      // exactly the attributes asked for, so that a test can see each.
      {"find *.TXT",
       {"ok, ONE.TXT attributes 32 size 5, TWO.TXT attributes 32 size 0, "
        "then error 18",
        "DOS keeps the hidden bit that CreateFile asked for"}},
      {"find *.TXT with hidden",
       {"ok, ONE.TXT attributes 32 size 5, TWO.TXT attributes 32 size 0, "
        "then error 18",
        "DOS keeps the attributes that CreateFile asked for"}},
      {"find ?NE.*",
       {"ok, ONE.TXT attributes 32 size 5, then error 18",
        "a new file has the attributes asked for, no archive bit of its own"}},
      {"find *.* with directories",
       {"ok, . attributes 16 size D, .. attributes 16 size D, SUB "
        "attributes 16 size D, ONE.TXT attributes 32 size 5, RETURN.COM "
        "attributes 32 size 46, TWO.TXT attributes 32 size 0, then error 18",
        "DOS reports a directory's size as 0 and lists a directory in the "
        "order of its entries (creation order), not the host's"}},
      {"find S*",
       {"ok, SUB attributes 16 size D, then error 18",
        "a directory's size is 0 on DOS"}},
      {"find in SUB",
       {"ok, . attributes 16 size D, .. attributes 16 size D, then error 18",
        "a directory's size is 0 on DOS"}},
      // A missing directory in a path is "path not found" on DOS; DOSBox's
      // delete says "file not found".
      {"delete in a missing directory",
       {"error 2, extended 2", "DOS gives error 3 for a missing directory"}},
      // Read-only does not hold in DOSBox (above), so the file goes.
      {"delete the read-only ONE.TXT",
       {"ok", "DOS refuses to delete a read-only file with error 5"}},
      {"open the read-only ONE.TXT for writing",
       {"error 2, extended 2",
        "the read-only file is still there on DOS, and refuses writing"}},
      {"attributes of ONE.TXT", {"error 2 0", "it is there, read-only"}},
      {"make it writable", {"error 2", "it is there"}},
      {"delete the writable ONE.TXT", {"error 2", "it is there, writable now"}},
  };
  return differences;
}

TEST(DosBoxProbe, TheSimulatedMachineAnswersAsDosDoes) {
  if (!test_support::HaveProgram("dosbox") ||
      !fs::exists(fs::path(DOS_PROBE_DIR) / "PROBE.COM")) {
    GTEST_SKIP() << "needs dosbox and the DOS build (g++-multilib)";
  }
  test_support::ScratchDirectory dir("dosbox");
  fs::create_directories(dir / "WORK");
  fs::copy_file(fs::path(DOS_HARNESS_DIR) / "RETURN.COM",
                dir / "WORK" / "RETURN.COM");
  std::string command =
      std::string("bash ") + RUN_DOSBOX +
      " -t 120 -d D=" + test_support::Quoted(DOS_PROBE_DIR) + " -p 'D:\\' " +
      test_support::Quoted(DOS_HARNESS_DIR) + " " +
      test_support::Quoted(dir.path().string()) +
      " 'CD \\WORK' 'PROBE >C:\\PROBE.LOG' 'CALL ELEVEL C:\\PROBE.EL'"
      " 'HOOKED' 'CALL ELEVEL C:\\HOOKED.EL' > /dev/null 2>&1";
  ASSERT_EQ(test_support::Shell(command), 0);
  // PROBE.COM ends with its own code; HOOKED.COM hooks 42 and ends with 0.
  EXPECT_EQ(ReadAll(dir / "PROBE.EL"), "[3]\r\n");
  EXPECT_EQ(ReadAll(dir / "HOOKED.EL"), "[42]\r\n");
  std::vector<std::string> dos = Lines(ReadAll(dir / "PROBE.LOG"));
  std::vector<std::string> simulated = Lines(SimulatedLog());
  ASSERT_EQ(dos.size(), simulated.size()) << ReadAll(dir / "PROBE.LOG");
  std::vector<std::string> unexplained;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    ASSERT_EQ(Step(dos[i]), Step(simulated[i]));
    if (dos[i] == simulated[i]) continue;
    auto known = KnownDifferences().find(Step(dos[i]));
    if (known != KnownDifferences().end() &&
        Step(dos[i]) + ": " + known->second.dosbox ==
            WithHostDirectorySizes(dos[i])) {
      seen.push_back(known->first);
      continue;
    }
    unexplained.push_back("DOSBox: " + dos[i] +
                          "\n  simulated: " + simulated[i]);
  }
  EXPECT_THAT(unexplained, ::testing::IsEmpty());
  // Every difference listed is one that DOSBox still shows.
  std::vector<std::string> listed;
  for (const auto& [step, difference] : KnownDifferences())
    listed.push_back(step);
  EXPECT_THAT(seen, ::testing::UnorderedElementsAreArray(listed));
}

}  // namespace
}  // namespace dos_testing
