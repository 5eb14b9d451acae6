// The interpreter's line parser over arbitrary lines.
//
// Properties: a line with "|" is refused; otherwise either an
// operator without a file name is reported, or the words and the
// redirection targets are non-empty and hold no operator and no blank; the
// words and the targets appear in the line in order; the tail holds the
// words after the first, no operator, and no trailing blank; and in a line
// without operators each word is bounded by blanks and the words are all
// the line holds but its blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/command_line.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;
using interpreter::CommandLine;
using interpreter::LineError;
using interpreter::ParseCommandLine;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The characters of the text that are no blank, in order.
std::string WithoutBlanks(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (!IsBlank(c)) kept += c;
  }
  return kept;
}

std::string Joined(std::vector<std::string>::const_iterator from,
                   std::vector<std::string>::const_iterator to) {
  std::string joined;
  for (; from != to; ++from) joined += *from;
  return joined;
}

void CheckPiece(std::string_view piece) {
  Require(!piece.empty(), "no empty word or file name");
  Require(piece.find_first_of("<>| \t") == std::string_view::npos,
          "words and file names hold no operator and no blank");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(bytes), size);
  CommandLine parsed = ParseCommandLine(line);
  if (line.find('|') != std::string_view::npos) {
    // The first fault met is the one reported: ">|" lacks a file name.
    Require(parsed.error != LineError::kNone, "a line with a pipe is refused");
    return 0;
  }
  Require(parsed.error != LineError::kPipe, "no pipe, no pipe error");
  if (parsed.error == LineError::kMissingFileName) {
    Require(line.find_first_of("<>") != std::string_view::npos,
            "a missing file name needs an operator");
    return 0;
  }
  for (const std::string& word : parsed.words) CheckPiece(word);
  if (parsed.output) CheckPiece(parsed.output->path);
  if (parsed.input) CheckPiece(*parsed.input);
  if (parsed.output) {
    Require(line.find('>') != std::string_view::npos,
            "output redirection only with >");
    Require(!parsed.output->append || line.find(">>") != std::string_view::npos,
            "append only with >>");
  }
  if (parsed.input) {
    Require(line.find('<') != std::string_view::npos,
            "input redirection only with <");
  }

  bool operators = line.find_first_of("<>") != std::string_view::npos;
  std::size_t at = 0;
  for (const std::string& word : parsed.words) {
    std::size_t found = line.find(word, at);
    Require(found != std::string_view::npos, "the words stand in the line");
    if (!operators) {
      std::size_t end = found + word.size();
      Require((found == 0 || IsBlank(line[found - 1])) &&
                  (end == line.size() || IsBlank(line[end])),
              "without operators a word is bounded by blanks");
    }
    at = found + word.size();
  }

  Require(parsed.tail.find_first_of("<>|") == std::string::npos,
          "the tail holds no operator");
  Require(parsed.tail.empty() || !IsBlank(parsed.tail.back()),
          "the tail has no trailing blank");
  if (!parsed.words.empty()) {
    Require(WithoutBlanks(parsed.tail) ==
                Joined(parsed.words.begin() + 1, parsed.words.end()),
            "the tail holds the words after the first, and nothing else");
  }

  if (!operators) {
    Require(!parsed.output && !parsed.input, "no operator, no redirection");
    Require(WithoutBlanks(line) ==
                Joined(parsed.words.begin(), parsed.words.end()),
            "without operators the words are all the line holds");
  }
  return 0;
}
