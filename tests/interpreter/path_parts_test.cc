#include "interpreter/path_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace interpreter {
namespace {

struct SplitCase {
  std::string path;
  std::string directory;
  bool wildcard;
  bool drive_only;
  friend void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.path);
  }
};

class PathPartsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathPartsTest, TakesThePathApart) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
  EXPECT_EQ(HasWildcard(c.path), c.wildcard) << c.path;
  EXPECT_EQ(IsDriveOnly(c.path), c.drive_only) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    ::testing::Values(SplitCase{"A.ZIP", "", false, false},
                      SplitCase{"C:\\OLD\\A.ZIP", "C:\\OLD\\", false, false},
                      SplitCase{"C:\\OLD\\*.ZIP", "C:\\OLD\\", true, false},
                      SplitCase{"D:A?.ZIP", "D:", true, false},
                      SplitCase{"D:", "D:", false, true},
                      SplitCase{"d:", "d:", false, true},
                      SplitCase{"1:", "1:", false, false},
                      SplitCase{"/tmp/x/a.zip", "/tmp/x/", false, false},
                      // A wildcard in a directory is no wildcard of the name.
                      SplitCase{"C:\\O*\\A.ZIP", "C:\\O*\\", false, false}));

struct JoinCase {
  std::string directory;
  std::string name;
  std::string joined;
  friend void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.directory + "|" + c.name);
  }
};

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, PutsOneSeparatorBetween) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(JoinDosPath(c.directory, c.name), c.joined);
}

INSTANTIATE_TEST_SUITE_P(
    Joins, JoinPathTest,
    ::testing::Values(JoinCase{"", "A.ZIP", "A.ZIP"},
                      JoinCase{"D:", "A.ZIP", "D:A.ZIP"},
                      JoinCase{"C:\\", "A.ZIP", "C:\\A.ZIP"},
                      JoinCase{"C:\\KEEP", "A.ZIP", "C:\\KEEP\\A.ZIP"},
                      JoinCase{"KEEP\\", "A.ZIP", "KEEP\\A.ZIP"},
                      JoinCase{"/tmp/b", "a.zip", "/tmp/b/a.zip"},
                      JoinCase{"/tmp/b/", "a.zip", "/tmp/b/a.zip"},
                      JoinCase{"C:/tmp\\b", "a.zip", "C:/tmp\\b\\a.zip"}));

}  // namespace
}  // namespace interpreter
