// SplitPath: drive, directory and name of a path, each in its buffer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "frame/text.h"
#include "sorvelin/sorvelin.h"

namespace sorvelin {
namespace {

struct SplitCase {
  std::string path;
  std::string drive;      // empty: length 0, buffer left as it was
  std::string directory;  // likewise
  std::string name;       // likewise
  std::string separators = "\\:";
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.path; }
};

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, SplitsAtTheLastBackslashOrColon) {
  const SplitCase& c = GetParam();
  frame::TextPool pool;
  frame::Text path(pool, c.path);
  frame::Text drive(pool, "#");
  frame::Text directory(pool, std::string(64, '#'));
  frame::Text name(pool, std::string(12, '#'));
  std::int16_t drive_length = -5, directory_length = -5, name_length = -5;
  SplitPath(path, drive, drive_length, directory, directory_length, name,
            name_length, c.separators);

  EXPECT_EQ(drive_length, static_cast<int>(c.drive.size()));
  EXPECT_EQ(directory_length, static_cast<int>(c.directory.size()));
  EXPECT_EQ(name_length, static_cast<int>(c.name.size()));
  // The parts stand at the front of their buffers; the rest, and the
  // buffers' lengths, are as they were.
  EXPECT_EQ(drive.str(), c.drive.empty() ? "#" : c.drive);
  EXPECT_EQ(directory.str(),
            c.directory + std::string(64 - c.directory.size(), '#'));
  EXPECT_EQ(name.str(), c.name + std::string(12 - c.name.size(), '#'));
  EXPECT_EQ(path.str(), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    TypicalPaths, SplitPathTest,
    ::testing::Values(SplitCase{"", "", "", ""},
                      SplitCase{"NAME", "", "", "NAME"},
                      SplitCase{"C:NAME", "C", "", "NAME"},
                      SplitCase{"\\NAME", "", "\\", "NAME"},
                      SplitCase{"C:\\NAME", "C", "\\", "NAME"},
                      SplitCase{"C:\\DIR\\SUB\\NAME", "C", "\\DIR\\SUB", "NAME"},
                      SplitCase{"DIR\\NAME", "", "DIR", "NAME"},
                      SplitCase{"\\DIR\\NAME", "", "\\DIR", "NAME"},
                      SplitCase{"C:DIR\\NAME", "C", "DIR", "NAME"},
                      SplitCase{"C:\\DIR\\", "C", "\\DIR", ""},
                      SplitCase{"C:\\", "C", "\\", ""},
                      SplitCase{"C:", "C", "", ""},
                      SplitCase{"A:B:\\NAME", "B", "\\", "NAME"},
                      SplitCase{"C:\\DIR:NAME", "R", "", "NAME"},
                      SplitCase{"C:/DIR/NAME", "C", "", "/DIR/NAME"},
                      SplitCase{":NAME", "", "", "NAME"},
                      SplitCase{":\\NAME", "", "\\", "NAME"},
                      SplitCase{"A B", "", "", "A B"}));

// A host whose own separator is "/" has it split as "\\" does.
constexpr const char* kHost = "\\:/";
INSTANTIATE_TEST_SUITE_P(
    HostPaths, SplitPathTest,
    ::testing::Values(SplitCase{"/DATA/X/REPORT.TXT", "", "/DATA/X",
                                "REPORT.TXT", kHost},
                      SplitCase{"/REPORT.TXT", "", "/", "REPORT.TXT", kHost},
                      SplitCase{"DIR/NAME", "", "DIR", "NAME", kHost},
                      SplitCase{"C:/DIR/NAME", "C", "/DIR", "NAME", kHost},
                      SplitCase{"C:\\DIR/SUB\\NAME", "C", "\\DIR/SUB", "NAME",
                                kHost},
                      SplitCase{"/DATA/X/", "", "/DATA/X", "", kHost},
                      SplitCase{"C:/", "C", "/", "", kHost},
                      SplitCase{"C:\\DIR\\NAME", "C", "\\DIR", "NAME", kHost}));

TEST(SplitPathLimitsTest, PartsLongerThanTheirBuffersAreCut) {
  frame::TextPool pool;
  std::string long_directory = "\\" + std::string(70, 'D');
  frame::Text path(pool, "C:" + long_directory + "\\ABCDEFGHIJKLMNOP");
  frame::Text drive(pool, " ");
  frame::Text directory(pool, std::string(64, ' '));
  frame::Text name(pool, std::string(12, ' '));
  std::int16_t drive_length, directory_length, name_length;
  SplitPath(path, drive, drive_length, directory, directory_length, name,
            name_length);
  EXPECT_EQ(name_length, 12);
  EXPECT_EQ(name.str(), "ABCDEFGHIJKL");
  EXPECT_EQ(directory_length, 64);
  EXPECT_EQ(directory.str(), long_directory.substr(0, 64));
  EXPECT_EQ(drive.str(), "C");
}

}  // namespace
}  // namespace sorvelin
