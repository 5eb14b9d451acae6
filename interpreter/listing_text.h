// Dates, times and numbers as DOS's commands write and read them (the
// United States' conventions, which DOS uses without COUNTRY): "Thu
// 06-15-1995", "10:00:00.00a", "06-15-95  10:00a" in a listing, "1,234,567".
#ifndef INTERPRETER_LISTING_TEXT_H_
#define INTERPRETER_LISTING_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace interpreter {

// "Thu 06-15-1995", as DATE and PROMPT's $D show the date.
std::string DateText(const platform::SystemDate& date);
// "10:00:00.00", as PROMPT's $T shows the time (24 hours).
std::string TimeText(const platform::SystemTime& time);
// "10:00:00.00a" or " 1:05:00.00p", as TIME shows it (12 hours).
std::string MeridianTimeText(const platform::SystemTime& time);

// A packed DOS date and time as a listing shows them: "06-15-95" and
// "10:00a" (the hour filled to two places with a blank).
std::string ListingDate(std::uint16_t packed_date);
std::string ListingTime(std::uint16_t packed_time);

// " Volume in drive C is LABEL" (or "has no label") and, when the volume
// has one, " Volume Serial Number is 1A2B-3C4D" on a line of its own; no
// line end after the last.
std::string VolumeLines(char drive, const platform::VolumeInfo& volume);

// "cmdinterp Version 1.0, DOS Version 5.00": what VER and PROMPT's $V show.
std::string VersionText(platform::DosServices& dos);

// "1,234,567".
std::string WithThousands(std::uint64_t number);

// The text filled with blanks on its left (right-aligned) or its right.
std::string Right(std::string_view text, std::size_t width);
std::string Left(std::string_view text, std::size_t width);

// A date as DATE takes it: month, day and year separated by "-", "/" or
// ".", the year in two digits (80-99 meaning 19xx, 00-79 20xx) or four;
// the weekday is left for the system to find. Nothing when it is no date
// of that form (whether the day exists is the system's to say).
std::optional<platform::SystemDate> ParseDate(std::string_view text);
// A time as TIME takes it: hours, and optionally ":" minutes, ":"
// seconds and "." or "," hundredths, then "a" or "p" for a 12-hour time.
std::optional<platform::SystemTime> ParseTime(std::string_view text);

}  // namespace interpreter

#endif  // INTERPRETER_LISTING_TEXT_H_
