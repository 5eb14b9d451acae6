// DEL pattern [/P] (also ERASE): deletes the files matching the pattern (a
// directory means its *.*). A pattern matching every name asks
// "Are you sure (Y/N)?" first; /P asks for each file. Read-only files are
// refused with "Access denied" and the others still deleted.
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/command_line.h"
#include "interpreter/commands.h"
#include "interpreter/file_search.h"
#include "interpreter/interpreter.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;

std::string_view NotFoundMessage(const DosStatus& status) {
  return status.error() == dos_error::kPathNotFound ? "Path not found"
                                                    : "File not found";
}

}  // namespace

int RunDelete(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  session.files_touched = true;
  Arguments arguments = SplitArguments(call.words, kDeleteSwitches);
  if (arguments.operands.empty()) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  if (arguments.operands.size() > 1) {
    WriteLine(dos, "Too many parameters");
    return kCommandFailed;
  }
  const bool ask_each = arguments.Has("/P");
  std::string pattern = arguments.operands[0];
  if (!HasWildcard(pattern)) {
    DosResult<std::uint8_t> attributes = dos.GetFileAttributes(pattern);
    if (attributes.ok() && (attributes.value & attribute::kDirectory)) {
      pattern = JoinDosPath(pattern, "*.*");
    }
  }

  std::vector<std::string> paths;
  if (HasWildcard(pattern)) {
    if (!ask_each && MatchesEveryName(pattern) &&
        !AskYesNo(dos, "Are you sure (Y/N)?")) {
      return kCommandSucceeded;
    }
    FoundNames found = FindNames(dos, pattern);
    if (found.names.empty()) {
      WriteLine(dos, NotFoundMessage(found.first));
      return kCommandFailed;
    }
    std::string directory = DirectoryPart(pattern);
    for (const std::string& name : found.names) {
      paths.push_back(directory + name);
    }
  } else {
    paths.push_back(pattern);
  }

  bool failed = false;
  for (const std::string& path : paths) {
    if (ask_each && !AskYesNo(dos, path + ",    Delete (Y/N)?")) continue;
    DosStatus deleted = dos.DeleteFile(path);
    if (deleted.ok()) continue;
    failed = true;
    if (deleted.error() == dos_error::kFileNotFound ||
        deleted.error() == dos_error::kPathNotFound) {
      WriteLine(dos, NotFoundMessage(deleted));
    } else {
      WriteLine(dos, "Access denied");
    }
  }
  return failed ? kCommandFailed : kCommandSucceeded;
}

}  // namespace interpreter
