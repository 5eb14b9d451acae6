// The commands about the machine and the interpreter itself: VER, VOL,
// CLS, BREAK and VERIFY (ON, OFF, or alone the state), CHCP, CTTY, DATE
// and TIME (shown and asked for, as DOS asks; /T shows only), EXIT and LH
// (LOADHIGH), which runs its program as any other command line: a host has
// no upper memory to load it into.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/line_runner.h"
#include "interpreter/listing_text.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DeviceName;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::EqualsIgnoringCase;
using platform::OpenAccess;
namespace dos_error = platform::dos_error;

// ON, OFF or nothing: the state of a switch of the machine.
int OnOffCommand(Session& session, const Invocation& call,
                 std::string_view name, bool (DosServices::*get)(),
                 void (DosServices::*set)(bool)) {
  DosServices& dos = session.dos;
  std::string_view word = TrimBack(TrimFront(call.text));
  if (word.empty()) {
    WriteLine(dos, std::string(name) + ((dos.*get)() ? " is on" : " is off"));
    return kCommandSucceeded;
  }
  if (EqualsIgnoringCase(word, "ON") || EqualsIgnoringCase(word, "OFF")) {
    (dos.*set)(EqualsIgnoringCase(word, "ON"));
    return kCommandSucceeded;
  }
  WriteLine(dos, "Must specify ON or OFF");
  return kCommandFailed;
}

bool HasSwitch(const Invocation& call, std::string_view upper) {
  for (const std::string& word : call.words) {
    if (EqualsIgnoringCase(word, upper)) return true;
  }
  return false;
}

// Asks "Enter new ...: " until the answer is empty (or the input ends) or
// `take` accepts it; `take` says why not itself.
template <class Take>
int AskUntilTaken(Session& session, std::string_view prompt, Take take) {
  while (true) {
    WriteText(session.dos, prompt);
    std::optional<std::string> answer = ReadInputLine(session.dos);
    if (!answer) WriteText(session.dos, "\r\n");
    std::string_view text = answer ? TrimBack(TrimFront(*answer)) : "";
    if (text.empty()) return kCommandSucceeded;
    switch (take(text)) {
      case 0:
        return kCommandSucceeded;
      case 1:
        continue;
      default:
        return kCommandFailed;
    }
  }
}

// DATE or TIME: the clock's value and how it is shown and set.
struct ClockSetting {
  const char* name;  // "date" or "time", as the messages name it
  std::string_view prompt;
  std::function<std::string()> shown;
  // DOS error 0Dh (invalid data) for a text that is no value.
  std::function<DosStatus(std::string_view)> store;
};

// /T shows the value; a value on the line sets it, and one that is none asks
// until an answer is taken; no value shows the current one and asks.
int ShowOrSetClock(Session& session, const Invocation& call,
                   const ClockSetting& clock) {
  DosServices& dos = session.dos;
  auto set = [&](std::string_view text) {
    DosStatus status = clock.store(text);
    if (status.ok()) return 0;
    if (status.error() == dos_error::kInvalidData) {
      WriteLine(dos, std::string("Invalid ") + clock.name);
      return 1;
    }
    // A host whose clock is the system's.
    WriteLine(dos, "Access denied");
    return 2;
  };
  if (HasSwitch(call, "/T")) {
    WriteLine(dos, clock.shown());
    return kCommandSucceeded;
  }
  if (!call.words.empty()) {
    switch (set(call.words[0])) {
      case 0:
        return kCommandSucceeded;
      case 1:
        return AskUntilTaken(session, clock.prompt, set);
      default:
        return kCommandFailed;
    }
  }
  WriteLine(dos, std::string("Current ") + clock.name + " is " + clock.shown());
  return AskUntilTaken(session, clock.prompt, set);
}

}  // namespace

int RunVer(Session& session, const Invocation&) {
  WriteText(session.dos, "\r\n" + VersionText(session.dos) + "\r\n\r\n");
  return kCommandSucceeded;
}

