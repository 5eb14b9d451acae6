#include "interpreter/programs.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/batch_runner.h"
#include "interpreter/command_text.h"
#include "interpreter/interpreter.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::EqualsIgnoringCase;
using platform::LastComponent;
namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;

// What the interpreter keeps of its memory block while a program it started
// runs. It is given all free memory when it is loaded, as DOS gives any
// program, and would leave none for the program otherwise.
constexpr std::uint16_t kInterpreterParagraphs = 0x0100;

bool HasExtension(std::string_view word) {
  return LastComponent(word).find('.') != std::string_view::npos;
}

// The directories of a PATH value in order. On the host an entry starting
// with "/" is a host path, whose own separator ":" is accepted too.
std::vector<std::string> PathDirectories(std::string_view value) {
  std::vector<std::string> directories;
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
  return directories;
}

// The PATH value of the services' environment.
std::string PathOf(DosServices& dos) {
  for (const std::string& entry : dos.EnvironmentStrings()) {
    if (entry.size() >= 5 && EqualsIgnoringCase(entry.substr(0, 5), "PATH=")) {
      return entry.substr(5);
    }
  }
  return std::string();
}

std::string TailInDosLayout(std::string_view text) {
  std::string tail;
  tail += static_cast<char>(text.size());
  tail += text;
  tail += '\r';
  return tail;
}

// A batch file's arguments, as DOS splits them: at blanks, commas,
// semicolons and equals signs.
std::vector<std::string> BatchArguments(std::string_view word,
                                        std::string_view tail) {
  std::vector<std::string> arguments{std::string(word)};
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

}  // namespace

namespace {

using Suffixes = std::span<const std::string_view>;
constexpr std::string_view kAsItStands[] = {""};
constexpr std::string_view kDosSuffixes[] = {".COM", ".EXE", ".BAT"};

// The first file of `name` and one of the suffixes, directory by
// directory.
std::optional<std::string> FirstFile(
    DosServices& dos, const std::vector<std::string>& directories,
    Suffixes suffixes, std::string_view name) {
  for (const std::string& directory : directories) {
    for (std::string_view suffix : suffixes) {
      std::string path =
          JoinDosPath(directory, std::string(name) + std::string(suffix));
      DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
      if (attributes.ok() && !(attributes.value & attribute::kDirectory)) {
        return path;
      }
    }
  }
  return std::nullopt;
}

// Whether a word without a path names one of the suite's own programs: its
// name is one of theirs, with no extension or ".EXE" or ".COM".
bool NamesSuiteProgram(const InterpreterSettings& settings,
                       std::string_view word) {
  if (word.find_first_of("\\/:") != std::string_view::npos) return false;
  std::size_t dot = word.find('.');
  std::string_view base = word.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : word.substr(dot);
  if (!extension.empty() && !EqualsIgnoringCase(extension, ".EXE") &&
      !EqualsIgnoringCase(extension, ".COM")) {
    return false;
  }
  return std::any_of(settings.suite_programs.begin(),
                     settings.suite_programs.end(),
                     [base](const std::string& name) {
                       return EqualsIgnoringCase(name, base);
                     });
}

// The suite's program that a word names, where the suite keeps it: as it
// stands, or with ".EXE".
std::optional<std::string> FindSuiteProgram(DosServices& dos,
                                            const InterpreterSettings& settings,
                                            std::string_view word) {
  if (!NamesSuiteProgram(settings, word)) return std::nullopt;
  std::vector<std::string> suite;
  for (const std::string& directory : settings.program_directories) {
    if (!directory.empty()) suite.push_back(directory);
  }
  static constexpr std::string_view kSuiteSuffixes[] = {"", ".EXE"};
  std::optional<std::string> found = FirstFile(
      dos, suite,
      HasExtension(word) ? Suffixes(kAsItStands) : Suffixes(kSuiteSuffixes),
      word);
  if (!found) return found;
  // The program under its own name, which a host finds at once.
  DosResult<std::string> own = dos.LongFileName(*found);
  if (!own.ok()) return found;
  return JoinDosPath(DirectoryPart(*found), own.value);
}

template <class PathValue>
std::optional<std::string> FindProgramWith(DosServices& dos,
                                           const InterpreterSettings& settings,
                                           std::string_view word,
                                           PathValue path_value);

bool HostOrder(DosServices& dos) {
  return dos.ProgramSearchOrder() ==
         DosServices::ProgramSearch::kSuiteDirectoryFirst;
}

}  // namespace

bool IsBatchFile(std::string_view path) {
  std::string_view name = LastComponent(path);
  return name.size() > 4 &&
         EqualsIgnoringCase(name.substr(name.size() - 4), ".BAT");
}

