// Directory searches as the internal commands make them.
#ifndef INTERPRETER_FILE_SEARCH_H_
#define INTERPRETER_FILE_SEARCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_services.h"

namespace interpreter {

struct FoundNames {
  std::vector<std::string> names;  // 8.3 names, in the order found
  platform::DosStatus first;       // how find first went
};

// Every ordinary file (attribute mask 0) that the pattern matches, collected
// before anything is done to them, so that deleting or making files cannot
// disturb the search. Uses a transfer area of its own and puts the caller's
// back afterwards.
FoundNames FindNames(platform::DosServices& dos, const std::string& pattern);

// One entry a search reported, as its find record had it.
struct FoundEntry {
  std::string name;  // the 8.3 name
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS packed date
  std::uint16_t time = 0;  // DOS packed time
};

// Every entry that the pattern and the attribute mask find (directories,
// hidden and system files as the mask lets them in, "." and ".." among
// them), collected first, as FindNames does; `first` as there.
std::vector<FoundEntry> FindEntries(platform::DosServices& dos,
                                    const std::string& pattern,
                                    std::uint8_t attribute_mask,
                                    platform::DosStatus* first = nullptr);

// Whether the last component of a pattern matches every name ("*.*",
// "????????.???").
bool MatchesEveryName(const std::string& pattern);

}  // namespace interpreter

#endif  // INTERPRETER_FILE_SEARCH_H_
