// BRANTOLE: tells a batch file whether a ZIP archive holds a member whose
// name contains a text.
//
// Command tail: the archive, one space, the wanted text (everything after
// the first space). The archive is listed with "PKUNZIP -V archive >
// BRANTOLE.$$$" through the command interpreter; characters 62 to 73 of every
// line of that listing are searched for the wanted text, exact bytes, upper
// case. The scratch file is deleted and the exit code is 1 when the text was
// seen, 0 when not. Every failure ends with exit code 0: a single argument
// gives error 5 from the split, before anything runs; an archive text with
// "<", ">" or "|" is refused with one line before anything runs. The
// lister's own line for an archive it cannot list goes to standard error,
// which the redirection leaves on the screen.
#ifndef BRANTOLE_BRANTOLE_H_
#define BRANTOLE_BRANTOLE_H_

#include "frame/frame.h"

namespace brantole {

void BrantoleMain(frame::Frame& frame);

const frame::ProgramDefinition& BrantoleProgram();

}  // namespace brantole

#endif  // BRANTOLE_BRANTOLE_H_
