#include "maldrek/parsdlim.h"

#include <cstring>
#include <string_view>

#include "frame/run_time_error.h"

namespace maldrek {

namespace {

constexpr int kLeadingFlag = 1;
constexpr int kTrailingFlag = 2;
constexpr int kLargestInteger = 32767;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Positions and counts are 16-bit; one that does not fit is the arithmetic
// overflow that the frame reports for any integer.
std::int16_t Checked(int value) {
  if (value > kLargestInteger) {
    frame::RaiseRuntimeError(frame::error::kOverflow);
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace

void ParseDelimited(const frame::Text& text, const frame::Text& delimiter,
                    FieldArray& fields, std::int16_t& count,
                    const std::int16_t& trim_flags) {
  if (text.empty() || delimiter.length() != 1) {
    count = 0;
    return;
  }
  frame::TextPool& pool = text.pool();
  // Texts are built with the constructor that takes the call site, so that
  // running out of string space here is reported against this module.
  frame::Text copy(pool, text.view());
  frame::Text work(pool);

  std::int16_t remaining = 0;
  StripChars(copy, delimiter, remaining);
  count = Checked(text.length() - remaining + 1);
  fields.Redimension(0, count);

  for (int i = 1; i <= count; ++i) {
    const std::int16_t field_number = static_cast<std::int16_t>(i);
    std::int16_t start = 0;
    std::int16_t length = 0;
    // The caller's text, not the stripped copy, still holds the delimiters.
    LocateField(text, delimiter, field_number, start, length);
    fields.At(i) = frame::TextMid(text, start, length);
    if (trim_flags != 0) {
      work = frame::Text(pool, fields.At(i).view());
      std::int16_t kept = 0;
      TrimBlanks(work, trim_flags, kept);
      fields.At(i) = frame::Text(pool, work.view());
      fields.At(i) = frame::TextLeft(fields.At(i), kept);
    }
  }
}

void StripChars(frame::Text& text, const frame::Text& set,
                std::int16_t& new_length) {
  if (text.empty()) {
    new_length = 0;
    return;
  }
  if (set.empty()) {
    new_length = text.length();
    return;
  }
  char* chars = text.data();
  int current = text.length();
  // One compacting pass per character of the set leaves the same valid part
  // as shifting the tail left at every occurrence, without the quadratic
  // cost on long texts.
  for (char removed : set.view()) {
    int kept = 0;
    for (int i = 0; i < current; ++i) {
      if (chars[i] != removed) chars[kept++] = chars[i];
    }
    current = kept;
  }
  new_length = static_cast<std::int16_t>(current);
}

void LocateField(const frame::Text& text, const frame::Text& delimiter,
                 const std::int16_t& field_number, std::int16_t& start,
                 std::int16_t& length) {
  if (delimiter.empty()) {
    length = -1;
    return;
  }
  if (text.empty()) {
    start = 1;
    length = 0;
    return;
  }
  const char separator = delimiter.view()[0];
  const std::string_view chars = text.view();
  const int text_length = text.length();
  // An int rather than a byte: field numbers above 256 must not wrap round
  // onto the first fields.
  int field = 1;
  int field_start = 1;
  if (field_number >= 1) {
    for (int position = 1; position <= text_length; ++position) {
      if (chars[position - 1] != separator) continue;
      if (field == field_number) {
        start = static_cast<std::int16_t>(field_start);
        length = static_cast<std::int16_t>(position - field_start);
        return;
      }
      ++field;
      field_start = position + 1;
    }
    if (field == field_number) {
      start = Checked(field_start);
      length = static_cast<std::int16_t>(text_length - field_start + 1);
      return;
    }
  }
  start = Checked(text_length + 1);
  length = 0;
}

void TrimBlanks(frame::Text& text, const std::int16_t& trim_flags,
                std::int16_t& new_length) {
  if (text.empty()) {
    new_length = 0;
    return;
  }
  if ((trim_flags & (kLeadingFlag | kTrailingFlag)) == 0) {
    new_length = text.length();
    return;
  }
  char* chars = text.data();
  int kept = text.length();
  if ((trim_flags & kTrailingFlag) != 0) {
    while (kept > 0 && IsBlank(chars[kept - 1])) --kept;
    if (kept == 0) {
      new_length = 0;
      return;
    }
  }
  if ((trim_flags & kLeadingFlag) != 0) {
    int skipped = 0;
    while (skipped < kept && IsBlank(chars[skipped])) ++skipped;
    if (skipped == kept) {
      new_length = 0;
      return;
    }
    if (skipped > 0) {
      std::memmove(chars, chars + skipped,
                   static_cast<std::size_t>(kept - skipped));
      kept -= skipped;
    }
  }
  new_length = static_cast<std::int16_t>(kept);
}

}  // namespace maldrek
