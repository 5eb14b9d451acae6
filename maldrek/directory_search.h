// The directory search: find the directory entries that match a wildcard
// pattern and an attribute mask, one at a time, and read the current entry's
// name and date.
//
// The search state lives in a find record of its own, the search area,
// which only this module ever hands to the platform as the transfer area.
// Every call remembers the caller's transfer area and sets it back before it
// returns, on every path, so the frame's file operations and any program run
// between two steps of a search neither disturb the search nor are disturbed
// by it.
//
// Every argument is passed by reference and the routines return nothing:
// results go to output arguments. Nothing is raised and nothing printed.
// One search at a time: starting a search abandons the previous one.
// Calling order: FindFirstEntry, then while the result is 0 any number of
// EntryName and EntryDate calls and FindNextEntry. EntryName and EntryDate
// read whatever the search area holds, so they mean something only after a
// call that reported 0.
#ifndef MALDREK_DIRECTORY_SEARCH_H_
#define MALDREK_DIRECTORY_SEARCH_H_

#include <array>
#include <string>
#include <cstdint>
#include <functional>

#include "frame/text.h"
#include "platform/dos_services.h"

namespace maldrek {

// A program owns one, zeroed at its start; it must stay where it is while a
// search is active.
struct DirectorySearch {
  explicit DirectorySearch(platform::DosServices& dos)
      : services(dos), pattern_buffer(dos.MaxSearchPatternLength() + 1, '\0') {}
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  platform::DosServices& services;
  platform::FindRecord search_area{};
  // The pattern as the platform takes it: at most the platform's longest
  // pattern (79 characters on DOS) and a NUL.
  std::string pattern_buffer;
  // Where a critical error of a search goes, once the caller's transfer
  // area is back: the program may hand it to the frame's critical-error
  // mapping, which raises. Without one the search reports
  // kFailedByCriticalError.
  std::function<void(const platform::CriticalError&)> critical_error_handler;
};

// The result for an empty pattern, for which no search is made.
inline constexpr std::int16_t kEmptyPattern = -1;
// What DOS reports for a call that its critical-error handler failed; the
// result of a search that met a critical error and had no handler for it.
inline constexpr std::int16_t kFailedByCriticalError = 83;

// result := 0 when an entry matching the pattern (cut at a NUL or after 79
// characters) and the mask was found and became the current entry; -1 when
// the pattern is empty (the current entry stays as it was); otherwise the
// platform's DOS error code (2, 3, 18, ...).
void FindFirstEntry(DirectorySearch& search, const frame::Text& pattern,
                    const std::int16_t& attribute_mask, std::int16_t& result);

// result := 0 when the next matching entry became the current entry;
// otherwise the platform's DOS error code (18 when there are no more).
void FindNextEntry(DirectorySearch& search, std::int16_t& result);

// Writes the current entry's name (at most 12 characters, up to its NUL)
// into the first characters of the destination's storage and sets length
// to its length; the destination's length and its further characters stay
// as they were. A destination shorter than 12 characters gets nothing and
// length -1.
void EntryName(DirectorySearch& search, frame::Text& destination,
               std::int16_t& length);

// The current entry's date from its DOS packed date, not validated: day
// from bits 4-0, month from bits 8-5, year 1980 plus bits 15-9.
void EntryDate(const DirectorySearch& search, std::int16_t& month,
               std::int16_t& day, std::int16_t& year);

}  // namespace maldrek

#endif  // MALDREK_DIRECTORY_SEARCH_H_
