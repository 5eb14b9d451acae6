// TextValue: the numeric value of the number at the start of a text, as a
// double-precision real. MALDREK reads its year argument with it.
//
// Leading blanks (space, tab, line feed, carriage return) are skipped, and
// at most 255 characters after them are examined (for "&H", "&O" and "&",
// 255 after that prefix). The character after the window is never seen, not
// even as a type mark.
//
// Decimal: blanks are ignored wherever they stand, before, inside and right
// after the number. An optional "+" or "-"; digits with at most one point (a
// second point ends the number); optionally E or D in either case, an
// optional sign and digits (the letter without digits adds nothing). At most
// 18 significant digits take part: further ones before the point still count
// for the magnitude, further ones after it are dropped. An exponent above
// 32767 in magnitude counts as 32767. The value is the correctly rounded
// double of the digits taken; one that exceeds the largest double raises
// error 6, "Overflow"; one too small becomes 0 or the nearest subnormal.
// No number, or no nonzero digit, gives 0, never a negative zero.
//
// "&H" reads hexadecimal digits (either case), "&O" or "&" followed by any
// other character octal digits, without skipping blanks. A value that fits
// in 16 bits unsigned is taken as a 16-bit two's-complement integer (&HFFFF
// is -1), a larger one as a 32-bit one, and a value followed directly by "&"
// always as 32-bit (&HFFFF& is 65535). A value beyond 32 bits raises error 6.
//
// The one character after a number that has at least one digit is its type
// mark: "#" and "!" change nothing; "%" needs a whole number (no point, no
// exponent letter) from -32768 to 32767, "&" a whole number from -2^31 to
// 2^31 - 1, or they raise error 13, "Type mismatch". Any other character just
// ends the number.
//
// Errors are raised with `where`, the caller's place.
#ifndef MALDREK_TEXT_VALUE_H_
#define MALDREK_TEXT_VALUE_H_

#include <source_location>

#include "frame/text.h"

namespace maldrek {

double TextValue(const frame::Text& text,
                 std::source_location where = std::source_location::current());

}  // namespace maldrek

#endif  // MALDREK_TEXT_VALUE_H_
