// The interpreter's own use of its standard handles: messages to handle 1,
// answers and command lines from handle 0.
#ifndef INTERPRETER_STANDARD_IO_H_
#define INTERPRETER_STANDARD_IO_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"

namespace interpreter {

// Text to handle 1 as it stands; a failing write is ignored, as DOS's
// messages are.
void WriteText(platform::DosServices& dos, std::string_view text);
// Text and CR LF.
void WriteLine(platform::DosServices& dos, std::string_view text);

// One line from handle 0, ended by LF, without its line end; CR bytes are
// dropped, so CR LF and LF lines read alike. Nothing when the input has
// ended (its end, a read failure, or the byte 1Ah) before any byte of a
// line. Reads one byte at a time, so that a command run from the line finds
// the rest of the input still unread, also on a pipe.
std::optional<std::string> ReadInputLine(platform::DosServices& dos);

// Every byte of the open handle up to its end or a 1Ah; nothing when a
// read fails.
std::optional<std::string> ReadText(platform::DosServices& dos,
                                    platform::DosHandle handle);

// The lines of a text as DOS's filters take them: each ended by LF (a CR
// before it dropped), CR LF or a lone CR, the last also by the end.
std::vector<std::string_view> TextLines(std::string_view text);

// Writes the prompt, reads one line of the answer and ends the prompt's
// line; true only when the answer's first non-blank character is Y or y.
bool AskYesNo(platform::DosServices& dos, std::string_view prompt);

}  // namespace interpreter

#endif  // INTERPRETER_STANDARD_IO_H_
