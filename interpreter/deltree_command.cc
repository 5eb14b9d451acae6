// DELTREE [/Y] name...: deletes each file and each directory with all it
// holds that the names or patterns find, hidden, system and read-only files
// too, after asking for each (Delete directory "X" and all its
// subdirectories? [yn]), which /Y leaves out; says "Deleting X..." for
// each. Returns 0, or 1 when something could not be deleted.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/file_search.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosServices;
namespace attribute = platform::attribute;

constexpr std::uint8_t kEveryEntry =
    attribute::kHidden | attribute::kSystem | attribute::kDirectory;

// Deletes a file, read-only, hidden or system as it may be. A name that a
// host's link gives goes with the link alone: the file it leads to is
// neither changed nor deleted.
bool DeleteAnyFile(DosServices& dos, const std::string& path) {
  if (dos.DeleteFile(path).ok()) return true;
  return dos.SetFileAttributes(path, 0).ok() && dos.DeleteFile(path).ok();
}

// Deletes what the directory holds, then the directory; false when
// something stayed. A host's link to a directory is deleted as a file is,
// before anything is looked for through it, so that nothing outside the
// tree goes.
bool DeleteDirectory(DosServices& dos, const std::string& path) {
  if (dos.DeleteFile(path).ok()) return true;
  bool whole = true;
  for (const FoundEntry& entry :
       FindEntries(dos, JoinDosPath(path, "*.*"), kEveryEntry)) {
    if (entry.name == "." || entry.name == "..") continue;
    std::string inside = JoinDosPath(path, entry.name);
    if (entry.attributes & attribute::kDirectory) {
      whole = DeleteDirectory(dos, inside) && whole;
    } else {
      whole = DeleteAnyFile(dos, inside) && whole;
    }
  }
  return dos.RemoveDirectory(path).ok() && whole;
}

// Asks the question and reads the answer's first letter: y or n.
bool Confirm(DosServices& dos, const std::string& question) {
  while (true) {
    WriteText(dos, question + " [yn] ");
    std::optional<std::string> answer = ReadInputLine(dos);
    WriteText(dos, "\r\n");
    if (!answer) return false;
    std::string_view text = TrimFront(*answer);
    if (text.empty()) continue;
    char c = text[0];
    if (c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N') return false;
  }
}

}  // namespace

int RunDeltree(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  bool ask = true;
  std::vector<std::string> names;
  for (const std::string& word : call.words) {
    if (AsciiUpper(word) == "/Y") {
      ask = false;
    } else if (!word.empty() && word[0] == '/') {
      WriteLine(dos, "Invalid switch - " + AsciiUpper(word));
      return 1;
    } else {
      names.push_back(word);
    }
  }
  if (names.empty()) {
    WriteLine(dos, "Required parameter missing");
    return 1;
  }
  bool failed = false;
  for (const std::string& name : names) {
    std::string directory = DirectoryPart(name);
    std::vector<FoundEntry> found;
    if (HasWildcard(name)) {
      found = FindEntries(dos, name, kEveryEntry);
    } else {
      platform::DosResult<std::uint8_t> attributes =
          dos.GetFileAttributes(name);
      if (attributes.ok()) {
        found.push_back(
            FoundEntry{name.substr(directory.size()), attributes.value});
      }
    }
    for (const FoundEntry& entry : found) {
      if (entry.name == "." || entry.name == "..") continue;
      std::string path = directory + entry.name;
      bool is_directory = (entry.attributes & attribute::kDirectory) != 0;
      if (ask &&
          !Confirm(dos, is_directory ? "Delete directory \"" + path +
                                           "\" and all its subdirectories?"
                                     : "Delete file \"" + path + "\"?")) {
        continue;
      }
      WriteLine(dos, "Deleting " + path + "...");
      session.files_touched = true;
      bool done = false;
      done =
          is_directory ? DeleteDirectory(dos, path) : DeleteAnyFile(dos, path);
      if (!done) {
        WriteLine(dos, "Access denied - " + AsciiUpper(path));
        failed = true;
      }
    }
  }
  return failed ? 1 : 0;
}

}  // namespace interpreter
