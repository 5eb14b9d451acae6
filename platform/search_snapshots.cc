#include "platform/search_snapshots.h"

#include <algorithm>
#include <utility>

#include "platform/little_endian.h"

namespace platform {

namespace {

// Tells a record this store filled from one that only carries the tag by
// chance.
constexpr std::uint8_t kSearchMark = 0xA5;

std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(ReadLittleEndian(at, 4));
}

}  // namespace

FindRecord SearchSnapshots::ResultAt(std::uint32_t id, Snapshot& snapshot,
                                     std::uint32_t position) {
  FindRecord record = snapshot.entries[position];
  record.reserved.fill(0);
  WriteLittleEndian(&record.reserved[0], 4, tag_);
  WriteLittleEndian(&record.reserved[4], 4, id);
  WriteLittleEndian(&record.reserved[8], 4, position + 1);
  record.reserved[12] = kSearchMark;
  snapshot.last_use = ++use_clock_;
  return record;
}

FindRecord SearchSnapshots::Hold(std::vector<FindRecord> snapshot,
                                 Notes notes) {
  if (notes.entries.size() != snapshot.size()) notes = Notes{};
  while (searches_.size() >= kMaxSearches) {
    auto oldest = std::min_element(
        searches_.begin(), searches_.end(), [](const auto& a, const auto& b) {
          return a.second.last_use < b.second.last_use;
        });
    searches_.erase(oldest);
  }
  std::uint32_t id = next_search_++;
  Snapshot& held = searches_[id] =
      Snapshot{std::move(snapshot), std::move(notes)};
  return ResultAt(id, held, 0);
}

bool SearchSnapshots::StateOf(const FindRecord& record, std::uint32_t& id,
                              std::uint32_t& position) const {
  id = Get32(&record.reserved[4]);
  position = Get32(&record.reserved[8]);
  return Get32(&record.reserved[0]) == tag_ &&
         record.reserved[12] == kSearchMark;
}

std::optional<FindRecord> SearchSnapshots::Next(const FindRecord& record) {
  std::uint32_t id = 0, position = 0;
  if (!StateOf(record, id, position)) return std::nullopt;
  auto search = searches_.find(id);
  if (search == searches_.end()) return std::nullopt;
  if (position >= search->second.entries.size()) {
    searches_.erase(search);
    return std::nullopt;
  }
  return ResultAt(id, search->second, position);
}

std::optional<SearchSnapshots::NotesFound> SearchSnapshots::NotesOf(
    const FindRecord& record) const {
  std::uint32_t id = 0, position = 0;
  if (!StateOf(record, id, position)) return std::nullopt;
  auto search = searches_.find(id);
  if (search == searches_.end() || position == 0 ||
      position > search->second.notes.entries.size()) {
    return std::nullopt;
  }
  const Notes& notes = search->second.notes;
  return NotesFound{&notes.search, &notes.entries[position - 1]};
}

}  // namespace platform
