#include "interpreter/listing_text.h"

#include <cstdio>
#include <vector>

namespace interpreter {

namespace {

using platform::SystemDate;
using platform::SystemTime;

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

// The numbers of the text, split at any of `separators`; nothing when a
// part is empty or holds anything but digits.
std::optional<std::vector<int>> Numbers(std::string_view text,
                                        std::string_view separators) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (true) {
    std::size_t end = text.find_first_of(separators, at);
    std::string_view part = text.substr(at, end - at);
    if (part.empty() || part.size() > 4) return std::nullopt;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    numbers.push_back(value);
    if (end == std::string_view::npos) return numbers;
    at = end + 1;
  }
}

}  // namespace

std::string DateText(const SystemDate& date) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat"};
  return std::string(kDays[date.weekday % 7]) + " " + TwoDigits(date.month) +
         "-" + TwoDigits(date.day) + "-" + std::to_string(date.year);
}

std::string TimeText(const SystemTime& time) {
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" +
         TwoDigits(time.second) + "." + TwoDigits(time.hundredths);
}

std::string MeridianTimeText(const SystemTime& time) {
  int hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
  return Right(std::to_string(hour), 2) + ":" + TwoDigits(time.minute) + ":" +
         TwoDigits(time.second) + "." + TwoDigits(time.hundredths) +
         (time.hour < 12 ? "a" : "p");
}

std::string ListingDate(std::uint16_t packed_date) {
  int year = 1980 + (packed_date >> 9);
  return TwoDigits((packed_date >> 5) & 0x0F) + "-" +
         TwoDigits(packed_date & 0x1F) + "-" + TwoDigits(year);
}

std::string ListingTime(std::uint16_t packed_time) {
  int hour = packed_time >> 11;
  int minute = (packed_time >> 5) & 0x3F;
  int shown = hour % 12 == 0 ? 12 : hour % 12;
  return Right(std::to_string(shown), 2) + ":" + TwoDigits(minute) +
         (hour < 12 ? "a" : "p");
}

std::string VersionText(platform::DosServices& dos) {
  platform::DosVersion version = dos.Version();
  char number[16];
  std::snprintf(number, sizeof number, "%u.%02u", version.major, version.minor);
  return std::string("cmdinterp Version 1.0, DOS Version ") + number;
}

std::string WithThousands(std::uint64_t number) {
  std::string digits = std::to_string(number);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Right(std::string_view text, std::size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out += text;
  return out;
}

std::string Left(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::optional<SystemDate> ParseDate(std::string_view text) {
  std::optional<std::vector<int>> numbers = Numbers(text, "-/.");
  if (!numbers || numbers->size() != 3) return std::nullopt;
  int month = (*numbers)[0], day = (*numbers)[1], year = (*numbers)[2];
  std::size_t year_digits = text.size() - text.find_last_of("-/.") - 1;
  if (year_digits == 2) {
    year += year >= 80 ? 1900 : 2000;
  } else if (year_digits != 4) {
    return std::nullopt;
  }
  if (month > 255 || day > 255) return std::nullopt;
  return SystemDate{static_cast<std::uint16_t>(year),
                    static_cast<std::uint8_t>(month),
                    static_cast<std::uint8_t>(day), 0};
}

std::optional<SystemTime> ParseTime(std::string_view text) {
  std::optional<char> meridian;
  if (!text.empty()) {
    char last = text.back();
    if (last == 'a' || last == 'A' || last == 'p' || last == 'P') {
      meridian = static_cast<char>(last | 0x20);
      text.remove_suffix(1);
    }
  }
  std::size_t fraction = text.find_first_of(".,");
  std::string_view whole = text.substr(0, fraction);
  std::optional<std::vector<int>> numbers = Numbers(whole, ":");
  if (!numbers || numbers->size() > 3) return std::nullopt;
  int hundredths = 0;
  if (fraction != std::string_view::npos) {
    if (numbers->size() != 3) return std::nullopt;
    std::optional<std::vector<int>> part =
        Numbers(text.substr(fraction + 1), "");
    if (!part || text.size() - fraction - 1 > 2) return std::nullopt;
    hundredths = (*part)[0] * (text.size() - fraction - 1 == 1 ? 10 : 1);
  }
  int hour = (*numbers)[0];
  int minute = numbers->size() > 1 ? (*numbers)[1] : 0;
  int second = numbers->size() > 2 ? (*numbers)[2] : 0;
  if (meridian) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (*meridian == 'p' ? 12 : 0);
  }
  if (hour > 255 || minute > 255 || second > 255) return std::nullopt;
  return SystemTime{
      static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
      static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(hundredths)};
}

std::string VolumeLines(char drive, const platform::VolumeInfo& volume) {
  std::string lines = " Volume in drive ";
  lines += drive;
  lines += volume.label.empty() ? " has no label" : " is " + volume.label;
  if (volume.serial) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%04X-%04X",
                  static_cast<unsigned>(*volume.serial >> 16),
                  static_cast<unsigned>(*volume.serial & 0xFFFF));
    lines += std::string("\r\n Volume Serial Number is ") + serial;
  }
  return lines;
}

}  // namespace interpreter
