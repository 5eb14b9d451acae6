// TextValue over arbitrary texts.
//
// Properties: the value is finite and never a negative zero, or the call
// raises 6 or 13; blanks in front change nothing (neither the value nor the
// error); and the digits the input stands for read the same with a "+" in
// front, and negated with a "-" in front.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/run_time_error.h"
#include "frame/text.h"
#include "maldrek/text_value.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;

struct Reading {
  std::optional<double> value;
  int error = 0;
  bool operator==(const Reading& other) const {
    return value == other.value && error == other.error;
  }
};

Reading Read(frame::TextPool& pool, std::string_view bytes) {
  Reading reading;
  try {
    frame::Text text(pool, bytes);
    reading.value = maldrek::TextValue(text);
  } catch (const frame::RuntimeError& e) {
    reading.error = e.number();
  }
  return reading;
}

void CheckReading(const Reading& r) {
  if (!r.value) {
    Require(r.error == frame::error::kOverflow ||
                r.error == frame::error::kTypeMismatch,
            "TextValue raises only 6 or 13");
    return;
  }
  Require(std::isfinite(*r.value), "the value is finite");
  Require(!(*r.value == 0 && std::signbit(*r.value)), "never a negative zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  if (size > 1000) return 0;
  frame::TextPool pool;
  std::string_view input(reinterpret_cast<const char*>(bytes), size);

  Reading plain = Read(pool, input);
  CheckReading(plain);
  Reading blanked = Read(pool, " \t\r\n " + std::string(input));
  Require(blanked == plain, "leading blanks change nothing");

  // The same bytes as a run of digits, optionally with a point, short
  // enough that the sign leaves the whole number inside the 255 characters
  // examined.
  std::string digits;
  for (std::size_t i = 0; i < size && digits.size() < 250; ++i) {
    digits.push_back(static_cast<char>('0' + bytes[i] % 10));
    if (bytes[i] == '.' && digits.find('.') == std::string::npos) {
      digits.push_back('.');
    }
  }
  Reading unsigned_value = Read(pool, digits);
  CheckReading(unsigned_value);
  Reading plus = Read(pool, "+" + digits);
  Require(plus == unsigned_value, "\"+digits\" reads as the digits");
  Reading minus = Read(pool, "-" + digits);
  CheckReading(minus);
  Require(minus.error == unsigned_value.error, "a sign changes no error");
  if (minus.value && unsigned_value.value) {
    Require(*minus.value == -*unsigned_value.value,
            "\"-digits\" reads as the digits negated");
  }
  return 0;
}
