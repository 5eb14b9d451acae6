// SET: alone, lists the environment, one "NAME=value" a line; SET
// NAME=value sets NAME (upper-cased) to the value as written, blanks
// included; SET NAME= removes it. The programs started later and the batch
// files that run share the one environment, which holds no more than its
// limit: a SET past it says "Out of environment space" and changes nothing.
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

}  // namespace interpreter
