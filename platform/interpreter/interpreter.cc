#include "platform/interpreter/interpreter.h"

#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/interpreter/command_line.h"
#include "platform/interpreter/internal_commands.h"
#include "platform/interpreter/path_parts.h"
#include "platform/interpreter/standard_io.h"

namespace platform::interpreter {

namespace {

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
  explicit Redirection(DosServices& dos) : dos_(dos) {}
  ~Redirection() {
    if (!active_) return;
    dos_.ForceDuplicateHandle(saved_, standard_);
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

int RunProgram(DosServices& dos, const InterpreterSettings& settings,
               const CommandLine& line) {
  std::optional<std::string> program =
      FindProgram(dos, settings, line.words.front());
  if (!program) {
    WriteLine(dos, "Bad command or file name");
    return kCommandFailed;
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
  DosStatus ran = dos.Execute(*program, TailInDosLayout(line.tail));
  if (ran.ok()) return kCommandSucceeded;
  WriteLine(dos, ran.error() == dos_error::kNotEnoughMemory
                     ? "Insufficient memory"
                     : "Bad command or file name");
  return kCommandFailed;
}

int RunParsedLine(DosServices& dos, const InterpreterSettings& settings,
                  const CommandLine& line) {
  // Input first, as DOS does: when it cannot be had, no output file is made.
  Redirection input(dos);
  if (line.input) {
    DosResult<DosHandle> file = dos.OpenFile(*line.input, OpenAccess::kRead);
    if (!file.ok() || !input.Apply(file.value, kStandardInput)) {
      WriteLine(dos, "File not found");
      return kCommandFailed;
    }
  }
  Redirection output(dos);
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
  if (EqualsIgnoringCase(command, "COPY")) return RunCopy(dos, arguments);
  if (EqualsIgnoringCase(command, "DEL") ||
      EqualsIgnoringCase(command, "ERASE")) {
    return RunDelete(dos, arguments);
  }
  return RunProgram(dos, settings, line);
}

}  // namespace

std::optional<std::string> FindProgram(DosServices& dos,
                                       const InterpreterSettings& settings,
                                       std::string_view word) {
  std::vector<std::string> names{std::string(word)};
  if (!HasExtension(word)) {
    names.push_back(std::string(word) + ".COM");
    names.push_back(std::string(word) + ".EXE");
  }
  std::vector<std::string> directories{""};
  if (word.find_first_of("\\/:") == std::string_view::npos) {
    if (!settings.program_directory.empty()) {
      directories.push_back(settings.program_directory);
    }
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
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  line.remove_prefix(start);
  if (line.empty()) return kCommandSucceeded;
  // A remark is not looked at: its redirections and pipes are words too.
  std::size_t word_end = line.find_first_of(" \t<>|");
  if (EqualsIgnoringCase(line.substr(0, word_end), "REM")) {
    return kCommandSucceeded;
  }

  CommandLine parsed = ParseCommandLine(line);
  switch (parsed.error) {
    case LineError::kPipe:
      WriteLine(dos, "Pipes are not supported");
      return kCommandFailed;
    case LineError::kMissingFileName:
      WriteLine(dos, "Syntax error");
      return kCommandFailed;
    case LineError::kNone:
      break;
  }
  return RunParsedLine(dos, settings, parsed);
}

int RunInterpreter(DosServices& dos, const InterpreterSettings& settings) {
  std::string tail = dos.CommandTailBytes();
  if (std::size_t cr = tail.find('\r'); cr != std::string::npos) {
    tail.resize(cr);
  }
  std::size_t start = 0;
  while (start < tail.size() && IsBlank(tail[start])) ++start;
  std::string_view rest = std::string_view(tail).substr(start);

  if (rest.empty()) {
    int code = kCommandSucceeded;
    while (std::optional<std::string> line = ReadInputLine(dos)) {
      if (line->find_first_not_of(" \t") == std::string::npos) continue;
      code = RunCommandLine(dos, settings, *line);
    }
    return code;
  }
  if (rest.size() >= 2 && rest[0] == '/' &&
      (rest[1] == 'C' || rest[1] == 'c')) {
    return RunCommandLine(dos, settings, rest.substr(2));
  }
  WriteLine(dos, "Invalid switch");
  return kCommandFailed;
}

}  // namespace platform::interpreter
