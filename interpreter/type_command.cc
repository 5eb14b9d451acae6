// TYPE file: writes the file's bytes to handle 1, up to a 1Ah byte, and no
// more than the file held when TYPE began.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "interpreter/commands.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::OpenAccess;
using platform::SeekOrigin;

int RunType(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  if (call.words.empty()) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  DosResult<DosHandle> file = dos.OpenFile(call.words[0], OpenAccess::kRead);
  if (!file.ok()) {
    WriteLine(dos, "File not found - " + platform::AsciiUpper(call.words[0]));
    return kCommandFailed;
  }
  // A file that is also the standard output would otherwise grow without
  // end.
  DosResult<std::uint64_t> size = dos.SeekFile(file.value, SeekOrigin::kEnd, 0);
  if (!size.ok() || !dos.SeekFile(file.value, SeekOrigin::kStart, 0).ok()) {
    dos.CloseFile(file.value);
    return kCommandFailed;
  }
  std::uint64_t left = size.value;
  std::vector<std::uint8_t> buffer(16384);
  int code = kCommandSucceeded;
  while (left > 0) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    DosResult<std::size_t> read =
        dos.ReadFile(file.value, std::span(buffer.data(), want));
    if (!read.ok()) {
      code = kCommandFailed;
      break;
    }
    if (read.value == 0) break;
    left -= std::min<std::uint64_t>(read.value, left);
    std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                           std::min(read.value, want));
    std::size_t end = bytes.find('\x1A');
    WriteText(dos, bytes.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  dos.CloseFile(file.value);
  return code;
}

}  // namespace interpreter
