// ATTRIB [+R|-R] [+A|-A] [+S|-S] [+H|-H] [name] [/S]: with no + or -,
// shows the attributes of every file the name or pattern finds (*.* when
// there is none), hidden and system files too: A, S, H and R in their
// columns, then the file's full name; otherwise sets and clears them. A
// hidden or system file keeps its attributes unless the change names H or
// S itself ("Not resetting hidden file ..."). /S takes in every directory
// below. Returns 0, or 1 when a file was not found or could not be changed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

constexpr std::uint8_t kFileMask = attribute::kHidden | attribute::kSystem;
constexpr std::uint8_t kEveryEntry = kFileMask | attribute::kDirectory;

struct Change {
  std::uint8_t set = 0;
  std::uint8_t clear = 0;
  bool any() const { return (set | clear) != 0; }
};

std::optional<std::uint8_t> BitOf(char letter) {
  switch (letter) {
    case 'R':
      return attribute::kReadOnly;
    case 'A':
      return attribute::kArchive;
    case 'S':
      return attribute::kSystem;
    case 'H':
      return attribute::kHidden;
    default:
      return std::nullopt;
  }
}

std::string Columns(std::uint8_t attributes) {
  std::string columns(11, ' ');
  if (attributes & attribute::kArchive) columns[0] = 'A';
  if (attributes & attribute::kSystem) columns[3] = 'S';
  if (attributes & attribute::kHidden) columns[4] = 'H';
  if (attributes & attribute::kReadOnly) columns[5] = 'R';
  return columns;
}

class Attrib {
 public:
  Attrib(DosServices& dos, Change change) : dos_(dos), change_(change) {}

  // Every file the pattern finds in `directory`, and below with `below`.
  void Walk(const std::string& directory, const std::string& name, bool below) {
    for (const FoundEntry& entry :
         FindEntries(dos_, JoinDosPath(directory, name), kFileMask)) {
      found_ = true;
      One(JoinDosPath(directory, entry.name), entry.attributes);
    }
    if (!below) return;
    for (const FoundEntry& entry :
         FindEntries(dos_, JoinDosPath(directory, "*.*"), kEveryEntry)) {
      if (!(entry.attributes & attribute::kDirectory) || entry.name == "." ||
          entry.name == "..") {
        continue;
      }
      Walk(JoinDosPath(directory, entry.name) + "\\", name, below);
    }
  }

  bool found() const { return found_; }
  bool failed() const { return failed_; }

 private:
  void One(const std::string& path, std::uint8_t attributes) {
    std::string shown = AsciiUpper(FullPath(dos_, path));
    if (!change_.any()) {
      WriteLine(dos_, Columns(attributes) + shown);
      return;
    }
    std::uint8_t touched = change_.set | change_.clear;
    if ((attributes & attribute::kHidden) && !(touched & attribute::kHidden)) {
      WriteLine(dos_, "Not resetting hidden file " + shown);
      return;
    }
    if ((attributes & attribute::kSystem) && !(touched & attribute::kSystem)) {
      WriteLine(dos_, "Not resetting system file " + shown);
      return;
    }
    std::uint8_t wanted = static_cast<std::uint8_t>(
        (attributes | change_.set) & ~change_.clear & ~attribute::kDirectory);
    if (!dos_.SetFileAttributes(path, wanted).ok()) {
      WriteLine(dos_, "Access denied - " + shown);
      failed_ = true;
    }
  }

  DosServices& dos_;
  Change change_;
  bool found_ = false;
  bool failed_ = false;
};

}  // namespace

int RunAttrib(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  Change change;
  bool below = false;
  std::optional<std::string> target;
  for (const std::string& word : call.words) {
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
      // "+R", or several at once: "+R-A".
      for (std::size_t i = 0; i < word.size(); i += 2) {
        std::optional<std::uint8_t> bit =
            i + 1 < word.size()
                ? BitOf(AsciiUpper(std::string_view(&word[i + 1], 1))[0])
                : std::nullopt;
        if ((word[i] != '+' && word[i] != '-') || !bit) {
          WriteLine(dos, "Invalid parameter - " + AsciiUpper(word));
          return 1;
        }
        (word[i] == '+' ? change.set : change.clear) |= *bit;
      }
    } else if (AsciiUpper(word) == "/S") {
      below = true;
    } else if (!word.empty() && word[0] == '/') {
      WriteLine(dos, "Invalid switch - " + AsciiUpper(word));
      return 1;
    } else if (!target) {
      target = word;
    } else {
      WriteLine(dos, "Too many parameters - " + AsciiUpper(word));
      return 1;
    }
  }
  std::string path = target.value_or("*.*");
  std::string directory = DirectoryPart(path);
  std::string name = path.substr(directory.size());
  if (!HasWildcard(name)) {
    platform::DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
    if (attributes.ok() && (attributes.value & attribute::kDirectory)) {
      directory = path + "\\";
      name = "*.*";
    }
  }
  Attrib attrib(dos, change);
  attrib.Walk(directory, name, below);
  if (!attrib.found()) {
    WriteLine(dos, "File not found - " + AsciiUpper(path));
    return 1;
  }
  return attrib.failed() ? 1 : 0;
}

}  // namespace interpreter
