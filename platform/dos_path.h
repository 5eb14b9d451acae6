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

// The components from the root of the drive, with "." and ".." taken away
// as DOS 3 and later do it, by the letters and not by the disk: "X\..\Y" is
// "Y" whether or not X exists. A relative path continues `current`. Empty
// when ".." climbs above the root.
std::optional<std::vector<std::string>> AbsoluteComponents(
    const DosPath& path, const std::vector<std::string>& current);

// A name in the directory that a path's directory part stands for: "" and
// "C:" the current directory ("NAME", "C:NAME"), a part ending in a
// separator as it is, any other with "\" between ("SUB" gives "SUB\NAME").
std::string JoinDosPath(std::string_view directory_part,
                        std::string_view name);

// The path that names the directory a path's directory part stands for:
// "" and "C:" the current directory, "SUB\" the directory SUB.
std::string DirectoryPath(std::string_view directory_part);

}  // namespace platform

#endif  // PLATFORM_DOS_PATH_H_
