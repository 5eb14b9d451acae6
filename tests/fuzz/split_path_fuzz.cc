// SplitPath over arbitrary paths.
//
// Properties: the buffers keep their lengths (1, 64, 12) and the reported
// lengths lie within them, every character behind a reported length is the
// space it was; the name holds no separator and the directory no colon;
// and, where nothing was cut, the directory and the name put back with the
// backslash between them end the path, with a colon or nothing before
// them, and the drive is the character before that colon.
#include <algorithm>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/text.h"
#include "sorvelin/sorvelin.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;

bool RestIsSpaces(std::string_view buffer, std::size_t from) {
  return buffer.find_first_not_of(' ', std::min(from, buffer.size())) ==
         std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  if (size > 4000) return 0;
  frame::TextPool pool;
  std::string_view path(reinterpret_cast<const char*>(bytes), size);
  frame::Text text(pool, path);
  frame::Text drive(pool, " ");
  frame::Text directory = frame::TextSpaces(pool, 64);
  frame::Text name = frame::TextSpaces(pool, 12);
  std::int16_t drive_length = -7, directory_length = -7, name_length = -7;
  sorvelin::SplitPath(text, drive, drive_length, directory, directory_length,
                      name, name_length);

  Require(text.view() == path, "the path is left as it was");
  Require(
      drive.length() == 1 && directory.length() == 64 && name.length() == 12,
      "the buffers keep their lengths");
  Require(drive_length >= 0 && drive_length <= 1, "drive length 0 or 1");
  Require(directory_length >= 0 && directory_length <= 64,
          "directory length within 64");
  Require(name_length >= 0 && name_length <= 12, "name length within 12");
  Require(RestIsSpaces(name.view(), name_length) &&
              RestIsSpaces(directory.view(), directory_length) &&
              RestIsSpaces(drive.view(), drive_length),
          "behind each length the buffer is as it was");

  std::string_view got_drive = drive.view().substr(0, drive_length);
  std::string_view got_directory = directory.view().substr(0, directory_length);
  std::string_view got_name = name.view().substr(0, name_length);
  Require(got_name.find_first_of("\\:") == std::string_view::npos,
          "the name holds no separator");
  Require(got_directory == "\\" ||
              got_directory.find(':') == std::string_view::npos,
          "the directory holds no colon");
  if (path.empty()) {
    Require(name_length == 0 && directory_length == 0 && drive_length == 0,
            "an empty path has no parts");
    return 0;
  }
  // Cut parts cannot be put together again; what was kept is a prefix.
  if (name_length == 12 || directory_length == 64) return 0;

  // The parts, put back with the separators they were split at, end the
  // path; before them stands the drive's colon, or nothing. A directory
  // "\\" is the root (nothing between the colon and the backslash) or a
  // backslash itself.
  std::vector<std::string> tails;
  std::string name_text(got_name);
  if (directory_length == 0) {
    tails = {name_text};
  } else if (got_directory == "\\") {
    tails = {"\\" + name_text, "\\\\" + name_text};
  } else {
    tails = {std::string(got_directory) + "\\" + name_text};
  }
  std::optional<std::string_view> found;
  for (const std::string& tail : tails) {
    if (path.size() < tail.size() ||
        path.substr(path.size() - tail.size()) != tail) {
      continue;
    }
    std::string_view rest = path.substr(0, path.size() - tail.size());
    if (rest.empty() || rest.back() == ':') {
      found = rest;
      break;
    }
  }
  Require(found.has_value(),
          "the directory and the name end the path as they were split, "
          "after a colon or nothing");
  std::string_view before = *found;
  if (before.empty()) {
    Require(drive_length == 0, "nothing before the parts: no drive");
  } else if (before.size() >= 2) {
    Require(drive_length == 1 && got_drive[0] == before[before.size() - 2],
            "the drive stands before the colon");
  } else {
    Require(drive_length == 0, "a colon first: no drive");
  }
  return 0;
}
