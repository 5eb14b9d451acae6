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
// than the archive, hold the same bytes, and be committed to disk. Only then
// is the archive counted and deleted. Each refusal prints one line that
// names its cause where MALDREK can see it: the DOS error that kept the
// archive from being opened, a directory of the archive's name in the
// destination, a copy that left no file (the interpreter does not say why:
// access denied or a full disk), or one that arrived other than whole; a
// destination that is not a directory, or an argument holding "<", ">" or
// "|", ends the sweep with the number moved so far.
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
