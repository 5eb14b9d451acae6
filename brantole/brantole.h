// BRANTOLE: tells a batch file whether a ZIP archive holds a member whose
// name contains a text.
//
// Command tail: the archive, one space, the wanted text (everything after
// the first space). The archive is listed with "PKUNZIP -V archive >
// BRANTOLE.$$$" through the command interpreter; every line of that listing
// is searched from its character 62 to its end (the name column, which holds
// a long name whole) for the wanted text, exact bytes, upper case. The
// scratch file is deleted and the exit code is 1 when the text was seen, 0
// when not. Every failure ends with exit code 0: a single argument gives
// error 5 from the split, before anything runs; an archive text with "<", ">"
// or "|" is refused with one line before anything runs.
//
// The scratch file is this run's own: before the command runs it is made
// with DOS's create-new-file call under BRANTOLE.$$$ when that name is free,
// else under the first free of BRANTOL1.$$$, BRANTOL2.$$$, ... BRANT999.$$$
// (error 67 when none is), so runs side by side in one directory never share
// one, and a file of the user's by any of these names is never opened,
// truncated or deleted. Under DOS before 3.0, which has no such call,
// BRANTOLE.$$$ is left to the interpreter's redirection to make. When the
// interpreter cannot be started, the scratch file is deleted before the
// error ends the program.
// The lister's own line for an archive it cannot list goes to standard
// error, which the redirection leaves on the screen.
#ifndef BRANTOLE_BRANTOLE_H_
#define BRANTOLE_BRANTOLE_H_

#include "frame/frame.h"

namespace brantole {

void BrantoleMain(frame::Frame& frame);

const frame::ProgramDefinition& BrantoleProgram();

}  // namespace brantole

#endif  // BRANTOLE_BRANTOLE_H_
