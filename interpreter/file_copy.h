// One file copied as COPY copies it (copy_command.cc), for the commands
// that copy and move files: XCOPY and MOVE.
#ifndef INTERPRETER_FILE_COPY_H_
#define INTERPRETER_FILE_COPY_H_

#include <string>

#include "platform/dos_services.h"

namespace interpreter {

// Copies the file at `source_path` to `target_path`: written into a file
// that no name shows, committed, and only then given the target's name,
// which it never takes from a file that appeared meanwhile; an existing
// target is replaced only with `overwrite`, and then only the file that
// stood there when the copy began, never a read-only one. The copy keeps
// the source's date and what the host keeps of a file. False, with the
// message said ("File exists", "Access denied", ...), when it fails; the
// target then holds what it held.
bool CopyOneFile(platform::DosServices& dos, const std::string& source_path,
                 const std::string& target_path, bool overwrite);

// The path in `directory` under which a copy keeps the source's own name,
// its long name on a host.
std::string TargetInDirectory(platform::DosServices& dos,
                              const std::string& source_path,
                              const std::string& directory);

}  // namespace interpreter

#endif  // INTERPRETER_FILE_COPY_H_
