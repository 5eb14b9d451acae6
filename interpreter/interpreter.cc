#include "interpreter/interpreter.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "interpreter/batch_commands.h"
#include "interpreter/batch_runner.h"
#include "interpreter/command_line.h"
#include "interpreter/internal_commands.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"

namespace interpreter {

namespace {

using platform::DeviceName;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::EqualsIgnoringCase;
using platform::kStandardInput;
using platform::kStandardOutput;
using platform::LastComponent;
using platform::OpenAccess;
using platform::SeekOrigin;
namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What the interpreter keeps of its memory block while a program it started
// runs. It is given all free memory when it is loaded, as DOS gives any
// program, and would leave none for the program otherwise.
constexpr std::uint16_t kInterpreterParagraphs = 0x0100;

// A standard handle pointed at a file for one command, as DOS's interpreter
// does it: the handle is saved with a duplicate, the file forced onto it,
// and the saved one forced back when the command is done.
class Redirection {
 public:
  // `lost` is set when the standard handle cannot be put back.
  Redirection(DosServices& dos, bool& lost) : dos_(dos), lost_(lost) {}
  ~Redirection() {
    if (!active_) return;
    if (!dos_.ForceDuplicateHandle(saved_, standard_).ok()) lost_ = true;
    dos_.CloseFile(saved_);
  }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;

  // Takes over the open file; false when the handle could not be moved
  // (the file is closed then).
  bool Apply(DosHandle file, DosHandle standard) {
    DosResult<DosHandle> saved = dos_.DuplicateHandle(standard);
    if (!saved.ok()) {
      dos_.CloseFile(file);
      return false;
    }
    if (!dos_.ForceDuplicateHandle(file, standard).ok()) {
      dos_.CloseFile(saved.value);
      dos_.CloseFile(file);
      return false;
    }
    // The standard handle now holds the file; the child needs no second
    // handle on it.
    dos_.CloseFile(file);
    saved_ = saved.value;
    standard_ = standard;
    active_ = true;
    return true;
  }

