// FOR %V IN (set) DO command: runs the command once for each item of the
// set, with every "%V" in it (V case-sensitive) replaced by the item. Items
// are separated by blanks, commas, semicolons and equals signs; an item
// with wildcards stands for the files it matches, each with the pattern's
// directory in front and under the name a search lists it by (its DOS name,
// or the hashed name of a host name that is none), never a host name that
// the command's line would read otherwise; the others stand as written. FOR
// cannot be nested; a GOTO or a batch file started from the command ends the
// loop. In a batch file, each command is shown after the prompt while ECHO is
// on.
#include <string>
#include <vector>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/expansion.h"
#include "interpreter/file_search.h"
#include "interpreter/line_runner.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::EqualsIgnoringCase;

bool IsItemSeparator(char c) {
  return IsBlank(c) || c == ',' || c == ';' || c == '=';
}

}  // namespace

int RunFor(Session& session, const Invocation& call) {
  if (session.in_for) {
    WriteLine(session.dos, "FOR cannot be nested");
    return kCommandFailed;
  }
  std::string_view text = TrimFront(call.text);
  if (text.size() < 2 || text[0] != '%' || IsBlank(text[1])) {
    return SyntaxError(session);
  }
  char variable = text[1];
  text = TrimFront(text.substr(2));
  if (text.size() < 2 || !EqualsIgnoringCase(text.substr(0, 2), "IN")) {
    return SyntaxError(session);
  }
  text = TrimFront(text.substr(2));
  std::size_t close = text.find(')');
  if (text.empty() || text[0] != '(' || close == std::string_view::npos) {
    return SyntaxError(session);
  }
  std::string_view set = text.substr(1, close - 1);
  text = TrimFront(text.substr(close + 1));
  if (text.size() < 3 || !EqualsIgnoringCase(text.substr(0, 2), "DO") ||
      !IsBlank(text[2])) {
    return SyntaxError(session);
  }
  std::string_view command = TrimFront(text.substr(3));
  if (command.empty()) return SyntaxError(session);

  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < set.size()) {
    while (at < set.size() && IsItemSeparator(set[at])) ++at;
    std::size_t end = at;
    while (end < set.size() && !IsItemSeparator(set[end])) ++end;
    if (end == at) break;
    std::string item(set.substr(at, end - at));
    at = end;
    if (!HasWildcard(item)) {
      items.push_back(std::move(item));
      continue;
    }
    std::string directory = DirectoryPart(item);
    for (const std::string& name : FindNames(session.dos, item).names) {
      items.push_back(directory + name);
    }
  }
  session.in_for = true;
  session.control_moved = false;
  int code = kCommandSucceeded;
  // As DOS shows each line of a batch file, it shows each command a FOR
  // of one runs while ECHO is on.
  const bool show = session.echo && !session.batches.empty();
  for (const std::string& item : items) {
    std::string line = SubstituteForVariable(command, variable, item);
    if (show) {
      WriteText(session.dos, "\r\n" + PromptText(session) + line + "\r\n");
    }
    code = RunLineInSession(session, line);
    if (session.control_moved || session.abandon) break;
  }
  session.in_for = false;
  return code;
}

}  // namespace interpreter
