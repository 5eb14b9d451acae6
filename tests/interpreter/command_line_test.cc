#include "interpreter/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/printable.h"

namespace interpreter {
namespace {

using Words = std::vector<std::string>;

struct LineCase {
  std::string line;
  LineError error;
  Words words;
  std::string tail;
  std::optional<OutputRedirection> output;
  std::optional<std::string> input;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << '"' << test_support::Printable(c.line) << '"';
}

class ParseCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLineTest, SplitsWordsAndRedirections) {
  const LineCase& c = GetParam();
  CommandLine parsed = ParseCommandLine(c.line);
  EXPECT_EQ(parsed.error, c.error);
  if (c.error != LineError::kNone) return;
  EXPECT_EQ(parsed.words, c.words);
  EXPECT_EQ(parsed.tail, c.tail);
  EXPECT_EQ(parsed.output, c.output);
  EXPECT_EQ(parsed.input, c.input);
}

OutputRedirection To(std::string path) { return {std::move(path), false}; }
OutputRedirection Append(std::string path) { return {std::move(path), true}; }

constexpr LineError kOk = LineError::kNone;

INSTANTIATE_TEST_SUITE_P(
    Words, ParseCommandLineTest,
    ::testing::Values(
        LineCase{"", kOk, {}, "", {}, {}},
        LineCase{"   \t ", kOk, {}, "", {}, {}},
        LineCase{"copy", kOk, {"copy"}, "", {}, {}},
        LineCase{"copy C:\\OLD\\A.ZIP D:\\KEEP",
                 kOk,
                 {"copy", "C:\\OLD\\A.ZIP", "D:\\KEEP"},
                 " C:\\OLD\\A.ZIP D:\\KEEP",
                 {},
                 {}},
        LineCase{"  del\tA.ZIP  ", kOk, {"del", "A.ZIP"}, "\tA.ZIP", {}, {}},
        // Blanks inside the tail are the program's business.
        LineCase{"PROG  a   b", kOk, {"PROG", "a", "b"}, "  a   b", {}, {}}));

INSTANTIATE_TEST_SUITE_P(
    Redirections, ParseCommandLineTest,
    ::testing::Values(
        LineCase{"copy A.ZIP D:\\KEEP >NUL",
                 kOk,
                 {"copy", "A.ZIP", "D:\\KEEP"},
                 " A.ZIP D:\\KEEP",
                 To("NUL"),
                 {}},
        LineCase{"PKUNZIP -V X.ZIP > BRANTOLE.$$$",
                 kOk,
                 {"PKUNZIP", "-V", "X.ZIP"},
                 " -V X.ZIP",
                 To("BRANTOLE.$$$"),
                 {}},
        // Blanks after the operator are skipped, and there need be none
        // before it.
        LineCase{
            "prog a>   out.txt", kOk, {"prog", "a"}, " a", To("out.txt"), {}},
        // A redirection may stand first, or between the words.
        LineCase{
            ">out.txt prog a", kOk, {"prog", "a"}, " a", To("out.txt"), {}},
        LineCase{
            "prog >out.txt a", kOk, {"prog", "a"}, "  a", To("out.txt"), {}},
        LineCase{"prog >> log.txt", kOk, {"prog"}, "", Append("log.txt"), {}},
        LineCase{"prog>>log.txt", kOk, {"prog"}, "", Append("log.txt"), {}},
        LineCase{"sort < in.txt", kOk, {"sort"}, "", {}, "in.txt"},
        LineCase{"sort <in.txt >out.txt",
                 kOk,
                 {"sort"},
                 "",
                 To("out.txt"),
                 "in.txt"},
        // The operator ends the file name before it.
        LineCase{
            "sort <in.txt>out.txt", kOk, {"sort"}, "", To("out.txt"), "in.txt"},
        // The last of each kind wins, whatever kind came between.
        LineCase{
            "prog > a.txt >> b.txt", kOk, {"prog"}, "", Append("b.txt"), {}},
        LineCase{"prog >> a.txt > b.txt < c.txt < d.txt",
                 kOk,
                 {"prog"},
                 "",
                 To("b.txt"),
                 "d.txt"},
        LineCase{"prog > /tmp/out", kOk, {"prog"}, "", To("/tmp/out"), {}}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ParseCommandLineTest,
    ::testing::Values(
        LineCase{"dir | more", LineError::kPipe, {}, "", {}, {}},
        LineCase{"prog >out|more", LineError::kPipe, {}, "", {}, {}},
        LineCase{"prog >", LineError::kMissingFileName, {}, "", {}, {}},
        LineCase{"prog >   ", LineError::kMissingFileName, {}, "", {}, {}},
        LineCase{"prog < > x", LineError::kMissingFileName, {}, "", {}, {}}));

struct SwitchCase {
  std::string line;
  bool copy;  // true: COPY's switches, false: DEL's
  Words operands;
  Words switches;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << '"' << test_support::Printable(c.line) << '"';
}

class SplitArgumentsTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SplitArgumentsTest, OnlyTheCommandsOwnSwitchesAreSwitches) {
  const SwitchCase& c = GetParam();
  CommandLine parsed = ParseCommandLine(c.line);
  ASSERT_EQ(parsed.error, LineError::kNone);
  ASSERT_FALSE(parsed.words.empty());
  std::span<const std::string> rest(parsed.words.begin() + 1,
                                    parsed.words.end());
  Arguments arguments = c.copy ? SplitArguments(rest, kCopySwitches)
                               : SplitArguments(rest, kDeleteSwitches);
  EXPECT_EQ(arguments.operands, c.operands);
  EXPECT_EQ(arguments.switches, c.switches);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SplitArgumentsTest,
    ::testing::Values(
        SwitchCase{"copy /tmp/a.zip /tmp/b /Y",
                   true,
                   {"/tmp/a.zip", "/tmp/b"},
                   {"/Y"}},
        SwitchCase{"copy /b a.zip /v b /-y /a",
                   true,
                   {"a.zip", "b"},
                   {"/B", "/V", "/-Y", "/A"}},
        // DEL's switch is no switch of COPY's, and a host directory named
        // like a switch of another command is a path.
        SwitchCase{"copy /p /tmp", true, {"/p", "/tmp"}, {}},
        SwitchCase{"del /y /tmp/x.zip /P", false, {"/y", "/tmp/x.zip"}, {"/P"}},
        SwitchCase{"del /tmp/*.zip", false, {"/tmp/*.zip"}, {}},
        // Only the whole word counts.
        SwitchCase{"copy /YES a", true, {"/YES", "a"}, {}}));

TEST(ArgumentsTest, HasLooksForTheUpperCaseSwitch) {
  Words words{"/p", "x"};
  Arguments arguments = SplitArguments(words, kDeleteSwitches);
  EXPECT_TRUE(arguments.Has("/P"));
  EXPECT_FALSE(arguments.Has("/Y"));
}

}  // namespace
}  // namespace interpreter
