#include "maldrek/directory_search.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace maldrek {

namespace {

constexpr int kNameLength = 12;

std::int16_t ResultOf(const DirectorySearch& search,
                      const platform::DosStatus& status) {
  if (status.ok()) return 0;
  if (status.critical()) {
    if (search.critical_error_handler) {
      search.critical_error_handler(*status.critical());
    }
    // A critical error carries no DOS error code, yet the caller must see a
    // failure: DOS reports 83 for a call its critical-error handler failed.
    return kFailedByCriticalError;
  }
  return static_cast<std::int16_t>(status.error());
}

// Holds the search area as the transfer area for one call and gives the
// caller's own area back however the call ends.
class SearchAreaInUse {
 public:
  explicit SearchAreaInUse(DirectorySearch& search)
      : services_(search.services), callers_(services_.TransferArea()) {
    services_.SetTransferArea(&search.search_area);
  }
  SearchAreaInUse(const SearchAreaInUse&) = delete;
  SearchAreaInUse& operator=(const SearchAreaInUse&) = delete;
  ~SearchAreaInUse() { services_.SetTransferArea(callers_); }

 private:
  platform::DosServices& services_;
  platform::FindRecord* callers_;
};

}  // namespace

void FindFirstEntry(DirectorySearch& search, const frame::Text& pattern,
                    const std::int16_t& attribute_mask, std::int16_t& result) {
  platform::DosStatus status;
  {
    SearchAreaInUse area(search);
    if (pattern.empty()) {
      result = kEmptyPattern;
      return;
    }
    const std::string_view chars = pattern.view();
    std::size_t copied = 0;
    const std::size_t longest = search.pattern_buffer.size() - 1;
    while (copied < chars.size() && copied < longest &&
           chars[copied] != '\0') {
      search.pattern_buffer[copied] = chars[copied];
      ++copied;
    }
    search.pattern_buffer[copied] = '\0';
    const std::string platform_pattern(search.pattern_buffer.data(), copied);
    status = search.services.FindFirst(
        platform_pattern, static_cast<std::uint8_t>(attribute_mask));
  }
  result = ResultOf(search, status);
}

void FindNextEntry(DirectorySearch& search, std::int16_t& result) {
  platform::DosStatus status;
  {
    SearchAreaInUse area(search);
    status = search.services.FindNext();
  }
  result = ResultOf(search, status);
}

void EntryName(DirectorySearch& search, frame::Text& destination,
               std::int16_t& length) {
  if (destination.length() < kNameLength) {
    length = -1;
    return;
  }
  const auto& name = search.search_area.name;
  char* out = destination.data();
  int copied = 0;
  while (copied < kNameLength && name[copied] != '\0') {
    out[copied] = name[copied];
    ++copied;
  }
  length = static_cast<std::int16_t>(copied);
}

void EntryDate(const DirectorySearch& search, std::int16_t& month,
               std::int16_t& day, std::int16_t& year) {
  const unsigned packed = search.search_area.date;
  day = static_cast<std::int16_t>(packed & 0x1F);
  month = static_cast<std::int16_t>((packed >> 5) & 0x0F);
  year = static_cast<std::int16_t>(1980 + (packed >> 9));
}

}  // namespace maldrek
