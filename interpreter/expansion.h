// How a batch line's "%" references become text, and how the prompt is
// made from PROMPT.
#ifndef INTERPRETER_EXPANSION_H_
#define INTERPRETER_EXPANSION_H_

#include <string>
#include <string_view>

#include "interpreter/session.h"

namespace interpreter {

// "%%" gives "%", "%0" to "%9" the frame's arguments (empty past the
// last), "%NAME%" the variable (empty when undefined); a "%" with no closing
// one is dropped, as DOS drops it.
std::string ExpandBatchLine(const Session& session, const BatchFrame& frame,
                            std::string_view line);

// The command text with every "%V" (V the FOR variable, case-sensitive)
// replaced by the item.
std::string SubstituteForVariable(std::string_view text, char variable,
                                  std::string_view item);

// The prompt that PROMPT describes ("$P$G" when it is not set): $P the
// current drive and directory, $N the drive, $G ">", $L "<", $B "|",
// $Q "=", $$ "$", $_ a line end, $E the escape byte, $H a backspace, $T
// the time, $D the date, $V the version.
std::string PromptText(Session& session);

}  // namespace interpreter

#endif  // INTERPRETER_EXPANSION_H_
