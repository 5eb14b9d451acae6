// The one walk of a DOS path that every implementation of the services
// takes: what it leaves of a path's letters, from a current directory.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_services.h"

namespace platform {
namespace {

struct WalkCase {
  std::string path;
  std::size_t depth;  // of the current directory
  std::uint16_t error;
  std::size_t kept;
  std::vector<std::string> components;
  bool names_directory = false;
  friend void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.path) << " from depth " << c.depth;
  }
};

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, LeavesWhatDosLooksUp) {
  const WalkCase& c = GetParam();
  DosWalk walk = WalkDosPath(c.path, c.depth);
  EXPECT_EQ(walk.error, c.error);
  if (c.error != 0) return;
  EXPECT_EQ(walk.kept, c.kept);
  EXPECT_EQ(walk.components, c.components);
  EXPECT_EQ(walk.names_directory, c.names_directory);
}

constexpr std::uint16_t k3 = dos_error::kPathNotFound;

INSTANTIATE_TEST_SUITE_P(
    Paths, WalkTest,
    ::testing::Values(
        WalkCase{"A\\B", 2, 0, 2, {"A", "B"}},
        WalkCase{"C:\\A\\B", 2, 0, 0, {"A", "B"}},
        WalkCase{"/A/B", 2, 0, 0, {"A", "B"}},
        WalkCase{"..\\X", 2, 0, 1, {"X"}},
        WalkCase{"..\\..\\X", 2, 0, 0, {"X"}},
        WalkCase{"..\\..\\..\\X", 2, k3, 0, {}},
        WalkCase{"\\..\\X", 2, k3, 0, {}},
        WalkCase{"C:\\A\\..\\..\\X", 0, k3, 0, {}},
        WalkCase{"NOSUCH\\..\\X", 0, 0, 0, {"X"}},
        WalkCase{"A\\.\\B\\.", 0, 0, 0, {"A", "B"}, true},
        WalkCase{"A\\..", 1, 0, 1, {}, true},
        WalkCase{"..", 1, 0, 0, {}, true},
        WalkCase{"ETC.\\HOSTNAME.", 0, 0, 0, {"ETC", "HOSTNAME"}},
        WalkCase{"ETC \\FILE.TXT ", 0, 0, 0, {"ETC", "FILE.TXT"}},
        WalkCase{"ETC .\\A. ", 0, 0, 0, {"ETC", "A"}},
        WalkCase{"A B\\C", 0, 0, 0, {"A B", "C"}},
        WalkCase{"..\\. \\X", 1, 0, 0, {"X"}},
        WalkCase{"...\\X", 0, k3, 0, {}},
        WalkCase{"A\\....", 0, k3, 0, {}},
        WalkCase{"  \\X", 0, k3, 0, {}},
        WalkCase{"A\\\\B", 0, k3, 0, {}},
        WalkCase{"A\\", 0, k3, 0, {}},
        WalkCase{"", 0, k3, 0, {}},
        WalkCase{"C:", 0, k3, 0, {}},
        WalkCase{"C:\\", 3, 0, 0, {}}));

TEST(SplitDosPatternTest, CutsTheDirectoryFromTheLastComponent) {
  struct Case {
    std::string pattern, directory, name;
    std::uint16_t error;
    bool names_directory;
  } cases[] = {
      {"*.ZIP", ".", "*.ZIP", 0, false},
      {"C:*.*", "C:.", "*.*", 0, false},
      {"C:\\OLD\\*.ZIP", "C:\\OLD\\.", "*.ZIP", 0, false},
      {"OLD/A?.TXT ", "OLD/.", "A?.TXT", 0, false},
      {"OLD\\*.", "OLD\\.", "*", 0, false},
      {"C:\\", "C:\\.", "", 0, true},
      {"OLD\\..", "OLD\\.", "..", 0, true},
      {"OLD\\...", "", "", dos_error::kPathNotFound, false},
      {"OLD\\", "", "", dos_error::kPathNotFound, false},
      {"", "", "", dos_error::kPathNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    DosPattern split = SplitDosPattern(c.pattern);
    EXPECT_EQ(split.error, c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(split.directory, c.directory);
    EXPECT_EQ(split.name, c.name);
    EXPECT_EQ(split.names_directory, c.names_directory);
  }
}

TEST(JoinDosPathTest, PutsOneSeparatorWhereThePartHasNone) {
  EXPECT_EQ(JoinDosPath("", "A.ZIP"), "A.ZIP");
  EXPECT_EQ(JoinDosPath("C:", "A.ZIP"), "C:A.ZIP");
  EXPECT_EQ(JoinDosPath("C:\\", "A.ZIP"), "C:\\A.ZIP");
  EXPECT_EQ(JoinDosPath("C:\\OLD", "A.ZIP"), "C:\\OLD\\A.ZIP");
  EXPECT_EQ(JoinDosPath("OLD/", "A.ZIP"), "OLD/A.ZIP");
}

}  // namespace
}  // namespace platform
