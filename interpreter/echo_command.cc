// ECHO: alone, says whether commands are shown ("ECHO is on"); ECHO ON and
// ECHO OFF set that; anything else is written out, from the character after
// the separator that follows the name. "ECHO." writes what follows the dot,
// an empty line for nothing.
#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

using platform::EqualsIgnoringCase;

int RunEcho(Session& session, const Invocation& call) {
  platform::DosServices& dos = session.dos;
  std::string_view text = call.text;
  if (!text.empty() && text.front() == '.') {
    WriteLine(dos, text.substr(1));
    return kCommandSucceeded;
  }
  std::string_view trimmed = TrimBack(TrimFront(text));
  if (trimmed.empty()) {
    WriteLine(dos, session.echo ? "ECHO is on" : "ECHO is off");
  } else if (EqualsIgnoringCase(trimmed, "ON")) {
    session.echo = true;
  } else if (EqualsIgnoringCase(trimmed, "OFF")) {
    session.echo = false;
  } else {
    WriteLine(dos, text.substr(1));
  }
  return kCommandSucceeded;
}

}  // namespace interpreter
