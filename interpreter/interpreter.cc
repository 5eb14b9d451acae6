#include "interpreter/interpreter.h"

#include <optional>
#include <string>
#include <utility>

#include "interpreter/batch_runner.h"
#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/line_runner.h"
#include "interpreter/programs.h"
#include "interpreter/session.h"
#include "interpreter/standard_io.h"

namespace interpreter {

using platform::DosServices;

namespace {

// What a batch line would make of a character that a parameter holds, when
// it is read as no part of the parameter; nothing for any other character.
std::optional<std::string> MisreadCharacter(char c) {
  switch (c) {
    case '<':
    case '>':
      return "\"" + std::string(1, c) +
             "\", which a batch line reads as a redirection";
    case '|':
      return std::string("\"|\", which a batch line reads as a pipe");
    case '\0':
      return std::string("NUL, which a batch line cannot hold");
    case '\r':
      return std::string("CR, which ends a batch line");
    case '\n':
      return std::string("LF, which ends a batch line");
    default:
      return std::nullopt;
  }
}

// `cmdinterp FILE.BAT ARG...`: the batch file with each argument as one
// parameter, as it stands. Another command gets the arguments joined by
// blanks as its line.
int RunWithArguments(DosServices& dos, const InterpreterSettings& settings) {
  const std::vector<std::string>& arguments = settings.arguments;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    for (char c : arguments[i]) {
      if (std::optional<std::string> misread = MisreadCharacter(c)) {
        WriteLine(dos, "Parameter %" + std::to_string(i) + " holds " +
                           *misread + "; nothing was run");
        return kCommandFailed;
      }
    }
  }
  Session session(dos, settings);
  const std::string& word = arguments.front();
  if (FindCommand(word) == nullptr) {
    std::optional<std::string> program = FindProgram(dos, settings, word);
    if (program && IsBatchFile(*program)) {
      session.ran_batch = true;
      StartBatch(session, std::move(*program), arguments, /*call=*/false);
      RunBatches(session, 0);
      return session.errorlevel;
    }
  }
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  int code = RunLineInSession(session, line);
  RunBatches(session, 0);
  return session.ran_batch ? session.errorlevel : code;
}

}  // namespace

int RunCommandLine(DosServices& dos, const InterpreterSettings& settings,
                   std::string_view line) {
  Session session(dos, settings);
  int code = RunLineInSession(session, line);
  RunBatches(session, 0);
  return session.ran_batch ? session.errorlevel : code;
}

int RunInterpreter(DosServices& dos, const InterpreterSettings& settings) {
  if (!settings.arguments.empty() &&
      !TrimFront(settings.arguments.front()).empty() &&
      settings.arguments.front().front() != '/') {
    return RunWithArguments(dos, settings);
  }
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
