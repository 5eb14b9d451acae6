// Reading the lister's output back in tests: its lines, its member lines
// taken apart by column, and the fixture archives of the source tree.
#ifndef TESTS_LISTER_LISTING_CHECKS_H_
#define TESTS_LISTER_LISTING_CHECKS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lister/byte_source.h"
#include "lister/lister.h"
#include "tests/support/files.h"

namespace lister::testing {

// Collects the listing in memory, noting the size of each write that
// carried it.
class StringSink : public ListingSink {
 public:
  void Write(std::string_view bytes) override {
    out.append(bytes);
    writes.push_back(bytes.size());
  }
  std::string out;
  std::vector<std::size_t> writes;
};

// The listing goes out in whole chunks of 256 KiB where the platform's
// largest buffer is larger, the rest in one last write.
inline constexpr std::size_t kListingChunk = std::size_t{256} << 10;

// Whether `writes` carried `total` bytes so: every write but the last a
// whole number of chunks, the last not empty, and no more writes than
// needed.
inline ::testing::AssertionResult InWholeChunks(
    const std::vector<std::size_t>& writes, std::size_t total) {
  if (writes.empty()) return ::testing::AssertionFailure() << "no write";
  std::size_t sum = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    sum += writes[i];
    if (i + 1 < writes.size() && writes[i] % kListingChunk != 0) {
      return ::testing::AssertionFailure()
             << "write " << i + 1 << " of " << writes[i] << " bytes";
    }
  }
  if (writes.back() == 0) return ::testing::AssertionFailure() << "empty write";
  if (sum != total || writes.size() > total / kListingChunk + 1) {
    return ::testing::AssertionFailure()
           << writes.size() << " writes of " << sum << " bytes";
  }
  return ::testing::AssertionSuccess();
}

struct Listed {
  int exit_code;
  std::string out;
};

// The lister's exit code, and its listing or its message, for the bytes of
// an archive.
inline Listed ListBytes(const std::string& bytes, const std::string& name) {
  MemoryByteSource source(bytes);
  StringSink sink;
  int code = ListArchive(source, name, sink, sink);
  return {code, sink.out};
}

inline std::string FixturePath(const std::string& name) {
  return std::string(LISTER_FIXTURE_DIR) + "/" + name;
}

inline std::string ReadFixture(const std::string& name) {
  return test_support::ReadAll(FixturePath(name));
}

struct ListedMember {
  std::string length;  // the column as shown, blanks trimmed
  std::string method;
  std::string packed;
  std::string saving;
  std::string date;
  std::string time;
  std::string crc;
  std::string flags;
  std::string name;  // from character 62 to the end of the line
};

struct ParsedListing {
  // Every line ended by CR LF, and no CR or LF anywhere else.
  bool crlf_only = true;
  std::vector<std::string> lines;
  // The lines between the heading's separator and the closing one.
  std::vector<ListedMember> members;
  // Lines other than member lines that are longer than 61 characters.
  int long_other_lines = 0;
  std::string totals;  // the last line
};

inline std::string Trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return "";
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

inline bool IsSeparatorLine(std::string_view line) {
  return line.size() > 10 && line.substr(0, 10) == "----------";
}

inline ParsedListing ParseListing(std::string_view output) {
  ParsedListing parsed;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find("\r\n", at);
    if (end == std::string_view::npos) {
      parsed.crlf_only = false;
      end = output.size();
    }
    std::string line(output.substr(at, end - at));
    if (line.find_first_of("\r\n") != std::string::npos) {
      parsed.crlf_only = false;
    }
    parsed.lines.push_back(line);
    at = end + 2;
  }
  int separators = 0;
  for (const std::string& line : parsed.lines) {
    bool member = separators == 1 && !IsSeparatorLine(line);
    if (IsSeparatorLine(line)) ++separators;
    if (!member) {
      if (line.size() > 61) ++parsed.long_other_lines;
      continue;
    }
    std::string padded = line;
    if (padded.size() < 61) padded.resize(61, ' ');
    ListedMember m;
    m.length = Trim(padded.substr(0, 10));
    m.method = Trim(padded.substr(11, 4));
    m.packed = Trim(padded.substr(16, 10));
    m.saving = Trim(padded.substr(27, 4));
    m.date = padded.substr(32, 10);
    m.time = padded.substr(43, 5);
    m.crc = padded.substr(49, 8);
    m.flags = padded.substr(58, 2);
    m.name = line.size() > 61 ? line.substr(61) : "";
    parsed.members.push_back(m);
  }
  if (!parsed.lines.empty()) parsed.totals = parsed.lines.back();
  return parsed;
}

inline std::vector<std::string> Names(const ParsedListing& listing) {
  std::vector<std::string> names;
  for (const ListedMember& m : listing.members) names.push_back(m.name);
  return names;
}

}  // namespace lister::testing

#endif  // TESTS_LISTER_LISTING_CHECKS_H_
