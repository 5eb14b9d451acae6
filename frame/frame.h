// The tool frame that BRANTOLE, MALDREK and SORVELIN run in.
//
// RunProgram starts a program on a machine's DOS services (version check,
// handlers, console test, break checking), runs its main routine, and ends it
// in order: every channel closed, the machine put back, and the exit status
// that SetExitCode recorded (0 when none was). The main routine is a function
// over the Frame, which offers the program's operations:
//
//  - the command tail, the exit code, the orderly end, a line on the screen,
//    and the error trap;
//  - sequential text files on numbered channels 1 to 255, and the deletion of
//    files by name or wildcard pattern;
//  - one command line run through the command interpreter named by COMSPEC.
//
// Every operation that cannot do its work raises a numbered RuntimeError
// (run_time_error.h); none returns a failure code. Without a trap the frame
// then writes the fatal report to standard output,
//
//   CR LF <message> " in module " <8-character module> " at address "
//   SSSS:OOOO CR LF
//
// gives the key prompt when standard input and output are both the console,
// and ends the program. The address is the module's number and the source
// line of the call that failed, each as four hexadecimal digits. With a trap
// (SetErrorTrap) a numbered error abandons the work in progress and runs the
// handler instead; an error inside the handler, or while the end sequence
// closes files, gives the fatal report.
#ifndef FRAME_FRAME_H_
#define FRAME_FRAME_H_

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "frame/run_time_error.h"
#include "frame/text.h"
#include "platform/dos_services.h"

namespace frame {

class Frame;

// A module of a program: its 8-character name as the fatal report shows it,
// and the end of the path of its source file ("maldrek/parsdlim.cc"), by
// which an error's call site is given to the module.
struct ModuleSource {
  std::string_view name;
  std::string_view source_suffix;
};

struct ProgramDefinition {
  // The main module's name, filled up with blanks to 8 characters.
  std::string_view main_module;
  // Further modules linked into the program.
  std::vector<ModuleSource> modules;
  std::function<void(Frame&)> main_routine;
  // A program that uses no text files keeps the frame's critical-error and
  // processor-fault handlers in place while a shell command runs.
  bool uses_text_files = true;
  // What the program prints, and nothing else, when its whole command tail
  // is "/?" or "--help" (platform/usage.h); it then ends with 0. Lines end
  // with "\n". Empty: such a tail is a tail like any other.
  std::string_view usage;
  // When set (to platform::FailureWords), a line on standard error names
  // what failed and why before the trap or the fatal report of a run-time
  // error that a failed DOS call of the frame's raised:
  //   <module>: cannot <open|make|read|write|delete> <full name> (<cause>)
  //   <module>: cannot start the command interpreter COMSPEC=<value> (<cause>)
  std::string (*failure_words)(const platform::DosStatus&) = nullptr;
};

// Runs the program on the services and returns its exit status.
int RunProgram(platform::DosServices& dos, const ProgramDefinition& program);

enum class ChannelMode : std::uint8_t { kInput = 1, kOutput = 2 };

// What NormalizeFileName makes of a name.
struct FullName {
  std::string path;       // absolute, upper case, at most the platform's limit
  bool wildcard = false;  // the last component holds "*" or "?"
};

// Where the failing operation was called from; every operation takes it as
// its last, defaulted argument.
using Where = std::source_location;

class Frame {
 public:
  Frame(platform::DosServices& dos, const ProgramDefinition& program);
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  TextPool& texts() { return texts_; }
  // The machine the program runs on, for the program's own DOS calls.
  platform::DosServices& dos() { return dos_; }
  Text MakeText(std::string_view bytes, Where where = Where::current()) {
    return Text(texts_, bytes, where);
  }

  // --- Program ---------------------------------------------------------

