// Directory searches as the internal commands make them.
#ifndef INTERPRETER_FILE_SEARCH_H_
#define INTERPRETER_FILE_SEARCH_H_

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

// Whether the last component of a pattern matches every name ("*.*",
// "????????.???").
bool MatchesEveryName(const std::string& pattern);

}  // namespace interpreter

#endif  // INTERPRETER_FILE_SEARCH_H_