 private:
  DosServices& dos_;
  bool& lost_;
  DosHandle saved_ = 0;
  DosHandle standard_ = 0;
  bool active_ = false;
};

DosResult<DosHandle> OpenOutput(DosServices& dos,
                                const OutputRedirection& output) {
  if (DeviceName(output.path)) {
    return dos.OpenFile(output.path, OpenAccess::kWrite);
  }
  if (!output.append) return dos.CreateFile(output.path, 0);
  DosResult<DosHandle> opened = dos.OpenFile(output.path, OpenAccess::kWrite);
  if (!opened.ok()) {
    if (opened.status.error() != dos_error::kFileNotFound) return opened;
    return dos.CreateFile(output.path, 0);
  }
  if (!dos.SeekFile(opened.value, SeekOrigin::kEnd, 0).ok()) {
    DosStatus failed = DosStatus::Error(dos_error::kAccessDenied);
    dos.CloseFile(opened.value);
    return {failed, 0};
  }
  return opened;
}

bool HasExtension(std::string_view word) {
  return LastComponent(word).find('.') != std::string_view::npos;
}

// The PATH directories in order. On the host an entry starting with "/" is
// a host path, whose own separator ":" is accepted too.
std::vector<std::string> PathDirectories(DosServices& dos) {
  std::vector<std::string> directories;
  for (const std::string& entry : dos.EnvironmentStrings()) {
    if (entry.size() < 5 || !EqualsIgnoringCase(entry.substr(0, 5), "PATH=")) {
      continue;
    }
    std::string_view value = std::string_view(entry).substr(5);
    auto split = [](std::string_view text, char separator,
                    std::vector<std::string_view>& into) {
      std::size_t start = 0;
      while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        into.push_back(text.substr(start, end - start));
        start = end + 1;
      }
    };
    std::vector<std::string_view> pieces;
    split(value, ';', pieces);
    for (std::string_view piece : pieces) {
      std::vector<std::string_view> parts;
      if (!piece.empty() && piece.front() == '/') {
        split(piece, ':', parts);
      } else {
        parts.push_back(piece);
      }
      for (std::string_view part : parts) {
        if (!part.empty()) directories.emplace_back(part);
      }
    }
    break;
  }
  return directories;
}

std::string TailInDosLayout(std::string_view text) {
  std::string tail;
  tail += static_cast<char>(text.size());
  tail += text;
  tail += '\r';
  return tail;
}

bool IsBatchFile(std::string_view path) {
  std::string_view name = LastComponent(path);
  return name.size() > 4 &&
         EqualsIgnoringCase(name.substr(name.size() - 4), ".BAT");
}

// A batch file's arguments, as DOS splits them: at blanks, commas,
// semicolons and equals signs.
std::vector<std::string> BatchArguments(const CommandLine& line) {
  std::vector<std::string> arguments{line.words.front()};
  std::string_view tail = line.tail;
  std::size_t at = 0;
  auto separator = [](char c) {
    return IsBlank(c) || c == ',' || c == ';' || c == '=';
  };
  while (at < tail.size()) {
    while (at < tail.size() && separator(tail[at])) ++at;
    std::size_t end = at;
    while (end < tail.size() && !separator(tail[end])) ++end;
    if (end > at) arguments.emplace_back(tail.substr(at, end - at));
    at = end;
  }
  return arguments;
}

int RunProgram(Session& session, const CommandLine& line, bool call) {
  DosServices& dos = session.dos;
  session.PublishEnvironment();
  std::optional<std::string> program =
      FindProgram(dos, session.settings, line.words.front());
  if (!program) {
    WriteLine(dos, "Bad command or file name");
    return kCommandFailed;
  }
  if (IsBatchFile(*program)) {
    session.ran_batch = true;
    StartBatch(session, std::move(*program), BatchArguments(line), call);
    return kCommandSucceeded;
  }
  // The longest tail the platform hands a program: "/C " and the longest
  // command (127 on DOS). The count byte of the layout below is only its
  // low byte there; the text runs to the CR.
  if (line.tail.size() > dos.MaxCommandLength() + 3) {
    WriteLine(dos, "Command line too long");
    return kCommandFailed;
  }
  // A refusal leaves the block as it was; Execute then tells whether the
  // program still fits.
  if (dos.ProgramMemory() > kInterpreterParagraphs) {
    dos.ResizeProgramMemory(kInterpreterParagraphs);
  }
  session.files_touched = true;
  DosStatus ran = dos.Execute(*program, TailInDosLayout(line.tail));
  if (ran.ok()) {
    session.errorlevel = dos.ChildReturnCode();
    return kCommandSucceeded;
  }
  WriteLine(dos, ran.error() == dos_error::kNotEnoughMemory
                     ? "Insufficient memory"
                     : "Bad command or file name");
  return kCommandFailed;
}

// The command word's name when it is `name` followed directly by one of
// `joined` ("ECHO." or "CD.."): what follows it; nothing otherwise.
std::optional<std::string_view> JoinedTo(std::string_view word,
                                         std::string_view name,
                                         std::string_view joined) {
  if (word.size() <= name.size() ||
      !EqualsIgnoringCase(word.substr(0, name.size()), name) ||
      joined.find(word[name.size()]) == std::string_view::npos) {
    return std::nullopt;
  }
  return word.substr(name.size());
}

int RunRedirected(Session& session, const CommandLine& line);

// A standard handle that could not be put back would send everything after
// it into the file, or read the file into itself: the batch files end.
int RunParsedLine(Session& session, const CommandLine& line) {
  int code = RunRedirected(session, line);
  if (session.handles_lost) {
    session.handles_lost = false;
    session.abandon = true;
    WriteLine(session.dos, "Cannot restore the standard handles");
  }
  return code;
}

int RunRedirected(Session& session, const CommandLine& line) {
  DosServices& dos = session.dos;
  if (line.input || line.output) session.files_touched = true;
  // Input first, as DOS does: when it cannot be had, no output file is made.
  Redirection input(dos, session.handles_lost);
  if (line.input) {
    DosResult<DosHandle> file = dos.OpenFile(*line.input, OpenAccess::kRead);
    if (!file.ok() || !input.Apply(file.value, kStandardInput)) {
      WriteLine(dos, "File not found");
      return kCommandFailed;
    }
  }
  Redirection output(dos, session.handles_lost);
  if (line.output) {
    DosResult<DosHandle> file = OpenOutput(dos, *line.output);
    if (!file.ok() || !output.Apply(file.value, kStandardOutput)) {
      WriteLine(dos, "File creation error");
      return kCommandFailed;
    }
  }
  if (line.words.empty()) return kCommandSucceeded;

  const std::string& command = line.words.front();
  std::span<const std::string> arguments(line.words.begin() + 1,
                                         line.words.end());
  auto is = [&command](std::string_view name) {
    return EqualsIgnoringCase(command, name);
  };
  if (is("ECHO")) return RunEcho(session, line.tail);
  if (auto text = JoinedTo(command, "ECHO", ".")) {
    return RunEcho(session, std::string(*text) + line.tail);
  }
  if (is("SET")) return RunSet(session, line.tail);
  if (is("GOTO")) {
    if (!arguments.empty()) GoToLabel(session, arguments.front());
    return kCommandSucceeded;
  }
  if (is("SHIFT")) return RunShift(session);
  if (is("CALL")) {
    if (arguments.empty()) return kCommandSucceeded;
    CommandLine called = line;
    called.words.erase(called.words.begin());
    std::size_t start = called.tail.find_first_not_of(" \t");
    std::size_t word_end = called.tail.find_first_of(" \t", start);
    called.tail = word_end == std::string::npos ? std::string()
                                                : called.tail.substr(word_end);
    called.input.reset();
    called.output.reset();
    return RunProgram(session, called, true);
  }
  if (is("COPY")) {
    session.files_touched = true;
    return RunCopy(dos, arguments, !session.batches.empty());
  }
  if (is("DEL") || is("ERASE")) {
    session.files_touched = true;
    return RunDelete(dos, arguments);
  }
  if (is("CD") || is("CHDIR")) return RunChangeDirectory(session, arguments);
  if (auto path = JoinedTo(command, "CD", ".\\/")) {
    std::string target(*path);
    return RunChangeDirectory(session, std::span(&target, 1));
  }
  if (is("MD") || is("MKDIR")) return RunMakeDirectory(session, arguments);
  if (is("RD") || is("RMDIR")) return RunRemoveDirectory(session, arguments);
  if (is("REN") || is("RENAME")) return RunRename(session, arguments);
  if (is("TYPE")) return RunType(session, arguments);
  if (is("PAUSE")) return RunPause(session);
  return RunProgram(session, line, false);
}

// "A | B": A's output into a temporary file, then B reads it, as DOS makes
// a pipe; the file goes in TEMP's directory when it names one, else in the
// current directory, and is deleted afterwards.
int RunPipeline(Session& session, std::string_view line) {
  DosServices& dos = session.dos;
  std::vector<std::string_view> stages;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = line.find('|', start);
    stages.push_back(line.substr(start, bar == std::string_view::npos
                                            ? std::string_view::npos
                                            : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  for (std::string_view stage : stages) {
    if (stage.find_first_not_of(" \t") == std::string_view::npos) {
      WriteLine(dos, "Syntax error");
      return kCommandFailed;
    }
  }
  std::string directory;
  if (auto temp = session.Variable("TEMP"); temp && !temp->empty()) {
    DosResult<std::uint8_t> attributes = dos.GetFileAttributes(std::string(*temp));
    if (attributes.ok() && (attributes.value & attribute::kDirectory)) {
      directory = std::string(*temp);
    }
  }
  // A stage may change the current directory; the pipe files are named
  // from the root, so that the ones made before it are found and removed.
  directory = FullPath(dos, directory);
  std::vector<std::string> files;
  auto release = [&dos, &files] {
    for (const std::string& file : files) dos.DeleteFile(file);
  };
  int code = kCommandSucceeded;
  std::string previous;
  // One stage with its handles redirected; false when the pipe cannot go on.
  auto run_stage = [&](std::size_t i) {
    Redirection input(dos, session.handles_lost);
    if (!previous.empty()) {
      DosResult<DosHandle> file = dos.OpenFile(previous, OpenAccess::kRead);
      if (!file.ok() || !input.Apply(file.value, kStandardInput)) {
        WriteLine(dos, "Intermediate file error during pipe");
        code = kCommandFailed;
        return false;
      }
    }
    Redirection output(dos, session.handles_lost);
    std::string next;
    if (i + 1 < stages.size()) {
      for (int n = 1; n < 1000 && next.empty(); ++n) {
        std::string candidate =
            JoinPath(directory, "%PIPE" + std::to_string(n) + ".$$$");
        if (!dos.GetFileAttributes(candidate).ok()) next = candidate;
      }
      DosResult<DosHandle> made =
          next.empty() ? DosResult<DosHandle>{DosStatus::Error(
                             dos_error::kCannotMake)}
                       : dos.CreateFile(next, 0);
      if (made.ok()) files.push_back(next);
      if (!made.ok() || !output.Apply(made.value, kStandardOutput)) {
        WriteLine(dos, "Intermediate file error during pipe");
        code = kCommandFailed;
        return false;
      }
    }
    code = RunLineInSession(session, stages[i]);
    previous = next;
    return !session.abandon;
  };
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (!run_stage(i) || session.handles_lost) break;
  }
  if (session.handles_lost) {
    session.handles_lost = false;
    session.abandon = true;
    WriteLine(dos, "Cannot restore the standard handles");
  }
  release();
  session.files_touched = true;
  return code;
}

bool HasPipe(std::string_view line) {
  return line.find('|') != std::string_view::npos;
}

}  // namespace

int RunLineInSession(Session& session, std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  line.remove_prefix(start);
  if (line.empty()) return kCommandSucceeded;
  // A remark is not looked at: its redirections and pipes are words too.
  std::size_t word_end = line.find_first_of(" \t<>|");
  std::string_view word = line.substr(0, word_end);
  if (EqualsIgnoringCase(word, "REM")) return kCommandSucceeded;
  if (HasPipe(line)) return RunPipeline(session, line);
  std::string_view rest =
      word_end == std::string_view::npos ? "" : line.substr(word_end);
  if (EqualsIgnoringCase(word, "IF")) return RunIf(session, rest);
  if (EqualsIgnoringCase(word, "FOR")) return RunFor(session, rest);
  // ECHO's text and SET's value keep their blanks when nothing is
  // redirected, as on DOS.
  if (line.find_first_of("<>") == std::string_view::npos) {
    if (EqualsIgnoringCase(word, "ECHO")) return RunEcho(session, rest);
    if (EqualsIgnoringCase(word, "SET")) return RunSet(session, rest);
    if (JoinedTo(word, "ECHO", ".")) return RunEcho(session, line.substr(4));
  }

  CommandLine parsed = ParseCommandLine(line);
  switch (parsed.error) {
    case LineError::kPipe:
      WriteLine(session.dos, "Syntax error");
      return kCommandFailed;
    case LineError::kMissingFileName:
      WriteLine(session.dos, "Syntax error");
      return kCommandFailed;
    case LineError::kNone:
      break;
  }
  return RunParsedLine(session, parsed);
}

std::optional<std::string> FindProgram(DosServices& dos,
                                       const InterpreterSettings& settings,
                                       std::string_view word) {
  std::vector<std::string> names{std::string(word)};
  if (!HasExtension(word)) {
    for (const char* extension : {".COM", ".EXE", ".BAT"}) {
      names.push_back(std::string(word) + extension);
    }
  }
  std::vector<std::string> directories;
  if (word.find_first_of("\\/:") != std::string_view::npos) {
    directories.emplace_back();
  } else {
    bool suite_first = dos.ProgramSearchOrder() ==
                       DosServices::ProgramSearch::kSuiteDirectoryFirst;
    auto suite = [&directories, &settings] {
      for (const std::string& directory : settings.program_directories) {
        if (!directory.empty()) directories.push_back(directory);
      }
    };
    if (suite_first) suite();
    directories.emplace_back();
    if (!suite_first) suite();
    for (std::string& directory : PathDirectories(dos)) {
      directories.push_back(std::move(directory));
    }
  }
  for (const std::string& directory : directories) {
    for (const std::string& name : names) {
      std::string path = JoinPath(directory, name);
      DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
      if (attributes.ok() && !(attributes.value & attribute::kDirectory)) {
        return path;
      }
    }
  }
  return std::nullopt;
}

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
  std::size_t start = 0;
  while (start < tail.size() && IsBlank(tail[start])) ++start;
  std::string_view rest = std::string_view(tail).substr(start);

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