  // The command tail: leading blanks skipped, up to the first CR or NUL.
  Text CommandTail(Where where = Where::current());
  // Records the low 8 bits as the exit status; does not end the program.
  void SetExitCode(int value);
  // Ends the program in order. Does not return.
  [[noreturn]] void EndProgram();
  // The text and a line end, to the screen or to redirected output.
  void ScreenWriteLine(const Text& text, Where where = Where::current());
  // Installs the program's error trap for the rest of the run. The handler
  // runs once the error has left the main routine's own scope, so whatever
  // it reads must be its own (captured by value or shared).
  void SetErrorTrap(std::function<void()> handler);

  // --- Text files --------------------------------------------------------

  // record_length: -1 for the default 512-byte buffer, or a buffer size.
  void OpenTextFile(const Text& name, int channel, int record_length,
                    ChannelMode mode, Where where = Where::current());
  // -1 when the next read on the input channel would find no data, else 0.
  // Channel 0 is standard input while it is redirected.
  std::int16_t AtEndOfFile(int channel, Where where = Where::current());
  Text ReadLine(int channel, Where where = Where::current());
  void WriteLine(int channel, const Text& text, Where where = Where::current());
  void CloseAllFiles(Where where = Where::current());
  // Makes an empty file of that name with DOS's create-new-file call and
  // closes it; returns false, having touched nothing, when the name exists.
  // Other failures raise what opening it for output would. REQUIRES: DOS 3.0
  // or later.
  bool CreateNewFile(const Text& name, Where where = Where::current());
  void DeleteFiles(const Text& pattern, Where where = Where::current());
  FullName NormalizeFileName(std::string_view name,
                             Where where = Where::current());

  // --- Shell commands ----------------------------------------------------

  void RunShellCommand(const Text& command, Where where = Where::current());

  // --- Names in commands -------------------------------------------------

  // Where a path handed to CommandName comes from: text a user gave, or a
  // directory and a name that a directory search listed in it.
  enum class NameOrigin { kGiven, kListed };
  // The one spelling of a file for a command line of the interpreter that
  // COMSPEC names, which that interpreter reads as this one file and
  // nothing else: for DOS's interpreter and the suite's, the path as it
  // stands, or, where it is no DOS word (a blank, a quote, "<", ">", "|",
  // ",", ";", "=", a control character), its DOS name (ShortFileName); for
  // cmd.exe, the path in double quotes, a listed name replaced by the
  // file's own (LongFileName), or the 8.3 short name where that holds what
  // cmd.exe reads inside quotes ("%", "!", '"', a character outside the
  // code page). Nothing when no spelling is safe; the caller then runs no
  // command with the file. Raises what a critical error gives.
  std::optional<Text> CommandName(const Text& path, NameOrigin origin,
                                  Where where = Where::current());
  // How the interpreter that COMSPEC names reads commands and copies.
  platform::DosServices::InterpreterKind Interpreter();
  // On a host whose users quote names (QuotedNames), a text that opens with
  // a double quote holds a path up to the next one: `path` receives it
  // without the quotes and `next` the 1-based position after the closing
  // quote (after the end when there is none), and the answer is true.
  // False, with nothing changed, for any other text and on DOS.
  bool TakeQuotedPath(const Text& text, Text& path, int& next,
                      Where where = Where::current());
  // The text and a line end to standard error.
  void ErrorWriteLine(const Text& text, Where where = Where::current());
  // Runs `work`. When a run-time error leaves it, runs `clean_up` and then
  // lets the error go on to the trap or the fatal report (an error raised by
  // `clean_up` goes on instead). Other ways out of `work` (the end, a fault)
  // pass without it. Whatever a failing operation must undo is undone here,
  // not by a destructor: on a build without exceptions the frames between the
  // failure and the runner are left without theirs.
  void RunWithCleanUp(const std::function<void()>& work,
                      const std::function<void()>& clean_up);

  // Raises the run-time error that DOS's critical error stands for, as the
  // frame's critical-error handler does for its own calls.
  [[noreturn]] void RaiseCriticalError(const platform::CriticalError& critical,
                                       Where where = Where::current()) {
    RaiseCritical(critical, where);
  }

  // --- For the program runner and its tests -------------------------------
  int Run();

