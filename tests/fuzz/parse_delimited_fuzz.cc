// ParseDelimited over arbitrary texts. The first byte is the delimiter, the
// second the trim flags (and, when its bit 7 is set, a delimiter of two
// characters, which must leave the array alone); the rest is the text.
//
// Properties: count = delimiters + 1 and the bounds 0 and count; element 0
// empty; no field holds the delimiter; without trimming the fields joined
// with the delimiter give back the text; with trimming each field is its
// untrimmed self with the blanks (codes 0 to 32) taken off the asked ends;
// an empty text or a bad delimiter leaves the array as it was; the text is
// left unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/text.h"
#include "maldrek/field_array.h"
#include "maldrek/parsdlim.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trimmed(std::string field, int flags) {
  if (flags & 2) {
    while (!field.empty() && IsBlank(field.back())) field.pop_back();
  }
  if (flags & 1) {
    std::size_t skip = 0;
    while (skip < field.size() && IsBlank(field[skip])) ++skip;
    field.erase(0, skip);
  }
  return field;
}

std::vector<std::string> Split(std::string_view text, char delimiter) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == delimiter) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  if (size < 2 || size > 4000) return 0;
  frame::TextPool pool;
  char delimiter_char = static_cast<char>(bytes[0]);
  std::int16_t flags = static_cast<std::int16_t>(bytes[1] & 0x7F);
  bool bad_delimiter = (bytes[1] & 0x80) != 0;
  std::string_view input(reinterpret_cast<const char*>(bytes) + 2, size - 2);

  frame::Text text(pool, input);
  frame::Text delimiter(pool, bad_delimiter ? std::string(2, delimiter_char)
                                            : std::string(1, delimiter_char));
  maldrek::FieldArray fields(pool);
  fields.Redimension(0, 5);
  fields.At(1) = frame::Text(pool, "KEEP");
  std::int16_t count = -1;
  maldrek::ParseDelimited(text, delimiter, fields, count, flags);
  Require(text.view() == input, "the caller's text is left as it was");

  if (input.empty() || bad_delimiter) {
    Require(count == 0, "no parse: count 0");
    Require(fields.LowerBound() == 0 && fields.UpperBound() == 5 &&
                fields.At(1) == "KEEP",
            "no parse: the array keeps its bounds and contents");
    return 0;
  }

  std::vector<std::string> expected = Split(input, delimiter_char);
  Require(count == static_cast<std::int16_t>(expected.size()),
          "count = delimiters + 1");
  Require(fields.LowerBound() == 0 && fields.UpperBound() == count,
          "bounds 0 and count");
  Require(fields.At(0).empty(), "element 0 stays empty");
  std::string joined;
  for (int i = 1; i <= count; ++i) {
    std::string_view field = fields.At(i).view();
    Require(field.find(delimiter_char) == std::string_view::npos,
            "no field holds the delimiter");
    Require(field == Trimmed(expected[i - 1], flags & 3),
            "each field is its run of the text, trimmed as asked");
    if (i > 1) joined.push_back(delimiter_char);
    joined += field;
  }
  if ((flags & 3) == 0) {
    Require(joined == input, "untrimmed fields joined give back the text");
  }
  return 0;
}
