// ReadLine over arbitrary file contents on the simulated machine. The first
// byte picks the channel's buffer size, so that line ends fall across
// buffer refills; the rest is the file.
//
// Properties: no line holds a NUL; a CR stands in a line only directly after
// one or more LFs; nothing after the first 1Ah is delivered; and the lines,
// each followed by the end that reading removed (CR LF, a lone CR, or the
// end of the data) and with the dropped NULs put back, are the data up to
// the first 1Ah.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "frame/run_time_error.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;

const frame::ProgramDefinition& Program() {
  static const frame::ProgramDefinition kProgram{
      .main_module = "FUZZLINE", .main_routine = [](frame::Frame&) {}};
  return kProgram;
}

// Matches the lines against the data, as the reading rules removed their
// ends and NULs.
void CheckLinesRebuildData(std::string_view data,
                           const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    for (std::size_t k = 0; k < line.size(); ++k) {
      while (at < data.size() && data[at] == '\0') ++at;
      Require(at < data.size() && data[at] == line[k],
              "a line's bytes are the data's, in order");
      ++at;
    }
    while (at < data.size() && data[at] == '\0') ++at;
    if (at == data.size()) {
      Require(i + 1 == lines.size(), "only the last line ends at the end");
      break;
    }
    Require(data[at] == '\r', "a line ends at a CR or the end of the data");
    ++at;
    if (at < data.size() && data[at] == '\n') ++at;
  }
  Require(at == data.size(), "every byte before the 1Ah was delivered");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  if (size == 0) return 0;
  int record_length = bytes[0] < 128 ? -1 : (bytes[0] - 127);
  std::string_view file(reinterpret_cast<const char*>(bytes) + 1, size - 1);

  platform::simulated::SimulatedMachine machine;
  machine.PutFile("C:\\IN.TXT", file);
  auto process = machine.StartProcess({});
  frame::Frame f(*process, Program());

  std::vector<std::string> lines;
  try {
    f.OpenTextFile(f.MakeText("IN.TXT"), 1, record_length,
                   frame::ChannelMode::kInput);
    while (!f.AtEndOfFile(1)) {
      lines.push_back(f.ReadLine(1).str());
      Require(lines.size() <= file.size() + 1, "reading ends");
    }
    Require(f.AtEndOfFile(1) == -1, "the end stays the end");
    bool past_end = false;
    try {
      f.ReadLine(1);
    } catch (const frame::RuntimeError& e) {
      past_end = e.number() == frame::error::kInputPastEndOfFile;
    }
    Require(past_end, "ReadLine after the end raises error 62");
    f.CloseAllFiles();
  } catch (const frame::RuntimeError& e) {
    // Only a line too long for the text storage may fail.
    Require(file.size() > 16 * 1024 &&
                (e.number() == frame::error::kOutOfStringSpace ||
                 e.number() == frame::error::kIllegalFunctionCall),
            "reading a short file raises nothing");
    return 0;
  }

  for (const std::string& line : lines) {
    Require(line.find('\0') == std::string::npos, "no NUL in a line");
    Require(line.find('\x1a') == std::string::npos, "no 1Ah in a line");
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '\r') {
        Require(k > 0 && line[k - 1] == '\n',
                "a CR in a line stands directly after an LF");
      }
    }
  }
  std::string_view data = file.substr(0, file.find('\x1a'));
  CheckLinesRebuildData(data, lines);
  return 0;
}
