#include "interpreter/command_text.h"

#include "interpreter/standard_io.h"

namespace interpreter {

std::string_view TrimFront(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimBack(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TakeWord(std::string_view& text) {
  text = TrimFront(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

int SyntaxError(Session& session) {
  WriteLine(session.dos, "Syntax error");
  return kCommandFailed;
}

}  // namespace interpreter
