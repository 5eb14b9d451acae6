// CD (CHDIR): alone or with a drive, shows that drive's current directory;
// with a path, makes it the current directory ("CD.." and "CD\" too). MD
// (MKDIR) makes a directory, RD (RMDIR) removes an empty one.
#include <cstdint>
#include <string>

#include "interpreter/commands.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

using platform::AsciiUpper;
using platform::DosResult;
using platform::DosServices;

int RunChangeDirectory(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  std::span<const std::string> words = call.words;
  if (words.empty() || IsDriveOnly(words[0])) {
    std::uint8_t drive = dos.CurrentDrive();
    if (!words.empty()) {
      drive = static_cast<std::uint8_t>(AsciiUpper(words[0])[0] - 'A');
    }
    DosResult<std::string> here = dos.CurrentDirectory(drive);
    if (!here.ok()) {
      WriteLine(dos, "Invalid drive specification");
      return kCommandFailed;
    }
    WriteLine(dos, std::string(1, static_cast<char>('A' + drive)) + ":\\" +
                       here.value);
    return kCommandSucceeded;
  }
  if (!dos.ChangeDirectory(words[0]).ok()) {
    WriteLine(dos, "Invalid directory");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

int RunMakeDirectory(Session& session, const Invocation& call) {
  if (call.words.empty()) {
    WriteLine(session.dos, "Required parameter missing");
    return kCommandFailed;
  }
  session.files_touched = true;
  if (!session.dos.MakeDirectory(call.words[0]).ok()) {
    WriteLine(session.dos, "Unable to create directory");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

int RunRemoveDirectory(Session& session, const Invocation& call) {
  if (call.words.empty()) {
    WriteLine(session.dos, "Required parameter missing");
    return kCommandFailed;
  }
  session.files_touched = true;
  if (!session.dos.RemoveDirectory(call.words[0]).ok()) {
    WriteLine(session.dos,
              "Invalid path, not directory,\r\nor directory not empty");
    return kCommandFailed;
  }
  return kCommandSucceeded;
}

}  // namespace interpreter
