// Pieces of DOS and host paths as the interpreter's commands take them apart.
#ifndef INTERPRETER_PATH_PARTS_H_
#define INTERPRETER_PATH_PARTS_H_

#include <string>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_services.h"

namespace interpreter {

// Everything before the last component, its separator or drive colon
// included: "C:\OLD\" for "C:\OLD\A.ZIP", "D:" for "D:A.ZIP", "" for "A.ZIP".
std::string DirectoryPart(std::string_view path);

// Whether the path is a drive and nothing else ("D:").
bool IsDriveOnly(std::string_view path);

// HasWildcard (the last component holds "*" or "?") and JoinDosPath (the
// name inside a directory) are the platform's, for every room.
using platform::HasWildcard;
using platform::JoinDosPath;

// The path from the root of its drive ("C:\WORK\X.BAT" for "X.BAT" in
// C:\WORK), so that a later CD does not change what it names. A host path
// (starting with "/") and a path whose drive has no current directory stay
// as they are.
std::string FullPath(platform::DosServices& dos, std::string path);

}  // namespace interpreter

#endif  // INTERPRETER_PATH_PARTS_H_
