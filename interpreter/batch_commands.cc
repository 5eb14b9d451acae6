// The commands that steer a batch file: REM (a remark, not looked at),
// GOTO label (batch_runner.h), SHIFT (%1 becomes %0, and so on), CALL
// (runs a batch file and comes back, or runs a program) and PAUSE ("Press
// any key to continue . . ." and one byte from handle 0).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "interpreter/batch_runner.h"
#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/programs.h"
#include "interpreter/standard_io.h"

namespace interpreter {

int RunRemark(Session&, const Invocation&) { return kCommandSucceeded; }

int RunGoto(Session& session, const Invocation& call) {
  if (!call.words.empty()) GoToLabel(session, call.words.front());
  return kCommandSucceeded;
}

int RunShift(Session& session, const Invocation&) {
  if (session.batches.empty()) return kCommandSucceeded;
  std::vector<std::string>& arguments = session.batches.back().arguments;
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return kCommandSucceeded;
}

int RunCall(Session& session, const Invocation& call) {
  if (call.words.empty()) return kCommandSucceeded;
  // The called command's tail: what follows its word.
  std::string_view tail = call.tail;
  std::size_t start = tail.find_first_not_of(" \t");
  std::size_t word_end = tail.find_first_of(" \t", start);
  tail = word_end == std::string_view::npos ? std::string_view()
                                            : tail.substr(word_end);
  return RunExternal(session, call.words, tail, /*call=*/true);
}

int RunPause(Session& session, const Invocation&) {
  WriteText(session.dos, "Press any key to continue . . .");
  std::uint8_t byte = 0;
  session.dos.ReadFile(platform::kStandardInput, std::span(&byte, 1));
  WriteText(session.dos, "\r\n");
  return kCommandSucceeded;
}

}  // namespace interpreter
