// SplitPath over arbitrary paths.
//
// Properties: the buffers keep their lengths (1, 64, 12) and the reported
// lengths lie within them; the name is the path's part after its last "\"
// or ":" (cut to 12 characters when longer, so a short name is a suffix of
// the path); the directory is what lies between the colon before the last
// backslash (or the start) and that backslash, "\" when that is empty, cut
// to 64; the drive is the character before the colon that ends the drive;
// and every character behind a reported length is the space it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

  std::size_t k = path.find_last_of("\\:");
  std::string_view whole_name =
      k == std::string_view::npos ? path : path.substr(k + 1);
  std::string_view shown = whole_name.substr(0, 12);
  Require(name.view().substr(0, name_length) == shown,
          "the name is the part after the last separator, cut to 12");
  if (whole_name.size() <= 12) {
    Require(path.size() >= shown.size() &&
                path.substr(path.size() - shown.size()) == shown,
            "a name that fits is a suffix of the path");
  }

  if (k == std::string_view::npos) {
    Require(directory_length == 0 && drive_length == 0,
            "no separator: no directory and no drive");
    return 0;
  }
  if (path[k] == ':') {
    Require(directory_length == 0, "a name after a colon has no directory");
    if (k > 0) {
      Require(drive_length == 1 && drive.view()[0] == path[k - 1],
              "the drive stands before the colon");
    }
    return 0;
  }
  std::size_t c =
      k == 0 ? std::string_view::npos : path.find_last_of(':', k - 1);
  std::size_t begin = c == std::string_view::npos ? 0 : c + 1;
  std::string_view expected_directory = path.substr(begin, k - begin);
  if (expected_directory.empty()) expected_directory = "\\";
  Require(directory.view().substr(0, directory_length) ==
              expected_directory.substr(0, 64),
          "the directory lies between the drive colon and the last backslash");
  if (c == std::string_view::npos) {
    Require(drive_length == 0, "no colon before the backslash: no drive");
  } else if (c > 0) {
    Require(drive_length == 1 && drive.view()[0] == path[c - 1],
            "the drive stands before the colon");
  }
  return 0;
}
