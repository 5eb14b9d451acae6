// PARSDLIM: splits a text at a one-character delimiter into numbered fields,
// optionally trims every field, and stores the fields in the caller's
// FieldArray.
//
// Every argument is passed by reference and the routines return nothing;
// they report through their output arguments. Texts are compared byte for
// byte, without case folding. A blank, for trimming, is any character with
// code 0 to 32. Trim flags: bit 0 (value 1) trims leading blanks, bit 1
// (value 2) trailing ones; the other bits are ignored by TrimBlanks.
//
// The in-place helpers (StripChars, TrimBlanks) rewrite the characters of the
// text they are given through its storage, never change its length, and
// report how many characters at its front are now valid; the caller takes
// that many with TextLeft. What they leave beyond that is unspecified.
//
// The routines raise nothing of their own for bad input. What the frame
// raises while they work (error 7 when the array has no room, error 14 when a
// field text does not fit, error 6 for a position that a 16-bit integer
// cannot hold) is raised from this module's code, so the fatal report names
// the module PARSDLIM.
#ifndef MALDREK_PARSDLIM_H_
#define MALDREK_PARSDLIM_H_

#include <cstdint>

#include "frame/text.h"
#include "maldrek/field_array.h"

namespace maldrek {

// The module's name as the fatal report shows it, and the end of the path of
// its source file, by which the frame gives an error's place to the module.
inline constexpr char kParsdlimModuleName[] = "PARSDLIM";
inline constexpr char kParsdlimSourceSuffix[] = "maldrek/parsdlim.cc";

// When the text is empty or the delimiter is not exactly one character long,
// count := 0 and the array is not touched: it keeps its bounds and contents.
// Otherwise count := the number of delimiter characters in the text plus
// one (stored before the array is re-dimensioned), the array is
// re-dimensioned to bounds 0 and count, element 0 stays the empty text and
// elements 1 to count receive the fields in order, each trimmed with
// trim_flags when trim_flags is not 0. Delimiters are never merged: two in a
// row make an empty field. The caller's text is left as it was.
// A count above 32767 (a text of 32767 delimiters) raises error 6.
// REQUIRES: text and delimiter are not elements of `fields`, which the
// re-dimensioning discards.
void ParseDelimited(const frame::Text& text, const frame::Text& delimiter,
                    FieldArray& fields, std::int16_t& count,
                    const std::int16_t& trim_flags);

// Removes every occurrence of every character of `set` from the text,
// compacting the rest to the front in order. new_length := the number of
// characters left (0 for an empty text; the text's length for an empty set).
void StripChars(frame::Text& text, const frame::Text& set,
                std::int16_t& new_length);

// Finds field number `field_number` of the text, fields being separated by
// the first character of `delimiter`: start := its 1-based position,
// length := its length. An empty delimiter gives length -1 and leaves start
// alone; an empty text gives start 1, length 0. A field number beyond the
// last field, or below 1, gives start = length of the text + 1, length 0.
// The field counter is 16 bits wide, so every field of any text is found,
// not only the first 256. A start of 32768 (a field after the last
// character of a 32767-character text) does not fit and raises error 6.
void LocateField(const frame::Text& text, const frame::Text& delimiter,
                 const std::int16_t& field_number, std::int16_t& start,
                 std::int16_t& length);

// Trims blanks from the end (flag 2) and from the front (flag 1), moving the
// kept characters to the front of the text's storage when any were skipped
// there. new_length := the number of kept characters; with neither flag the
// text's length.
void TrimBlanks(frame::Text& text, const std::int16_t& trim_flags,
                std::int16_t& new_length);

}  // namespace maldrek

#endif  // MALDREK_PARSDLIM_H_
