// The ZIP lister over arbitrary bytes. The sanitizers catch any read outside
// the buffer; the listing itself must keep its layout: heading, one line per
// member with the shown name from character 62, separator and totals, or a
// single line of at most 61 characters and a non-zero exit code; or, for a
// damaged archive, the listing of what could be read followed by that line.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lister/byte_source.h"
#include "lister/lister.h"
#include "lister/listing_format.h"
#include "lister/zip_directory_reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace lister;
using fuzz::Require;

class CollectingSink : public ListingSink {
 public:
  void Write(std::string_view bytes) override { out.append(bytes); }
  std::string out;
};

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find("\r\n", at);
    Require(end != std::string::npos, "every line ends with CR LF");
    lines.push_back(out.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  CollectingSink sink;
  int code = ListArchive(source, "FUZZ.ZIP", sink, sink);
  std::vector<std::string> lines = Lines(sink.out);
  for (const std::string& line : lines) {
    Require(
        line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
        "no CR, LF or NUL inside a line");
  }

  if (code != exit_code::kListed) {
    Require(code == exit_code::kNotZip || code == exit_code::kDamaged ||
                code == exit_code::kReadFailed,
            "a failure exits with 3, 4 or 5");
    Require(lines.size() == 1 ||
                (code == exit_code::kDamaged && lines.size() >= 6),
            "a failure writes one line, damage perhaps after a listing");
    Require(lines.back().size() <= kLongestOtherLine,
            "the failure line ends before the name column");
    if (lines.size() == 1) return 0;
    Require(lines.back().rfind("Damaged (", 0) == 0,
            "the line after a listing tells the damage");
    Require(lines[0].rfind("Archive", 0) == 0, "the listing starts its heading");
    std::size_t members = lines.size() - 6;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      bool member_line = i >= 3 && i < 3 + members;
      Require(member_line ? lines[i].size() >= kNameColumn - 1
                          : lines[i].size() <= kLongestOtherLine,
              "member lines reach their names, the others end before");
    }
    std::string count =
        std::to_string(members) + (members == 1 ? " member" : " members");
    const std::string& totals = lines[lines.size() - 2];
    Require(totals.size() >= count.size() &&
                totals.compare(totals.size() - count.size(), count.size(),
                               count) == 0,
            "the totals line counts the members listed");
    return 0;
  }

  // The listing succeeded, so a second reading of the same bytes must too.
  std::vector<std::string> names;
  ZipDirectoryReader reader(source);
  std::uint64_t members = reader.ForEachEntry(
      [&](const ZipEntry& entry) { names.push_back(ShownName(entry.name)); });
  Require(members == names.size(), "the member count is the entries visited");
  Require(lines.size() == names.size() + 5,
          "lines = heading (3) + members + separator + totals");
  Require(lines[0].rfind("Archive", 0) == 0, "the listing starts its heading");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool member_line = i >= 3 && i < 3 + names.size();
    if (!member_line) {
      Require(lines[i].size() <= kLongestOtherLine,
              "heading, separator and totals end before the name column");
      continue;
    }
    const std::string& line = lines[i];
    Require(line.size() >= kNameColumn - 1, "a member line reaches its name");
    Require(line[kNameColumn - 2] == ' ', "a blank stands before the name");
    Require(line.substr(kNameColumn - 1) == names[i - 3],
            "the shown name stands at character 62 and nothing follows it");
    // A ZIP name holds at most 65,535 bytes; shown, each control character
    // takes two.
    Require(names[i - 3].size() <= 2 * 65535, "the name is bounded");
  }
  const std::string& totals = lines.back();
  std::string count =
      std::to_string(members) + (members == 1 ? " member" : " members");
  Require(totals.size() >= count.size() &&
              totals.compare(totals.size() - count.size(), count.size(),
                             count) == 0,
          "the totals line counts the members");
  return 0;
}
