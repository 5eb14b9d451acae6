#include "interpreter/command_line.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;

bool IsOperator(char c) { return c == '>' || c == '<' || c == '|'; }

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  words.reserve(4);
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::string TailAfterFirstWord(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  while (i < text.size() && !IsBlank(text[i])) ++i;
  std::size_t end = text.size();
  while (end > i && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(i, end - i));
}

}  // namespace

CommandLine ParseCommandLine(std::string_view line) {
  CommandLine result;
  // Most lines redirect nothing: their words are taken as they stand.
  bool plain = true;
  for (char c : line) {
    if (IsOperator(c)) {
      plain = false;
      break;
    }
  }
  if (plain) {
    result.words = SplitWords(line);
    result.tail = TailAfterFirstWord(line);
    return result;
  }
  // The line as the command sees it: redirections cut out, everything else
  // (blanks included) where it stood.
  std::string remaining;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '|') {
      result.error = LineError::kPipe;
      return result;
    }
    if (c != '>' && c != '<') {
      remaining += c;
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && !IsOperator(line[i])) ++i;
    if (i == start) {
      result.error = LineError::kMissingFileName;
      return result;
    }
    std::string path(line.substr(start, i - start));
    if (c == '<') {
      result.input = std::move(path);
    } else {
      result.output = OutputRedirection{std::move(path), append};
    }
  }
  result.words = SplitWords(remaining);
  result.tail = TailAfterFirstWord(remaining);
  return result;
}

bool Arguments::Has(std::string_view upper_switch) const {
  return std::find(switches.begin(), switches.end(), upper_switch) !=
         switches.end();
}

Arguments SplitArguments(std::span<const std::string> words,
                         std::span<const std::string_view> own_switches) {
  Arguments arguments;
  for (const std::string& word : words) {
    std::string upper = AsciiUpper(word);
    bool is_switch = std::find(own_switches.begin(), own_switches.end(),
                               upper) != own_switches.end();
    if (is_switch) {
      arguments.switches.push_back(std::move(upper));
    } else {
      arguments.operands.push_back(word);
    }
  }
  return arguments;
}

}  // namespace interpreter
