// How the interpreter reads one command line: its words, its redirections
// and, for the internal commands, which words are switches.
//
// Words are separated by blanks and tabs. The operators ">", ">>" and "<"
// may stand anywhere, with or without blanks around them; the file name
// follows, blanks after the operator skipped, and ends at a blank, a tab or
// the next operator. The last redirection of each kind wins. Pipes are split
// off before a line is parsed; a "|" that reaches the parser is refused.
// There is no quoting, as on DOS.
#ifndef INTERPRETER_COMMAND_LINE_H_
#define INTERPRETER_COMMAND_LINE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace interpreter {

// The blanks that separate the words of a command line.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct OutputRedirection {
  std::string path;
  bool append = false;  // ">>": added at the end, the file made if missing
  bool operator==(const OutputRedirection&) const = default;
};

enum class LineError {
  kNone,
  kPipe,             // "|" somewhere in the line
  kMissingFileName,  // an operator with no file name after it
};

struct CommandLine {
  LineError error = LineError::kNone;
  // Every word of the line in order, redirections removed; the first is the
  // command. Empty for a blank line.
  std::vector<std::string> words;
  // The text after the command word with the redirections cut out, its
  // leading blank kept and trailing blanks dropped: what a program started
  // by the line receives as its command tail.
  std::string tail;
  std::optional<OutputRedirection> output;
  std::optional<std::string> input;
};

CommandLine ParseCommandLine(std::string_view line);

// The arguments of an internal command, switches set apart. Only the
// command's own switches count as switches (compared without regard to
// case); any other word starting with "/" is a host path. Switches are
// reported in upper case.
struct Arguments {
  std::vector<std::string> operands;
  std::vector<std::string> switches;
  bool Has(std::string_view upper_switch) const;
};

Arguments SplitArguments(std::span<const std::string> words,
                         std::span<const std::string_view> own_switches);

// The switches of the internal commands.
inline constexpr std::string_view kCopySwitches[] = {"/A", "/B", "/V", "/Y",
                                                     "/-Y"};
inline constexpr std::string_view kDeleteSwitches[] = {"/P"};

}  // namespace interpreter

#endif  // INTERPRETER_COMMAND_LINE_H_
