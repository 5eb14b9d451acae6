#include "interpreter/file_search.h"

#include <cstring>

#include "platform/dos_names.h"

namespace interpreter {

using platform::DosServices;
using platform::DosStatus;
using platform::ElevenCharacterForm;
using platform::FindRecord;
using platform::LastComponent;

FoundNames FindNames(DosServices& dos, const std::string& pattern) {
  FoundNames found;
  FindRecord record;
  FindRecord* previous = dos.TransferArea();
  dos.SetTransferArea(&record);
  found.first = dos.FindFirst(pattern, 0);
  DosStatus status = found.first;
  while (status.ok()) {
    found.names.emplace_back(record.name.data(),
                             strnlen(record.name.data(), record.name.size()));
    status = dos.FindNext();
  }
  dos.SetTransferArea(previous);
  return found;
}

std::vector<FoundEntry> FindEntries(DosServices& dos,
                                    const std::string& pattern,
                                    std::uint8_t attribute_mask,
                                    DosStatus* first) {
  std::vector<FoundEntry> found;
  FindRecord record;
  FindRecord* previous = dos.TransferArea();
  dos.SetTransferArea(&record);
  DosStatus status = dos.FindFirst(pattern, attribute_mask);
  if (first != nullptr) *first = status;
  while (status.ok()) {
    found.push_back(
        FoundEntry{std::string(record.name.data(),
                               strnlen(record.name.data(), record.name.size())),
                   record.attribute, record.size, record.date, record.time});
    status = dos.FindNext();
  }
  dos.SetTransferArea(previous);
  return found;
}

bool MatchesEveryName(const std::string& pattern) {
  return ElevenCharacterForm(LastComponent(pattern)) == std::string(11, '?');
}

}  // namespace interpreter
