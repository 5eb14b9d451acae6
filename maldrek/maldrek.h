// MALDREK: moves the *.ZIP files of a directory that are dated in a year
// before a given one to a destination, through the command interpreter's
// "copy" and "del", and reports the number moved as its exit code.
//
// Command tail: source directory, year and destination, one space apart,
// upper-cased as a whole. For each archive dated before the year:
//
//   copy SOURCE\NAME DEST >NUL
//   del SOURCE\NAME >NUL
//
// An archive is deleted only when a whole copy of it is safely in the
// destination: the destination must be an existing directory; an archive
// whose name stands in the destination already with other contents stays
// where it is; after the copy the destination's file must be another file
// than the archive, hold the same bytes, and be committed to disk. The
// archive is held with a lock from before the copy until its del has run,
// so that another run leaves it alone; one still open for writing, one that
// changed while it was copied (the copy this run placed goes again) and a
// read-only one stay where they are. Only an archive that left the source
// is counted.
//
// Each name is spelled for the interpreter at hand (Frame::CommandName).
// Where that interpreter's COPY replaces its target and leaves partial
// files (DOS's and cmd.exe), the copy goes to a scratch file of MALDREK's
// own in the destination (MALDREK.$$$, MALDREK1.$$$, ...), held by a lock,
// and is renamed to the archive's name, never replacing, once it is whole;
// a run removes the scratch files that no run holds.
//
// Each refusal prints one line that names its cause where MALDREK can see
// it; a destination that is not a directory, or an argument holding "<",
// ">", "|", a tab, ",", ";" or "=" or one that cannot be named safely, ends
// the sweep with the number moved so far.
//
// Every run-time error ends through the trap: the line "Got an error while
// running MALDREK, Check your command line!" and the number moved so far.
#ifndef MALDREK_MALDREK_H_
#define MALDREK_MALDREK_H_

#include "frame/frame.h"

namespace maldrek {

void MaldrekMain(frame::Frame& frame);

const frame::ProgramDefinition& MaldrekProgram();

}  // namespace maldrek

#endif  // MALDREK_MALDREK_H_
