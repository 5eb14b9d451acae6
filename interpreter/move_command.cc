// MOVE [/Y | /-Y] name[,name...] target: moves each file the names or
// patterns find into the target directory (or, for one file, to the target
// name), or renames a directory. Each is said as "c:\from => c:\to [ok]".
// A file is never replaced unless /Y (or a batch file without /-Y) says
// so, and then only the file that stood there; it is renamed where it can
// be, else copied as COPY copies, and its source deleted only once the copy
// is whole under the target's name, so that a fault leaves it in one of
// the two places at least. Returns 0, or 1 when one could not be moved.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/commands.h"
#include "interpreter/file_copy.h"
#include "interpreter/file_search.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::LastComponent;
namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsDirectory(DosServices& dos, const std::string& path) {
  DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
  return attributes.ok() && (attributes.value & attribute::kDirectory);
}

// Moves one file; the text that goes in brackets after it.
std::string MoveFile(DosServices& dos, const std::string& from,
                     const std::string& to, bool overwrite) {
  DosResult<std::uint8_t> existing = dos.GetFileAttributes(to);
  if (!existing.ok()) {
    DosStatus renamed = dos.RenameFile(from, to);
    if (renamed.ok()) return "ok";
    if (renamed.error() != dos_error::kNotSameDevice) {
      return renamed.error() == dos_error::kAccessDenied
                 ? "Permission denied"
                 : "Unable to open source";
    }
  } else if (!overwrite) {
    return "File exists";
  }
  // Another drive, or a file to replace: the copy first, whole, then the
  // source goes.
  if (!CopyOneFile(dos, from, to, overwrite))
    return "Unable to write destination";
  if (!dos.DeleteFile(from).ok()) return "Unable to delete source";
  return "ok";
}

}  // namespace

int RunMove(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  session.files_touched = true;
  bool yes = false, no = false;
  std::vector<std::string> operands;
  for (const std::string& word : call.words) {
    std::string upper = AsciiUpper(word);
    if (upper == "/Y") {
      yes = true;
    } else if (upper == "/-Y") {
      no = true;
    } else if (!word.empty() && word[0] == '/') {
      WriteLine(dos, "Invalid switch - " + upper);
      return 1;
    } else {
      // "a,b" and "a, b" are two names.
      std::size_t at = 0;
      while (at <= word.size()) {
        std::size_t comma = word.find(',', at);
        std::string part = word.substr(
            at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!part.empty()) operands.push_back(part);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
  }
  if (operands.size() < 2) {
    WriteLine(dos, "Required parameter missing");
    return 1;
  }
  const bool overwrite = !no && (yes || !session.batches.empty());
  std::string target = operands.back();
  operands.pop_back();

  std::vector<std::string> sources;
  for (const std::string& name : operands) {
    if (HasWildcard(name)) {
      std::string directory = DirectoryPart(name);
      std::vector<std::string> found = FindNames(dos, name).names;
      if (found.empty()) {
        WriteLine(dos, "File not found - " + AsciiUpper(name));
        return 1;
      }
      for (const std::string& file : found) sources.push_back(directory + file);
    } else {
      if (!dos.GetFileAttributes(name).ok()) {
        WriteLine(dos, "File not found - " + AsciiUpper(name));
        return 1;
      }
      sources.push_back(name);
    }
  }
  const bool into_directory = IsDirectory(dos, target) ||
                              target.back() == '\\' || target.back() == '/' ||
                              IsDriveOnly(target);
  if (sources.size() > 1 && !into_directory) {
    WriteLine(dos, "Cannot move multiple files to a single file");
    return 1;
  }
  bool failed = false;
  for (const std::string& from : sources) {
    std::string to =
        into_directory ? TargetInDirectory(dos, from, target) : target;
    std::string result;
    if (IsDirectory(dos, from)) {
      // A directory is renamed, never merged into another or copied.
      result =
          into_directory || dos.GetFileAttributes(to).ok()
              ? "Unable to create destination"
              : (dos.RenameFile(from, to).ok() ? "ok" : "Permission denied");
    } else {
      result = MoveFile(dos, from, to, overwrite);
    }
    WriteLine(dos, Lower(FullPath(dos, from)) + " => " +
                       Lower(FullPath(dos, to)) + " [" + result + "]");
    failed = failed || result != "ok";
  }
  return failed ? 1 : 0;
}

}  // namespace interpreter
