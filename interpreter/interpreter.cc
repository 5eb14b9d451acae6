#include "interpreter/interpreter.h"

#include <algorithm>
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
  // COMMAND.COM's switches before its command: /E:n, the environment's
  // size (160 bytes at the least, rounded up to 16, and no more than the
  // platform's limit); /C, the command that follows.
  bool command = false;
  while (!rest.empty() && rest[0] == '/') {
    if (rest.size() >= 2 && (rest[1] == 'C' || rest[1] == 'c')) {
      rest.remove_prefix(2);
      command = true;
      break;
    }
    if (rest.size() > 3 && (rest[1] == 'E' || rest[1] == 'e') &&
        rest[2] == ':' && rest[3] >= '0' && rest[3] <= '9') {
      std::size_t end = 3;
      std::size_t size = 0;
      while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') {
        size = std::min<std::size_t>(size * 10 + (rest[end] - '0'), 1 << 20);
        ++end;
      }
      if (end == rest.size() || IsBlank(rest[end]) || rest[end] == '/') {
        size = std::max<std::size_t>(size, 160);
        size = (size + 15) / 16 * 16;
        session.environment_limit = std::min(session.environment_limit, size);
        rest = TrimFront(rest.substr(end));
        continue;
      }
    }
    WriteLine(dos, "Invalid switch");
    return kCommandFailed;
  }
  int code = kCommandSucceeded;
  if (command) {
    code = RunLineInSession(session, rest);
    RunBatches(session, 0);
  } else if (rest.empty()) {
    while (std::optional<std::string> line = ReadInputLine(dos)) {
      if (line->find_first_not_of(" \t") == std::string::npos) continue;
      code = RunLineInSession(session, *line);
      RunBatches(session, 0);
      if (session.exiting) break;
      session.abandon = false;
    }
  } else {
    // A batch file (or any command) named directly.
    code = RunLineInSession(session, rest);
    RunBatches(session, 0);
  }
  return session.ran_batch ? session.errorlevel : code;
}

}  // namespace interpreter
