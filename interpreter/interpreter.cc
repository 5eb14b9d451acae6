#include "interpreter/interpreter.h"

#include <string>

#include "interpreter/batch_runner.h"
#include "interpreter/command_text.h"
#include "interpreter/line_runner.h"
#include "interpreter/session.h"
#include "interpreter/standard_io.h"

namespace interpreter {

using platform::DosServices;

int RunCommandLine(DosServices& dos, const InterpreterSettings& settings,
                   std::string_view line) {
  Session session(dos, settings);
  int code = RunLineInSession(session, line);
  RunBatches(session, 0);
  return session.ran_batch ? session.errorlevel : code;
}

int RunInterpreter(DosServices& dos, const InterpreterSettings& settings) {
  std::string tail = dos.CommandTailBytes();
  if (std::size_t cr = tail.find('\r'); cr != std::string::npos) {
    tail.resize(cr);
  }
  std::string_view rest = TrimFront(tail);

  Session session(dos, settings);
  int code = kCommandSucceeded;
  if (rest.empty()) {
    while (std::optional<std::string> line = ReadInputLine(dos)) {
      if (line->find_first_not_of(" \t") == std::string::npos) continue;
      code = RunLineInSession(session, *line);
      RunBatches(session, 0);
      session.abandon = false;
    }
  } else if (rest[0] == '/') {
    if (rest.size() < 2 || (rest[1] != 'C' && rest[1] != 'c')) {
      WriteLine(dos, "Invalid switch");
      return kCommandFailed;
    }
    code = RunLineInSession(session, rest.substr(2));
    RunBatches(session, 0);
  } else {
    // A batch file (or any command) named directly.
    code = RunLineInSession(session, rest);
    RunBatches(session, 0);
  }
  return session.ran_batch ? session.errorlevel : code;
}

}  // namespace interpreter
