// SORVELIN: writes SORVELIN.BAT, which sets TESTFILE to the bare file name of
// the path given as the command tail.
//
// The batch file has two lines, each ended by CR LF: "@ECHO OFF" and
// "SET TESTFILE=" followed by the file name in upper case. A "%" in the name
// is written as "%%", which the batch file reads back as one "%". A name
// that holds "<", ">", "|", "&", "^", "!" or a control character other than a
// tab would make that line do something else under some command interpreter
// (a second command after "&", a caret that escapes or continues the line, a
// "!" that delayed expansion eats): it is refused, the batch file is written
// with nothing after the "=", one line says why, and the exit code is 1.
// Otherwise the exit code is 0.
//
// The path's parts are separated by the characters the platform names ("\"
// and ":" on DOS, "/" as well on the POSIX host), and the name is kept up to
// the platform's longest name (12 characters on DOS, 255 on Linux).
#ifndef SORVELIN_SORVELIN_H_
#define SORVELIN_SORVELIN_H_

#include <cstdint>
#include <string_view>

#include "frame/frame.h"

namespace sorvelin {

// The separators of DOS paths.
inline constexpr std::string_view kDosSeparators = "\\:";

// Splits a path at its last separator into drive letter, directory and file
// name, each written from the first character of its buffer (1, 64 and 12
// characters on DOS), with its length reported; a buffer whose length is 0
// is left as it was. Parts longer than their buffers are cut to the buffer.
// `separators` must hold ":"; every other character in it separates
// directories as "\" does. With DOS's, "/" belongs to the name. Raises
// nothing.
void SplitPath(const frame::Text& path, frame::Text& drive,
               std::int16_t& drive_length, frame::Text& directory,
               std::int16_t& directory_length, frame::Text& name,
               std::int16_t& name_length,
               std::string_view separators = kDosSeparators);

void SorvelinMain(frame::Frame& frame);

const frame::ProgramDefinition& SorvelinProgram();

}  // namespace sorvelin

#endif  // SORVELIN_SORVELIN_H_
