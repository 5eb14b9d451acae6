// Start and end of a program, the exit code, the fatal report and the trap.
#include <new>
#include <optional>
#include <utility>

#include "frame/frame.h"
#include "platform/dos_names.h"
#include "platform/non_local_exit.h"
#include "platform/usage.h"

namespace frame {

namespace {

namespace dev = platform::device_info;

// Interrupts whose handlers the frame replaces while a program runs:
// divide error, overflow, DOS critical error.
constexpr std::uint8_t kTakenOverVectors[] = {0x00, 0x04, 0x24};

// The pause before the key wait, so that the report can be read before the
// keys typed ahead are thrown away.
void PauseBeforeKeyWait() {
  volatile int counter = 0;
  for (int outer = 0; outer < 200; ++outer) {
    for (int inner = 0; inner < 1000; ++inner) counter = counter + 1;
  }
}

void RaiseOutOfMemory() { RaiseRuntimeError(error::kOutOfMemory); }

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

int RunProgram(platform::DosServices& dos, const ProgramDefinition& program) {
  Frame frame(dos, program);
  return frame.Run();
}

Frame::Frame(platform::DosServices& dos, const ProgramDefinition& program)
    : dos_(dos), program_(program) {}

int Frame::Run() {
  platform::DosVersion version = dos_.Version();
  if (version.major < 2) return 0;
  if (version.major * 256 + version.minor < 2 * 256 + 10) {
    // Nothing has been changed yet, so nothing is closed or put back.
    WriteReportText("\r\n");
    WriteReportText(FaultMessage(Fault::kRequiresDos210));
    WriteReportText("\r\n");
    return 0;
  }
  // Before anything is changed, so that nothing needs putting back.
  if (!program_.usage.empty() && platform::AsksForUsage(dos_.CommandTailBytes())) {
    std::string_view module = program_.main_module;
    module = module.substr(0, module.find_last_not_of(' ') + 1);
    platform::WriteUsage(dos_, program_.usage, platform::AsciiLower(module));
    return 0;
  }
  InstallHandlers();
  stdout_console_ = IsConsole(dos_.DeviceInformation(platform::kStandardOutput));
  auto input = dos_.DeviceInformation(platform::kStandardInput);
  stdin_console_ = IsConsole(input);
  // A file, or a device that is not the console: channel 0 reads it.
  stdin_redirected_ = input.ok() && !stdin_console_;
  saved_break_ = dos_.BreakChecking();
  dos_.SetBreakChecking(false);
  start_cursor_shape_ = dos_.GetCursorShape();
  screen_position_ = dos_.GetCursorPosition();

  // The main routine, and the trap handler when an error takes it there.
  // Either ends through EndProgram (ProgramEnd) or by running off its end.
  std::function<void()> body = [this] { program_.main_routine(*this); };
  // The new handler turns memory that the machine cannot give into error 7.
  std::new_handler previous_new_handler = std::set_new_handler(RaiseOutOfMemory);
  int status = 0;
  for (;;) {
    std::optional<Departure> left = platform::Guard<Departure>(body);
    if (!left) {
      ending_ = true;
      current_error_ = 0;
      EndSequence();
      status = ExitStatus();
      break;
    }
    if (left->kind() == Departure::Kind::kEnd) {
      EndSequence();
      status = ExitStatus();
      break;
    }
    if (left->kind() == Departure::Kind::kFault) {
      Fault fault = static_cast<Fault>(left->code());
      current_error_ = 256 + left->code();
      FatalReport(current_error_, FaultMessage(fault), FaultHasLocation(fault),
                  left->where());
      status = ExitStatus();
      break;
    }
    current_error_ = left->code();
    SayHostFailure(*left);
    bool trappable = left->code() >= 1 && left->code() <= 255 && trap_ &&
                     !handler_active_ && !ending_;
    if (trappable) {
      handler_active_ = true;
      body = trap_;
      continue;
    }
    FatalReport(left->code(), ErrorMessage(left->code()), true, left->where());
    status = ExitStatus();
    break;
  }
  std::set_new_handler(previous_new_handler);
  return status;
}

void Frame::RunWithCleanUp(const std::function<void()>& work,
                           const std::function<void()>& clean_up) {
  std::optional<Departure> left = platform::Guard<Departure>(work);
  if (!left) return;
  if (left->kind() == Departure::Kind::kError) clean_up();
  Resume(*left);
}

bool Frame::IsConsole(const platform::DosResult<std::uint16_t>& info) {
  return info.ok() && (info.value & dev::kCharacterDevice) &&
         (info.value & (dev::kConsoleInput | dev::kConsoleOutput));
}

void Frame::InstallHandlers() {
  saved_vectors_.clear();
  for (std::uint8_t vector : kTakenOverVectors) {
    saved_vectors_.emplace_back(vector, dos_.GetInterruptVector(vector));
    dos_.SetInterruptVector(vector, platform::kProgramHandlerSegment | vector);
  }
  handlers_installed_ = true;
}

void Frame::RestoreHandlers() {
  if (!handlers_installed_) return;
  for (auto [vector, saved] : saved_vectors_) {
    dos_.SetInterruptVector(vector, saved);
  }
  handlers_installed_ = false;
}

Text Frame::CommandTail(Where where) {
  std::string raw = dos_.CommandTailBytes();
  std::size_t start = raw.find_first_not_of(' ');
  if (start == std::string::npos) start = raw.size();
  std::size_t stop = raw.find_first_of(std::string_view("\r\0", 2), start);
  if (stop == std::string::npos) stop = raw.size();
  std::string_view tail = std::string_view(raw).substr(start, stop - start);
  if (tail.size() > kMaxTextLength) tail = tail.substr(0, kMaxTextLength);
  return Text(texts_, tail, where);
}

void Frame::SetExitCode(int value) {
  exit_code_ = static_cast<std::uint8_t>(value & 0xFF);
  dos_.HookExitCode(exit_code_);
  if (exit_hook_ == ExitHook::kNotInstalled) exit_hook_ = ExitHook::kInstalled;
}

void Frame::EndProgram() {
  current_error_ = 0;
  ending_ = true;
  platform::Leave<Departure>(ProgramEnd());
}

void Frame::SetErrorTrap(std::function<void()> handler) {
  trap_ = std::move(handler);
}

void Frame::ScreenWriteLine(const Text& text, Where where) {
  std::string line(text.view());
  line += "\r\n";
  if (!stdout_console_) {
    auto written = dos_.WriteFile(
        platform::kStandardOutput,
        std::span(reinterpret_cast<const std::uint8_t*>(line.data()),
                  line.size()));
    if (written.status.critical()) RaiseCritical(*written.status.critical(), where);
    return;
  }
  for (char c : line) {
    platform::DosStatus status =
        dos_.DirectConsoleOutput(static_cast<std::uint8_t>(c));
    if (status.critical()) RaiseCritical(*status.critical(), where);
  }
}

// The exit-code hook hands the recorded byte to the first terminate call
// after SetExitCode: ours, unless a shell command's child ended first.
int Frame::ExitStatus() const {
  return exit_hook_ == ExitHook::kInstalled ? exit_code_ : 0;
}

void Frame::EndSequence() {
  ending_ = true;
  // A failure while files are closed gives the fatal report, after which the
  // closing goes on: the failing channel has been released by then.
  // Only a run-time error can come out of the closing; anything else stops
  // it, and the end goes on.
  for (;;) {
    std::optional<Departure> left =
        platform::Guard<Departure>([this] { CloseAllFiles(); });
    if (!left || left->kind() != Departure::Kind::kError) break;
    current_error_ = left->code();
    key_prompt_due_ = true;
    SayHostFailure(*left);
    WriteReportText("\r\n");
    WriteReportText(ErrorMessage(left->code()));
    WriteReportText(Location(left->where()));
    WriteReportText("\r\n");
  }
  if (current_error_ != 0 && key_prompt_due_ && stdin_console_ &&
      stdout_console_) {
    KeyPrompt();
  }
  dos_.SetBreakChecking(saved_break_);
  RestoreHandlers();
  if (cursor_set_) dos_.SetCursorShape(start_cursor_shape_);
}

void Frame::FatalReport(int number, std::string_view message, bool location,
                        const Where& where) {
  current_error_ = number;
  ending_ = true;
  key_prompt_due_ = location;
  WriteReportText("\r\n");
  WriteReportText(message);
  if (location) WriteReportText(Location(where));
  WriteReportText("\r\n");
  EndSequence();
}

// A report that cannot be written (its output device fails) is given up; the
// end sequence goes on.
void Frame::WriteReportText(std::string_view text) {
  for (char c : text) {
    platform::DosStatus status =
        dos_.DirectConsoleOutput(static_cast<std::uint8_t>(c));
    if (!status.ok()) return;
  }
}

void Frame::KeyPrompt() {
  WriteReportText("\r\nHit any key to return to system");
  PauseBeforeKeyWait();
  dos_.WaitForKey();
  WriteReportText("\r\n");
}

std::string Frame::Location(const Where& where) const {
  std::string_view module = program_.main_module;
  std::size_t module_number = 0;
  std::string_view file = where.file_name();
  for (std::size_t i = 0; i < program_.modules.size(); ++i) {
    if (EndsWith(file, program_.modules[i].source_suffix)) {
      module = program_.modules[i].name;
      module_number = i + 1;
      break;
    }
  }
  // Four upper-case hexadecimal digits each.
  auto hex = [](unsigned value) {
    std::string digits(4, '0');
    for (int i = 3; i >= 0; --i, value >>= 4) digits[i] = "0123456789ABCDEF"[value & 0xF];
    return digits;
  };
  std::string address =
      hex((0x1000 + 0x100 * static_cast<unsigned>(module_number)) & 0xFFFF) +
      ":" + hex(static_cast<unsigned>(where.line()) & 0xFFFF);
  std::string text = " in module ";
  text += module;
  text.append(8 - std::min<std::size_t>(8, module.size()), ' ');
  text += " at address ";
  text += address;
  return text;
}

void Frame::NoteFailure(std::string_view action, std::string_view subject,
                        const platform::DosStatus& status, const Where& where) {
  if (program_.failure_words == nullptr) return;
  host_failure_ = HostFailure{action, std::string(subject), status, where};
  // DOS refuses a file that another program holds as it refuses one it
  // may not have; its extended error tells them apart.
  if (status.error() == platform::dos_error::kAccessDenied &&
      SharingViolation()) {
    host_failure_->status = platform::DosStatus::Error(dos_.ExtendedError());
  }
}

// Only for the error raised where the failure was noted: a failure that a
// program got over leaves nothing for a later error to claim.
void Frame::SayHostFailure(const Departure& left) {
  if (!host_failure_) return;
  HostFailure failure = std::move(*host_failure_);
  host_failure_.reset();
  const Where& raised = left.where();
  if (failure.where.line() != raised.line() ||
      failure.where.column() != raised.column() ||
      std::string_view(failure.where.file_name()) != raised.file_name()) {
    return;
  }
  std::string_view module = program_.main_module;
  module = module.substr(0, module.find_last_not_of(' ') + 1);
  std::string line(module);
  line += ": cannot ";
  line += failure.action;
  line += " ";
  line += failure.subject;
  line += " (";
  line += program_.failure_words(failure.status);
  line += ")\r\n";
  // A line that cannot be written is given up, as the report is.
  dos_.WriteFile(platform::kStandardError,
                 std::span(reinterpret_cast<const std::uint8_t*>(line.data()),
                           line.size()));
}

bool Frame::SharingViolation() {
  if (dos_.Version().major < 3) return false;
  std::uint16_t extended = dos_.ExtendedError();
  return extended == platform::dos_error::kSharingViolation ||
         extended == platform::dos_error::kLockViolation;
}

void Frame::RaiseCritical(const platform::CriticalError& critical,
                          const Where& where) {
  namespace ce = platform::critical_error;
  // Let DOS settle before going on; a write-protected disk is reset first.
  bool sharing = SharingViolation();
  if (critical.code == ce::kWriteProtected) dos_.ResetDisks();
  dos_.CurrentDrive();
  int number;
  if (sharing || critical.code == ce::kWriteProtected) {
    number = error::kPermissionDenied;
  } else if (critical.code == ce::kUnknownUnit) {
    number = error::kDeviceUnavailable;
  } else if (critical.code == ce::kOutOfPaper) {
    number = error::kOutOfPaper;
  } else if (critical.code == ce::kWriteFault) {
    number = error::kDeviceFault;
  } else if (critical.disk) {
    number = critical.code == ce::kNotReady       ? error::kDiskNotReady
             : critical.code == ce::kUnknownMedia ? error::kDiskMediaError
                                                  : error::kDeviceIoError;
  } else {
    number = critical.code == ce::kNotReady ? error::kDeviceTimeout
                                            : error::kDeviceIoError;
  }
  RaiseRuntimeError(number, where);
}

}  // namespace frame
