#include "interpreter/line_runner.h"

#include <optional>
#include <string>
#include <vector>

#include "interpreter/command_line.h"
#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/path_parts.h"
#include "interpreter/programs.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::DeviceName;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::kStandardInput;
using platform::kStandardOutput;
using platform::OpenAccess;
using platform::SeekOrigin;
namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;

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

// Runs the parsed line's command with its redirections made. `raw` is the
// line's own text after the command word when the line redirects nothing.
int RunRedirected(Session& session, const CommandLine& line,
                  std::optional<std::string_view> raw) {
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

  const std::string& word = line.words.front();
  const Command* command = FindCommand(word);
  if (command == nullptr || (command->form != CommandForm::kRedirected &&
                             command->form != CommandForm::kProgram)) {
    return RunExternal(session, line.words, line.tail, /*call=*/false);
  }
  std::string_view joined = std::string_view(word).substr(command->name.size());
  std::span<const std::string> words(line.words.begin() + 1, line.words.end());
  std::string_view text = raw ? *raw : std::string_view(line.tail);
  // A name joined to what follows ("ECHO.", "CD.."): the joined part is the
  // first word and the start of the text.
  std::vector<std::string> joined_words;
  std::string joined_text;
  if (!joined.empty()) {
    joined_words.emplace_back(joined);
    joined_words.insert(joined_words.end(), words.begin(), words.end());
    words = joined_words;
    joined_text = std::string(joined) + std::string(text);
    text = joined_text;
  }
  int code = command->run(session, Invocation{text, words, line.tail});
  if (command->form != CommandForm::kProgram) return code;
  session.errorlevel = static_cast<std::uint8_t>(code);
  session.files_touched = true;
  return kCommandSucceeded;
}

// A standard handle that could not be put back would send everything after
// it into the file, or read the file into itself: the batch files end.
void EndIfHandlesLost(Session& session) {
  if (!session.handles_lost) return;
  session.handles_lost = false;
  session.abandon = true;
  // Said on standard error, which no line redirects: standard output may be
  // the very handle that stayed on its file.
  const std::string_view message = "Cannot restore the standard handles\r\n";
  session.dos.WriteFile(
      platform::kStandardError,
      std::span(reinterpret_cast<const std::uint8_t*>(message.data()),
                message.size()));
}

// The pipe file between two stages of a pipe: made new under the first free
// name "%PIPEn.$$$" of its directory, so that no file of anyone's is written
// over and no two pipes share one, and held open, so that the next stage
// reads the very file that the one before wrote.
struct PipeFile {
  std::string path;
  DosHandle handle = 0;
};

std::optional<PipeFile> MakePipeFile(DosServices& dos,
                                     const std::string& directory) {
  for (int n = 1; n < 1000; ++n) {
    std::string path =
        JoinDosPath(directory, "%PIPE" + std::to_string(n) + ".$$$");
    DosResult<DosHandle> made = dos.CreateScratchFile(path);
    if (made.ok()) return PipeFile{std::move(path), made.value};
    if (made.status.error() == dos_error::kFileExists) continue;
    if (made.status.error() != dos_error::kInvalidFunction) return std::nullopt;
    // DOS before 3.0 cannot make a file only when it is new: as its own
    // interpreter did, the first name that names nothing is made.
    if (dos.GetFileAttributes(path).ok()) continue;
    made = dos.CreateFile(path, 0);
    if (!made.ok()) return std::nullopt;
    return PipeFile{std::move(path), made.value};
  }
  return std::nullopt;
}

// "A | B": A's output into a pipe file, then B reads it, as DOS makes a
// pipe; the files go in TEMP's directory when it names one, else in the
// current directory, and are deleted afterwards.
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
      return SyntaxError(session);
    }
  }
  std::string directory;
  if (auto temp = session.Variable("TEMP"); temp && !temp->empty()) {
    DosResult<std::uint8_t> attributes =
        dos.GetFileAttributes(std::string(*temp));
    if (attributes.ok() && (attributes.value & attribute::kDirectory)) {
      directory = std::string(*temp);
    }
  }
  // A stage may change the current directory; the pipe files are named
  // from the root, so that the ones made before it are found and removed.
  directory = FullPath(dos, directory);
  std::vector<PipeFile> files;
  auto release = [&dos, &files] {
    for (const PipeFile& file : files) {
      dos.CloseFile(file.handle);
      dos.DeleteFile(file.path);
    }
  };
  int code = kCommandSucceeded;
  auto pipe_failed = [&] {
    WriteLine(dos, "Intermediate file error during pipe");
    code = kCommandFailed;
    return false;
  };
  // One stage with its handles redirected; false when the pipe cannot go on.
  auto run_stage = [&](std::size_t i) {
    Redirection input(dos, session.handles_lost);
    if (i > 0) {
      DosHandle written = files.back().handle;
      if (!dos.SeekFile(written, SeekOrigin::kStart, 0).ok()) {
        return pipe_failed();
      }
      DosResult<DosHandle> reading = dos.DuplicateHandle(written);
      if (!reading.ok() || !input.Apply(reading.value, kStandardInput)) {
        return pipe_failed();
      }
    }
    Redirection output(dos, session.handles_lost);
    if (i + 1 < stages.size()) {
      std::optional<PipeFile> made = MakePipeFile(dos, directory);
      if (!made) return pipe_failed();
      files.push_back(*made);
      DosResult<DosHandle> writing = dos.DuplicateHandle(made->handle);
      if (!writing.ok() || !output.Apply(writing.value, kStandardOutput)) {
        return pipe_failed();
      }
    }
    code = RunLineInSession(session, stages[i]);
    return !session.abandon;
  };
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (!run_stage(i) || session.handles_lost) break;
  }
  EndIfHandlesLost(session);
  release();
  session.files_touched = true;
  return code;
}

}  // namespace

int RunLineInSession(Session& session, std::string_view line) {
  line = TrimFront(line);
  if (line.empty()) return kCommandSucceeded;
  // One look at each byte: where the command word ends, and whether the
  // line holds a pipe, a redirection or a NUL.
  std::size_t word_end = std::string_view::npos;
  bool pipe = false, redirected = false, nul = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    bool ends_word = IsBlank(c);
    switch (c) {
      case '|':
        pipe = ends_word = true;
        break;
      case '<':
      case '>':
        redirected = ends_word = true;
        break;
      case '\0':
        nul = true;
        break;
      default:
        break;
    }
    if (ends_word && word_end == std::string_view::npos) word_end = i;
  }
  std::string_view word = line.substr(0, word_end);
  const Command* command = FindCommand(word);
  if (command != nullptr && command->form == CommandForm::kRemark) {
    return kCommandSucceeded;
  }
  // A NUL byte would end every name it stands in on the way to the system,
  // which would then make or find another file than the one written.
  if (nul) return SyntaxError(session);
  if (pipe) return RunPipeline(session, line);
  std::string_view rest =
      word_end == std::string_view::npos ? "" : line.substr(word_end);
  if (command != nullptr && command->form == CommandForm::kLine) {
    return command->run(session, Invocation{rest, {}, rest});
  }
  // The text after the command word as written, when nothing is redirected.
  std::optional<std::string_view> raw;
  if (!redirected) raw = rest;
  CommandLine parsed = ParseCommandLine(line);
  if (parsed.error != LineError::kNone) return SyntaxError(session);
  int code = RunRedirected(session, parsed, raw);
  EndIfHandlesLost(session);
  return code;
}

}  // namespace interpreter
