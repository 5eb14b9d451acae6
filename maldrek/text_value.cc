#include "maldrek/text_value.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "frame/run_time_error.h"

namespace maldrek {

namespace {

constexpr std::size_t kExaminedCharacters = 255;
constexpr std::size_t kSignificantDigits = 18;
constexpr int kLargestExponent = 32767;
constexpr std::uint64_t kLargestLong = 0xFFFFFFFF;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number with a digit, what it is worth, and what may stand behind it.
struct Reading {
  double value = 0;
  bool whole = true;  // no point, no exponent letter
  std::optional<char> mark;
};

double CheckedMark(const Reading& reading, const std::source_location& where) {
  if (!reading.mark) return reading.value;
  const double v = reading.value;
  switch (*reading.mark) {
    case '%':
      if (!reading.whole || v < -32768.0 || v > 32767.0) {
        frame::RaiseRuntimeError(frame::error::kTypeMismatch, where);
      }
      break;
    case '&':
      if (!reading.whole || v < -2147483648.0 || v > 2147483647.0) {
        frame::RaiseRuntimeError(frame::error::kTypeMismatch, where);
      }
      break;
    default:
      break;
  }
  return v;
}

std::optional<char> MarkAt(std::string_view window, std::size_t pos) {
  if (pos >= window.size()) return std::nullopt;
  return window[pos];
}

int RadixDigit(char c, int radix) {
  if (c >= '0' && c <= '7') return c - '0';
  if (radix == 8) return -1;
  if (c == '8' || c == '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `rest` starts after the ampersand.
double RadixValue(std::string_view rest, const std::source_location& where) {
  int radix = 8;
  std::size_t prefix = 0;
  if (!rest.empty() && (rest[0] == 'H' || rest[0] == 'h')) {
    radix = 16;
    prefix = 1;
  } else if (!rest.empty() && (rest[0] == 'O' || rest[0] == 'o')) {
    prefix = 1;
  }
  const std::string_view window = rest.substr(prefix, kExaminedCharacters);
  std::uint64_t value = 0;
  std::size_t pos = 0;
  for (; pos < window.size(); ++pos) {
    const int digit = RadixDigit(window[pos], radix);
    if (digit < 0) break;
    value = value * static_cast<std::uint64_t>(radix) +
            static_cast<std::uint64_t>(digit);
    if (value > kLargestLong) {
      frame::RaiseRuntimeError(frame::error::kOverflow, where);
    }
  }
  if (pos == 0) return 0;
  Reading reading;
  reading.mark = MarkAt(window, pos);
  if (value <= 0xFFFF && reading.mark != '&') {
    reading.value =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  } else {
    reading.value =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  return CheckedMark(reading, where);
}

double DecimalValue(std::string_view window,
                    const std::source_location& where) {
  std::size_t pos = 0;
  const auto skip_blanks = [&] {
    while (pos < window.size() && IsBlank(window[pos])) ++pos;
  };

  skip_blanks();
  bool negative = false;
  if (pos < window.size() && (window[pos] == '+' || window[pos] == '-')) {
    negative = window[pos] == '-';
    ++pos;
  }

  // The significant digits and the power of ten that scales them.
  std::string digits;
  int scale = 0;
  bool any_digit = false;
  bool point = false;
  for (;;) {
    skip_blanks();
    if (pos >= window.size()) break;
    const char c = window[pos];
    if (c == '.' && !point) {
      point = true;
    } else if (IsDigit(c)) {
      any_digit = true;
      if (digits.empty() && c == '0') {
        if (point) --scale;
      } else if (digits.size() < kSignificantDigits) {
        digits += c;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    } else {
      break;
    }
    ++pos;
  }

  bool exponent_letter = false;
  int exponent = 0;
  skip_blanks();
  if (pos < window.size() && (window[pos] == 'E' || window[pos] == 'e' ||
                              window[pos] == 'D' || window[pos] == 'd')) {
    exponent_letter = true;
    ++pos;
    skip_blanks();
    bool exponent_negative = false;
    if (pos < window.size() && (window[pos] == '+' || window[pos] == '-')) {
      exponent_negative = window[pos] == '-';
      ++pos;
    }
    for (;;) {
      skip_blanks();
      if (pos >= window.size() || !IsDigit(window[pos])) break;
      // Held just above the limit so that long runs of digits cannot wrap.
      exponent = exponent * 10 + (window[pos] - '0');
      if (exponent > kLargestExponent) exponent = kLargestExponent + 1;
      ++pos;
    }
    if (exponent > kLargestExponent) exponent = kLargestExponent;
    if (exponent_negative) exponent = -exponent;
  }
  skip_blanks();

  if (!any_digit) return 0;
  Reading reading;
  reading.whole = !point && !exponent_letter;
  reading.mark = MarkAt(window, pos);
  if (!digits.empty()) {
    // The digits stand as an integer with an exponent, so no decimal point
    // reaches strtod and the locale cannot change the reading; strtod rounds
    // correctly, which repeated multiplication by ten would not.
    const std::string number = digits + "e" + std::to_string(scale + exponent);
    errno = 0;
    const double magnitude = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(magnitude)) {
      frame::RaiseRuntimeError(frame::error::kOverflow, where);
    }
    if (magnitude != 0) reading.value = negative ? -magnitude : magnitude;
  }
  return CheckedMark(reading, where);
}

}  // namespace

double TextValue(const frame::Text& text, std::source_location where) {
  std::string_view rest = text.view();
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '&') {
    return RadixValue(rest.substr(1), where);
  }
  return DecimalValue(rest.substr(0, kExaminedCharacters), where);
}

}  // namespace maldrek
