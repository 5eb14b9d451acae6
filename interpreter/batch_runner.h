// Batch files: starting one, reading its lines as it runs, GOTO, and the
// line-by-line loop with ECHO, "@", labels and Ctrl-C.
//
// A batch file is read by position: its lines are taken from the bytes
// last read, and the file is opened and read again from the position after
// any command that may have changed a file, so that a batch file that a
// program rewrote (SORVELIN.BAT) is seen as it is now. Lines end at LF, at
// CR LF or at a lone CR; the byte 1Ah ends the file. A line is read whole up
// to the platform's longest command line and "/C " (127 characters on DOS,
// 131,071 on Linux); a longer one is cut there, and the cut is said.
#ifndef INTERPRETER_BATCH_RUNNER_H_
#define INTERPRETER_BATCH_RUNNER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/session.h"

namespace interpreter {

// How many batch files may be in progress at once, CALLs included; one
// more ends every batch file with a message.
inline constexpr std::size_t kMaxBatchDepth = 64;

// Starts the batch file at `path` with %0 and the arguments. With `call`
// it runs to its end before this returns and the caller goes on, sharing
// the environment; without, it takes the place of the batch file running
// (which is not returned to) and runs when the current line is done.
void StartBatch(Session& session, std::string path,
                std::vector<std::string> arguments, bool call);

// Runs lines of the innermost batch file until fewer than `depth` + 1
// batch files are left.
void RunBatches(Session& session, std::size_t depth);

// Moves the innermost batch file to the line after ":label" (the first 8
// characters compared without regard to case); "Label not found" ends it.
void GoToLabel(Session& session, std::string_view label);

}  // namespace interpreter

#endif  // INTERPRETER_BATCH_RUNNER_H_