int RunVol(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  std::string drive_path;
  if (!call.words.empty()) {
    const std::string& word = call.words[0];
    if (word.size() != 2 || word[1] != ':') {
      WriteLine(dos, "Invalid drive specification");
      return kCommandFailed;
    }
    drive_path = word;
  }
  char letter = drive_path.empty() ? static_cast<char>('A' + dos.CurrentDrive())
                                   : AsciiUpper(drive_path.substr(0, 1))[0];
  DosResult<platform::VolumeInfo> volume = dos.GetVolumeInfo(drive_path);
  if (!volume.ok()) {
    WriteLine(dos, "Invalid drive specification");
    return kCommandFailed;
  }
  WriteText(dos, "\r\n");
  WriteLine(dos, VolumeLines(letter, volume.value));
  return kCommandSucceeded;
}

int RunCls(Session& session, const Invocation&) {
  // As ANSI.SYS has it: the screen cleared and the cursor home.
  WriteText(session.dos, "\x1B[2J\x1B[H");
  return kCommandSucceeded;
}

int RunBreak(Session& session, const Invocation& call) {
  return OnOffCommand(session, call, "BREAK", &DosServices::BreakChecking,
                      &DosServices::SetBreakChecking);
}

int RunVerify(Session& session, const Invocation& call) {
  return OnOffCommand(session, call, "VERIFY", &DosServices::Verify,
                      &DosServices::SetVerify);
}

// The code page can be shown; changing it needs DOS's NLSFUNC, which no
// host has.
int RunChcp(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  std::uint16_t active = dos.CodePage();
  if (call.words.empty()) {
    WriteLine(dos, "Active code page: " + std::to_string(active));
    return kCommandSucceeded;
  }
  const std::string& word = call.words[0];
  bool number = !word.empty() && word.size() <= 5 &&
                word.find_first_not_of("0123456789") == std::string::npos;
  if (!number || std::stoi(word) == 0) {
    WriteLine(dos, "Invalid code page");
    return kCommandFailed;
  }
  if (std::stoi(word) == active) return kCommandSucceeded;
  WriteLine(dos, "NLSFUNC not installed");
  return kCommandFailed;
}

// The device becomes standard input, output and error.
int RunCtty(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  if (call.words.empty()) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  if (!DeviceName(call.words[0])) {
    WriteLine(dos, "Invalid device");
    return kCommandFailed;
  }
  DosResult<DosHandle> device =
      dos.OpenFile(call.words[0], OpenAccess::kReadWrite);
  if (!device.ok()) {
    WriteLine(dos, "Invalid device");
    return kCommandFailed;
  }
  bool moved = true;
  for (DosHandle standard :
       {platform::kStandardInput, platform::kStandardOutput,
        platform::kStandardError}) {
    moved = dos.ForceDuplicateHandle(device.value, standard).ok() && moved;
  }
  dos.CloseFile(device.value);
  if (!moved) {
    WriteLine(dos, "Invalid device");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

int RunDate(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  return ShowOrSetClock(
      session, call,
      {.name = "date",
       .prompt = "Enter new date (mm-dd-yy): ",
       .shown = [&] { return DateText(dos.GetDate()); },
       .store = [&](std::string_view text) {
         std::optional<platform::SystemDate> date = ParseDate(text);
         return date ? dos.SetDate(*date)
                     : DosStatus::Error(dos_error::kInvalidData);
       }});
}

int RunTime(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  return ShowOrSetClock(
      session, call,
      {.name = "time",
       .prompt = "Enter new time: ",
       .shown = [&] { return MeridianTimeText(dos.GetTime()); },
       .store = [&](std::string_view text) {
         std::optional<platform::SystemTime> time = ParseTime(text);
         return time ? dos.SetTime(*time)
                     : DosStatus::Error(dos_error::kInvalidData);
       }});
}

int RunExit(Session& session, const Invocation&) {
  session.exiting = true;
  session.abandon = true;
  return kCommandSucceeded;
}

int RunLoadHigh(Session& session, const Invocation& call) {
  std::string_view rest = call.text;
  while (true) {
    std::string_view after = rest;
    std::string_view word = TakeWord(after);
    if (word.size() < 2 || word[0] != '/' ||
        !(word[1] == 'L' || word[1] == 'l' || word[1] == 'S' ||
          word[1] == 's')) {
      break;
    }
    rest = after;
  }
  return RunLineInSession(session, rest);
}

}  // namespace interpreter
