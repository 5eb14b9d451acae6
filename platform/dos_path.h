// DOS paths taken apart as DOS takes them, once for every implementation of
// the services, so that they agree on what a path names.
#ifndef PLATFORM_DOS_PATH_H_
#define PLATFORM_DOS_PATH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A path as written: "C:\DIR\SUB\NAME.EXT", "SUB/NAME", "..\X", "D:".
// "\" and "/" both separate components.
struct DosPath {
  // The drive letter in upper case when the path starts with one and a colon.
  std::optional<char> drive;
  // The path starts at the root of its drive.
  bool absolute = false;
  // The components as spelled, "." and ".." among them; empty ones are left
  // out and noted below.
  std::vector<std::string> components;
  // The path ends in a separator after a component ("SUB\"): DOS then
  // looks for an entry with an empty name and finds none.
  bool trailing_separator = false;
  // Two separators in a row ("A\\B", "\\A").
  bool empty_component = false;
};

DosPath ParseDosPath(std::string_view path);

// Whether a path can name an entry at all: the root ("\", "C:\"), or at
// least one component with no empty one and no trailing separator. DOS gives
// error 3 (path not found) for the others: "", "C:", "SUB\", "A\\B".
bool NamesAnEntry(const DosPath& path);

// A path walked as DOS walks it, for every implementation to look its
// components up in its own way:
//   - each component read as DOS reads it: blanks at its end are the
//     padding of its name and dropped, and so is a dot with nothing after
//     it ("ETC." and "ETC " name ETC, "FILE.TXT." names FILE.TXT);
//   - "." left out, ".." taking away the component before it by the
//     letters, as DOS 3 and later do it ("X\..\Y" is "Y" whether or not X
//     exists), those of the current directory too for a relative path;
//   - DOS error 3 (path not found) for a path that can name nothing: "",
//     "C:", one ending in a separator below the root ("SUB\"), one with two
//     separators in a row ("A\\B"), one whose ".." climbs above the root,
//     one with a component of blanks only or of dots only other than "."
//     and "..".
// The walk reads the letters only; which entries exist is each
// implementation's to find.
struct DosWalk {
  std::uint16_t error = 0;  // 0, or DOS error 3
  // The drive letter in upper case when the path names one.
  std::optional<char> drive;
  bool absolute = false;
  // A relative path: how many of the current directory's leading
  // components it keeps, before its own. 0 for an absolute path.
  std::size_t kept = 0;
  // The path's own components after those, as DOS reads them.
  std::vector<std::string> components;
  // The path's last component was "." or "..": it names the directory it
  // leads to rather than an entry in a directory.
  bool names_directory = false;
  bool ok() const { return error == 0; }
};

// The drive letter a path names, in upper case; nothing for the current
// drive.
std::optional<char> DriveOf(std::string_view path);

// Walks the path from a current directory of `current_depth` components
// (of the path's drive).
DosWalk WalkDosPath(std::string_view path, std::size_t current_depth);

// A component as DOS reads it: its end's blanks and a last dot with
// nothing after it dropped; dots alone ("." and "..") as they are.
std::string ReadComponent(std::string_view component);

// The components from the root of the drive of a walk from `current`.
std::vector<std::string> AbsoluteComponents(
    const DosWalk& walk, const std::vector<std::string>& current);

// A name in the directory that a path's directory part stands for: "" and
// "C:" the current directory ("NAME", "C:NAME"), a part ending in a
// separator as it is, any other with "\" between ("SUB" gives "SUB\NAME"),
// or "/" when the part is written with "/" alone ("a/b" gives "a/b/NAME").
std::string JoinDosPath(std::string_view directory_part,
                        std::string_view name);

// A search pattern taken apart: the path of the directory it searches (as
// DirectoryPath gives it) and its last component as DOS reads it
// (ReadComponent), which holds the wildcards. DOS error 3 when the pattern
// can name nothing, as a path would; `names_directory` when it ends at a
// directory itself (a root, "." or ".."), in which nothing is searched.
struct DosPattern {
  std::uint16_t error = 0;
  std::string directory;
  std::string name;
  bool names_directory = false;
};
DosPattern SplitDosPattern(std::string_view pattern);

// The path that names the directory a path's directory part stands for:
// "" and "C:" the current directory, "SUB\" the directory SUB.
std::string DirectoryPath(std::string_view directory_part);

}  // namespace platform

#endif  // PLATFORM_DOS_PATH_H_
