// One command line run through the command interpreter, with the machine
// handed over to the child and taken back afterwards.
#include <algorithm>
#include <optional>
#include <string>

#include "frame/frame.h"

namespace frame {

namespace {

namespace de = platform::dos_error;

// The name that is looked for and the interpreter to use without it.
constexpr std::string_view kComspec = "COMSPEC=\\COMMAND.COM";
constexpr std::size_t kComspecNameLength = 8;

// What the frame keeps while a child runs besides its texts and channel
// buffers: code, stack and fixed data.
constexpr std::uint16_t kResidentParagraphs = 0x0600;

bool IsTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

}  // namespace

std::optional<std::string> Frame::Comspec() {
  std::string_view name = kComspec.substr(0, kComspecNameLength);
  for (const std::string& entry : dos_.EnvironmentStrings()) {
    if (entry.empty()) break;
    if (std::string_view(entry).substr(0, kComspecNameLength) == name) {
      return entry.substr(kComspecNameLength);
    }
  }
  return std::nullopt;
}

std::string Frame::InterpreterPath() {
  return Comspec().value_or(std::string(kComspec.substr(kComspecNameLength)));
}

std::uint16_t Frame::LiveParagraphs() const {
  std::size_t bytes = texts_.used();
  for (const Channel& c : channels_) bytes += c.buffer_size + sizeof(Channel);
  return static_cast<std::uint16_t>(kResidentParagraphs + (bytes + 15) / 16);
}

void Frame::SuspendForChild() {
  std::uint16_t current = dos_.ProgramMemory();
  std::uint16_t live = LiveParagraphs();
  paragraphs_given_back_ = 0;
  if (current > live) {
    auto shrunk = dos_.ResizeProgramMemory(live);
    if (!shrunk.ok()) {
      RaiseFault(shrunk.status.error() == de::kArenaTrashed
                     ? Fault::kMemoryArenaError
                     : Fault::kFarHeapCorrupt);
    }
    // What DOS reports as the new size, which may be more than was asked
    // where the program cannot give its memory back.
    paragraphs_given_back_ = static_cast<std::uint16_t>(
        current - std::min<std::uint16_t>(current, shrunk.value));
  }
  dos_.SetBreakChecking(saved_break_);
  if (program_.uses_text_files) RestoreHandlers();
  std::uint8_t mode = dos_.VideoMode();
  if (IsTextMode(mode)) {
    dos_.SetCursorPosition(screen_position_);
    std::uint8_t line = mode == 7 ? 12 : 7;
    dos_.SetCursorShape({line, line});
    cursor_set_ = true;
  }
}

void Frame::ResumeAfterChild() {
  if (program_.uses_text_files) InstallHandlers();
  screen_position_ = dos_.GetCursorPosition();
  // Start line 20h: the BIOS shows no cursor.
  dos_.SetCursorShape({0x20, 0x00});
  saved_break_ = dos_.BreakChecking();
  dos_.SetBreakChecking(false);
  if (paragraphs_given_back_ == 0) return;
  std::uint16_t wanted =
      static_cast<std::uint16_t>(dos_.ProgramMemory() + paragraphs_given_back_);
  auto grown = dos_.ResizeProgramMemory(wanted);
  if (!grown.ok() && grown.status.error() == de::kNotEnoughMemory) {
    grown = dos_.ResizeProgramMemory(grown.value);
    if (!grown.ok() && grown.status.error() == de::kNotEnoughMemory) {
      RaiseRuntimeError(error::kOutOfMemory);
    }
  }
  if (!grown.ok()) {
    RaiseFault(grown.status.error() == de::kArenaTrashed
                   ? Fault::kMemoryArenaError
                   : Fault::kFarHeapCorrupt);
  }
}

void Frame::RunShellCommand(const Text& command, Where where) {
  std::string_view text = command.view();
  if (text.size() > dos_.MaxCommandLength()) {
    RaiseRuntimeError(error::kIllegalFunctionCall, where);
  }
  std::string tail_text = text.empty() ? std::string() : "/C " + std::string(text);
  std::string tail;
  tail.push_back(static_cast<char>(tail_text.size() & 0xFF));
  tail += tail_text;
  tail.push_back('\r');

  std::string interpreter = InterpreterPath();
  SuspendForChild();
  platform::DosStatus started = dos_.Execute(interpreter, tail);
  // The child's own end goes through the exit-code hook when it is in place,
  // and takes it away.
  if (started.ok() && exit_hook_ == ExitHook::kInstalled) {
    exit_hook_ = ExitHook::kConsumed;
  }
  ResumeAfterChild();
  if (started.ok()) return;
  std::optional<std::string> comspec = Comspec();
  NoteFailure("start",
              comspec ? "the command interpreter COMSPEC=" + *comspec
                      : "the command interpreter " + interpreter +
                            ", there being no COMSPEC",
              started, where);
  RaiseRuntimeError(started.error() == de::kNotEnoughMemory
                        ? error::kOutOfMemory
                        : error::kIllegalFunctionCall,
                    where);
}

}  // namespace frame
