// The decimal reading of the DOS build's strtod (numbers.h), computed with
// integers alone: the digits times a power of ten as a quotient of two big
// integers, scaled to 64 bits, then rounded to the double's 53.
#include <cstdint>
#include <cstring>

#include "dos_runtime/numbers.h"

namespace dos_runtime {
namespace {

// Enough for 10^343 shifted by 64 bits and more.
constexpr int kWords = 48;

struct Big {
  std::uint32_t word[kWords] = {};

  void MultiplySmall(std::uint32_t factor) {
    std::uint32_t carry = 0;
    for (std::uint32_t& w : word) {
      std::uint64_t product = static_cast<std::uint64_t>(w) * factor + carry;
      w = static_cast<std::uint32_t>(product);
      carry = static_cast<std::uint32_t>(product >> 32);
    }
  }
  int BitLength() const {
    for (int i = kWords - 1; i >= 0; --i) {
      if (word[i] != 0) {
        int bits = 32;
        while (!(word[i] & (1u << (bits - 1)))) --bits;
        return i * 32 + bits;
      }
    }
    return 0;
  }
  void ShiftLeft(int bits) {
    int words = bits / 32;
    bits %= 32;
    for (int i = kWords - 1; i >= 0; --i) {
      std::uint32_t high = i - words >= 0 ? word[i - words] : 0;
      std::uint32_t low = i - words - 1 >= 0 ? word[i - words - 1] : 0;
      word[i] = bits ? (high << bits) | (low >> (32 - bits)) : high;
    }
  }
  void ShiftRightOne() {
    for (int i = 0; i < kWords; ++i) {
      word[i] = (word[i] >> 1) | (i + 1 < kWords ? word[i + 1] << 31 : 0);
    }
  }
  bool AtLeast(const Big& other) const {
    for (int i = kWords - 1; i >= 0; --i) {
      if (word[i] != other.word[i]) return word[i] > other.word[i];
    }
    return true;
  }
  void Subtract(const Big& other) {
    std::uint32_t borrow = 0;
    for (int i = 0; i < kWords; ++i) {
      std::uint64_t take = static_cast<std::uint64_t>(other.word[i]) + borrow;
      borrow = word[i] < take ? 1 : 0;
      word[i] = static_cast<std::uint32_t>(word[i] - take);
    }
  }
  bool IsZero() const {
    for (std::uint32_t w : word) {
      if (w) return false;
    }
    return true;
  }
};

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int BitLength64(std::uint64_t v) {
  int bits = 0;
  while (v) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

// digits × 10^exponent, correctly rounded; digits > 0.
double Nearest(std::uint64_t digits, int exponent, bool* range_error) {
  constexpr std::uint64_t kInfinity = 0x7FF0000000000000ull;
  if (exponent > 310) {
    *range_error = true;
    return FromBits(kInfinity);
  }
  if (exponent < -345) {
    *range_error = true;
    return 0.0;
  }
  Big n;
  Big b;
  n.word[0] = static_cast<std::uint32_t>(digits);
  n.word[1] = static_cast<std::uint32_t>(digits >> 32);
  b.word[0] = 1;
  for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) {
    (exponent < 0 ? b : n).MultiplySmall(10);
  }
  // Scale so that the quotient lies in [2^62, 2^64).
  int scale = 63 - (n.BitLength() - b.BitLength());
  if (scale >= 0) {
    n.ShiftLeft(scale);
  } else {
    b.ShiftLeft(-scale);
  }
  std::uint64_t quotient = 0;
  Big step = b;
  step.ShiftLeft(63);
  for (int bit = 63; bit >= 0; --bit) {
    if (n.AtLeast(step)) {
      n.Subtract(step);
      quotient |= std::uint64_t{1} << bit;
    }
    step.ShiftRightOne();
  }
  bool sticky = !n.IsZero();

  int top = BitLength64(quotient) - 1;  // 62 or 63
  int binary_exponent = top - scale;
  if (binary_exponent > 1023) {
    *range_error = true;
    return FromBits(kInfinity);
  }
  int drop = top - 52;
  if (binary_exponent < -1022) drop += -1022 - binary_exponent;
  std::uint64_t mantissa;
  std::uint64_t rest;
  std::uint64_t half;
  if (drop >= 65) {
    *range_error = true;
    return 0.0;
  } else if (drop == 64) {
    mantissa = 0;
    rest = quotient;
    half = std::uint64_t{1} << 63;
  } else {
    mantissa = quotient >> drop;
    rest = quotient & ((std::uint64_t{1} << drop) - 1);
    half = std::uint64_t{1} << (drop - 1);
  }
  if (rest > half || (rest == half && (sticky || (mantissa & 1)))) ++mantissa;
  if (binary_exponent < -1022) {
    // A subnormal; a carry into bit 52 makes it the smallest normal.
    if (mantissa == 0) *range_error = true;
    return FromBits(mantissa);
  }
  if (mantissa == (std::uint64_t{1} << 53)) {
    mantissa >>= 1;
    ++binary_exponent;
    if (binary_exponent > 1023) {
      *range_error = true;
      return FromBits(kInfinity);
    }
  }
  std::uint64_t biased = static_cast<std::uint64_t>(binary_exponent + 1023);
  return FromBits((biased << 52) |
                  (mantissa & ((std::uint64_t{1} << 52) - 1)));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double ParseDecimal(const char* text, const char** end, bool* range_error) {
  *range_error = false;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint64_t digits = 0;
  int significant = 0;
  int exponent = 0;
  bool any = false;
  for (; IsDigit(*p); ++p) {
    any = true;
    if (significant < 19) {
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
      if (digits) ++significant;
    } else {
      ++exponent;
    }
  }
  if (*p == '.') {
    for (++p; IsDigit(*p); ++p) {
      any = true;
      if (significant < 19) {
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
        if (digits) ++significant;
        --exponent;
      }
    }
  }
  if (!any) {
    if (end) *end = text;
    return 0.0;
  }
  if (*p == 'e' || *p == 'E') {
    const char* mark = p++;
    bool exponent_negative = false;
    if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
    if (!IsDigit(*p)) {
      p = mark;
    } else {
      int value = 0;
      for (; IsDigit(*p); ++p) {
        if (value < 100000) value = value * 10 + (*p - '0');
      }
      exponent += exponent_negative ? -value : value;
    }
  }
  if (end) *end = p;
  double magnitude = digits == 0 ? 0.0 : Nearest(digits, exponent, range_error);
  return negative ? -magnitude : magnitude;
}

}  // namespace dos_runtime
