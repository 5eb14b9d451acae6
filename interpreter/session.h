// What the interpreter keeps while it runs: its environment, the ECHO state,
// ERRORLEVEL and the batch files in progress, innermost last.
#ifndef INTERPRETER_SESSION_H_
#define INTERPRETER_SESSION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_services.h"
#include "interpreter/interpreter.h"

namespace interpreter {

// One batch file being run. Its lines are read by position, so the file is
// read afresh after anything that may have changed it.
struct BatchFrame {
  std::string path;                    // as found; what OpenFile is given
  std::vector<std::string> arguments;  // %0 first; SHIFT drops the front
  std::uint64_t position = 0;          // where the next line starts
  bool echo_before = true;             // the caller's ECHO, back on return
  // Bytes of the file from `cache_start`, as last read; `cache_whole` when
  // they reach its end.
  std::string cache;
  std::uint64_t cache_start = 0;
  bool cache_valid = false;
  bool cache_whole = false;
  // Where the line after each label starts (upper case, 8 characters at
  // most, the first of a name only), while the cache holds the whole file.
  std::unordered_map<std::string, std::uint64_t> labels;
  bool labels_known = false;
};

class Session {
 public:
  Session(platform::DosServices& dos, const InterpreterSettings& settings);

  platform::DosServices& dos;
  const InterpreterSettings& settings;

  // The value of a variable, its name compared without regard to case.
  std::optional<std::string_view> Variable(std::string_view name) const;
  // An empty value removes the variable. The name is kept as given. False,
  // and nothing changed, when the environment would then hold more than its
  // limit ("Out of environment space" is the caller's to say).
  bool SetVariable(std::string_view name, std::string_view value);
  // What the environment holds, counted as DOS counts its block: each
  // string and its NUL, and the NUL that ends the block.
  std::size_t EnvironmentSize() const;
  // The most it may hold: the platform's limit, or less when the
  // interpreter was started with /E.
  std::size_t environment_limit;
  const std::vector<std::string>& Environment() const { return environment_; }
  // Hands the environment to the services, when SET has changed it, so
  // that the next program started inherits it.
  void PublishEnvironment();

  bool echo = true;
  std::uint8_t errorlevel = 0;
  std::vector<BatchFrame> batches;
  // Set by a command that may have changed files (a batch file among them).
  bool files_touched = false;
  // Set when every batch file in progress is to end (Ctrl-C answered Y).
  bool abandon = false;
  // Set by EXIT: the interpreter ends once the line is done.
  bool exiting = false;
  // Set while a FOR runs its command: FOR cannot be nested.
  bool in_for = false;
  // Set when GOTO or a batch file started moves the batch run elsewhere,
  // so that a FOR stops.
  bool control_moved = false;
  // A Ctrl-C that starting a batch file took from the services.
  bool break_noted = false;
  // Set when a redirection could not be undone.
  bool handles_lost = false;
  // Set once a batch file was started: the interpreter then ends with
  // ERRORLEVEL.
  bool ran_batch = false;
  // The suite's programs found where the suite keeps them, by the word in
  // upper case.
  std::unordered_map<std::string, std::string> suite_programs;

 private:
  // Finds each name's entry again and counts what the block holds.
  void Reindex();

  std::vector<std::string> environment_;
  // Where each name's entry is, by the name in upper case.
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t environment_size_ = 1;
  bool environment_changed_ = false;
};

}  // namespace interpreter

#endif  // INTERPRETER_SESSION_H_