 private:
  struct Channel {
    int number = 0;
    ChannelMode mode = ChannelMode::kInput;
    platform::DosHandle handle = 0;
    bool data_may_follow = true;
    bool truncate_pending = false;
    bool character_device = false;
    bool console_output = false;
    std::size_t buffer_size = 512;
    std::size_t fill = 0;
    std::size_t position = 0;
    std::vector<std::uint8_t> buffer;
    std::string full_name;
  };
  enum class ExitHook { kNotInstalled, kInstalled, kConsumed };

  // Start and end.
  // Whether IOCTL 4400h's answer names the console.
  static bool IsConsole(const platform::DosResult<std::uint16_t>& info);
  void InstallHandlers();
  void RestoreHandlers();
  void EndSequence();
  void FatalReport(int number, std::string_view message, bool location,
                   const Where& where);
  void WriteReportText(std::string_view text);
  void KeyPrompt();
  int ExitStatus() const;
  std::string Location(const Where& where) const;

  // Failures of DOS calls.
  // What a DOS call that failed was doing, kept for the run-time error that
  // the same call site raises next.
  struct HostFailure {
    std::string_view action;
    std::string subject;
    platform::DosStatus status;
    Where where;
  };
  void NoteFailure(std::string_view action, std::string_view subject,
                   const platform::DosStatus& status, const Where& where);
  // The line on standard error for the failure behind `left`, if any.
  void SayHostFailure(const Departure& left);
  [[noreturn]] void RaiseCritical(const platform::CriticalError& critical,
                                  const Where& where);
  bool SharingViolation();

  // Channels.
  Channel& OpenChannel(int channel, const Where& where);
  Channel* FindChannel(int channel);
  void ReleaseChannel(Channel& channel);
  std::optional<std::uint8_t> ReadByte(Channel& channel, const Where& where);
  std::optional<std::uint8_t> ReadByteFromDos(Channel& channel,
                                              const Where& where);
  void FlushChannel(Channel& channel, const Where& where);
  [[noreturn]] void RaiseTransferFailure(Channel& channel,
                                         const platform::DosStatus& status,
                                         const Where& where);
  void CloseChannel(Channel& channel, const Where& where);
  platform::DosHandle OpenForOutput(const std::string& full_name,
                                    const Where& where);
  [[noreturn]] void RaiseCreateFailure(const platform::DosStatus& status,
                                       const std::string& full_name,
                                       const Where& where);
  [[noreturn]] void RaiseOpenFailure(const platform::DosStatus& status,
                                     ChannelMode mode,
                                     const std::string& full_name,
                                     const Where& where);

  // Shell commands.
  // COMSPEC's value; nothing when the environment has no COMSPEC.
  std::optional<std::string> Comspec();
  std::string InterpreterPath();
  std::uint16_t LiveParagraphs() const;
  void SuspendForChild();
  void ResumeAfterChild();

  platform::DosServices& dos_;
  const ProgramDefinition& program_;
  TextPool texts_;

  std::uint8_t exit_code_ = 0;
  ExitHook exit_hook_ = ExitHook::kNotInstalled;
  int current_error_ = 0;
  std::function<void()> trap_;
  std::optional<HostFailure> host_failure_;
  bool handler_active_ = false;
  bool ending_ = false;
  bool key_prompt_due_ = false;
  bool stdin_console_ = false;
  bool stdout_console_ = false;
  bool stdin_redirected_ = false;
  bool saved_break_ = false;
  std::vector<std::pair<std::uint8_t, platform::InterruptVector>>
      saved_vectors_;
  bool handlers_installed_ = false;
  platform::CursorShape start_cursor_shape_;
  platform::CursorPosition screen_position_;
  bool cursor_set_ = false;
  std::uint16_t paragraphs_given_back_ = 0;

  std::list<Channel> channels_;
  std::string line_;  // ReadLine's line as it is collected
  platform::FindRecord delete_search_area_;
};

}  // namespace frame

#endif  // FRAME_FRAME_H_
