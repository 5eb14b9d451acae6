// The unfinished directory searches of one host: each is a snapshot of the
// entries its FindFirst chose, walked by FindNext through the state that
// the find record's reserved bytes carry (the host's tag, the snapshot's
// number, the position after the entry and a mark). A record whose state
// is another host's, or names a search no longer held, ends its search.
#ifndef PLATFORM_SEARCH_SNAPSHOTS_H_
#define PLATFORM_SEARCH_SNAPSHOTS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_services.h"

namespace platform {

class SearchSnapshots {
 public:
  static constexpr std::size_t kMaxSearches = 16;

  // `tag` tells this host's find records from other hosts'.
  explicit SearchSnapshots(std::uint32_t tag) : tag_(tag) {}

  // Keeps `snapshot` (not empty) as a new search and returns its first
  // entry with the search's state. Beyond kMaxSearches the least recently
  // used search is dropped. The notes, when given, hold what the host knows
  // of the search and of each entry (one per entry), for NotesOf.
  struct Notes {
    std::string search;
    std::vector<std::string> entries;
  };
  FindRecord Hold(std::vector<FindRecord> snapshot, Notes notes = {});

  // The entry after the one `record` was returned as, with the search's
  // state; nullopt when there is none (the search is then dropped).
  std::optional<FindRecord> Next(const FindRecord& record);

  // The note of the search that `record` belongs to and that of the entry
  // it was returned as, while the search is held; nullopt when there are
  // none.
  struct NotesFound {
    const std::string* search;
    const std::string* entry;
  };
  std::optional<NotesFound> NotesOf(const FindRecord& record) const;

 private:
  struct Snapshot {
    std::vector<FindRecord> entries;
    Notes notes;
    std::uint64_t last_use = 0;
  };

  // Whether `record` carries this store's state; then the number of its
  // search and the position after its entry.
  bool StateOf(const FindRecord& record, std::uint32_t& id,
               std::uint32_t& position) const;

  FindRecord ResultAt(std::uint32_t id, Snapshot& snapshot,
                      std::uint32_t position);

  std::map<std::uint32_t, Snapshot> searches_;
  std::uint32_t next_search_ = 1;
  std::uint64_t use_clock_ = 0;
  std::uint32_t tag_;
};

}  // namespace platform

#endif  // PLATFORM_SEARCH_SNAPSHOTS_H_
