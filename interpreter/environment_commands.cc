// The commands that change the environment. SET: alone, lists the
// environment, one "NAME=value" a line; SET
// NAME=value sets NAME (upper-cased) to the value as written, blanks
// included; SET NAME= removes it. The programs started later and the batch
// files that run share the one environment, which holds no more than its
// limit: a SET past it says "Out of environment space" and changes nothing.
// PATH: alone, shows "PATH=..." or "No Path"; "PATH ;" removes it; "PATH
// dirs" sets it (in upper case on DOS, as written on a host, whose own
// programs read it too). PROMPT text sets PROMPT; PROMPT alone removes it,
// so that the prompt is DOS's own again.
#include <optional>
#include <string>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

using platform::AsciiUpper;

int RunSet(Session& session, const Invocation& call) {
  std::string_view text = TrimFront(call.text);
  if (text.empty()) {
    for (const std::string& entry : session.Environment()) {
      WriteLine(session.dos, entry);
    }
    return kCommandSucceeded;
  }
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return SyntaxError(session);
  }
  if (!session.SetVariable(AsciiUpper(text.substr(0, equals)),
                           text.substr(equals + 1))) {
    WriteLine(session.dos, "Out of environment space");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

namespace {

// What follows the name of PATH or PROMPT, an "=" written right after the
// name and the blanks around it taken away.
std::string_view ValueOf(const Invocation& call) {
  std::string_view text = TrimFront(call.text);
  if (!text.empty() && text.front() == '=') text = TrimFront(text.substr(1));
  return text;
}

int SetOrSay(Session& session, std::string_view name, std::string_view value) {
  if (session.SetVariable(name, value)) return kCommandSucceeded;
  WriteLine(session.dos, "Out of environment space");
  return kCommandFailed;
}

}  // namespace

int RunPath(Session& session, const Invocation& call) {
  std::string_view value = TrimBack(ValueOf(call));
  if (value.empty()) {
    std::optional<std::string_view> path = session.Variable("PATH");
    WriteLine(session.dos, path && !path->empty() ? "PATH=" + std::string(*path)
                                                  : std::string("No Path"));
    return kCommandSucceeded;
  }
  if (value == ";") return SetOrSay(session, "PATH", "");
  bool on_dos = session.dos.ProgramSearchOrder() ==
                platform::ProgramSearch::kCurrentDirectoryFirst;
  return SetOrSay(session, "PATH",
                  on_dos ? AsciiUpper(value) : std::string(value));
}

int RunPrompt(Session& session, const Invocation& call) {
  return SetOrSay(session, "PROMPT", ValueOf(call));
}

}  // namespace interpreter