int RunExternal(Session& session, std::span<const std::string> words,
                std::string_view tail, bool call) {
  DosServices& dos = session.dos;
  // Where the suite keeps its programs does not change while a batch file
  // runs: each is looked for there once.
  std::optional<std::string> program;
  const std::string& word = words.front();
  bool suites = HostOrder(dos) && NamesSuiteProgram(session.settings, word);
  if (suites) {
    auto known = session.suite_programs.find(AsciiUpper(word));
    if (known != session.suite_programs.end()) program = known->second;
  }
  if (!program) {
    if (suites) {
      program = FindSuiteProgram(dos, session.settings, word);
      if (program) session.suite_programs.emplace(AsciiUpper(word), *program);
    }
    // The session's PATH, which SET may have changed since a program last
    // got the environment.
    if (!program) {
      program = FindProgramWith(dos, session.settings, word, [&session] {
        return std::string(session.Variable("PATH").value_or(""));
      });
    }
  }
  if (!program) {
    WriteLine(dos, "Bad command or file name");
    return kCommandFailed;
  }
  if (IsBatchFile(*program)) {
    session.ran_batch = true;
    StartBatch(session, std::move(*program),
               BatchArguments(words.front(), tail), call);
    return kCommandSucceeded;
  }
  // The longest tail the platform hands a program: "/C " and the longest
  // command (127 on DOS). The count byte of the layout below is only its
  // low byte there; the text runs to the CR.
  if (tail.size() > dos.MaxCommandLength() + 3) {
    WriteLine(dos, "Command line too long");
    return kCommandFailed;
  }
  // A refusal leaves the block as it was; Execute then tells whether the
  // program still fits.
  if (dos.ProgramMemory() > kInterpreterParagraphs) {
    dos.ResizeProgramMemory(kInterpreterParagraphs);
  }
  session.files_touched = true;
  // A batch file shares the session's environment; a program gets a copy.
  session.PublishEnvironment();
  DosStatus ran = dos.Execute(*program, TailInDosLayout(tail));
  if (ran.ok()) {
    session.errorlevel = dos.ChildReturnCode();
    return kCommandSucceeded;
  }
  WriteLine(dos, ran.error() == dos_error::kNotEnoughMemory
                     ? "Insufficient memory"
                 : ran.error() == dos_error::kBadEnvironment
                     ? "Out of environment space"
                     : "Bad command or file name");
  return kCommandFailed;
}

namespace {

// FindProgram with the PATH that `path_value` gives, asked for only when
// it is needed.
template <class PathValue>
std::optional<std::string> FindProgramWith(DosServices& dos,
                                           const InterpreterSettings& settings,
                                           std::string_view word,
                                           PathValue path_value) {
  const bool has_extension = HasExtension(word);
  Suffixes dos_suffixes =
      has_extension ? Suffixes(kAsItStands) : Suffixes(kDosSuffixes);
  const bool on_dos = !HostOrder(dos);

  if (word.find_first_of("\\/:") != std::string_view::npos) {
    std::optional<std::string> found = FirstFile(dos, {""}, dos_suffixes, word);
    if (found || has_extension || on_dos) return found;
    return FirstFile(dos, {""}, kAsItStands, word);
  }
  std::vector<std::string> directories{""};
  if (on_dos) {
    for (const std::string& directory : settings.program_directories) {
      if (!directory.empty()) directories.push_back(directory);
    }
    for (std::string& directory : PathDirectories(path_value())) {
      directories.push_back(std::move(directory));
    }
    return FirstFile(dos, directories, dos_suffixes, word);
  }
  // A file of anyone's in the current directory never stands in for one of
  // the suite's programs.
  if (std::optional<std::string> found =
          FindSuiteProgram(dos, settings, word)) {
    return found;
  }
  // The current directory first, alone: most batch files CALL one that
  // stands there, and the PATH is not read for it.
  if (std::optional<std::string> found =
          FirstFile(dos, directories, dos_suffixes, word)) {
    return found;
  }
  std::vector<std::string> path = PathDirectories(path_value());
  if (std::optional<std::string> found =
          FirstFile(dos, path, dos_suffixes, word)) {
    return found;
  }
  if (has_extension) return std::nullopt;
  path.insert(path.begin(), "");
  return FirstFile(dos, path, kAsItStands, word);
}

}  // namespace

std::optional<std::string> FindProgram(DosServices& dos,
                                       const InterpreterSettings& settings,
                                       std::string_view word) {
  return FindProgramWith(dos, settings, word, [&dos] { return PathOf(dos); });
}

}  // namespace interpreter
