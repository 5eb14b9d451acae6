// Directory searches and the directory services of a process.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/simulated/machine_parts.h"
#include "platform/simulated/simulated_dos.h"

namespace platform::simulated {

using namespace parts;

// --- Directory searches
// --------------------------------------------------------------

DosStatus SimulatedProcess::FindFirst(const std::string& pattern,
                                      std::uint8_t attribute_mask) {
  machine_.Enter(Service::kFindFirst);
  return Report(DoFindFirst(pattern, attribute_mask));
}

DosStatus SimulatedProcess::DoFindFirst(const std::string& pattern,
                                        std::uint8_t mask) {
  FindRecord* area = transfer_area();
  if (!area) return Error(dos_error::kInvalidFunction);
  auto r = machine_.Resolve(pattern);
  if (r.error) return Error(r.error);
  if (auto critical = machine_.FindDrive(r.drive)->NotReady()) {
    return *critical;
  }
  auto& state = area->reserved;
  state.fill(0);
  // A root, "." or ".." names a directory rather than a pattern in one;
  // nothing is found for it.
  std::string_view last = LastComponent(pattern);
  if (!r.directory || last == "." || last == "..") {
    return Error(dos_error::kNoMoreFiles);
  }
  std::string eleven = ElevenCharacterForm(r.name);
  std::memcpy(state.data() + kStateTemplate, eleven.data(), 11);
  state[kStateMask] = mask;
  PutWord24(state, kStateDirectory,
            static_cast<std::uint32_t>(r.directory->id));
  PutWord24(state, kStateSlot, 0);
  PutWord24(state, kStateBound, r.directory->next_slot);
  return DoFindNext();
}

DosStatus SimulatedProcess::FindNext() {
  machine_.Enter(Service::kFindNext);
  return Report(DoFindNext());
}

DosStatus SimulatedProcess::DoFindNext() {
  FindRecord* area = transfer_area();
  if (!area) return Error(dos_error::kInvalidFunction);
  auto& state = area->reserved;
  std::uint32_t id = GetWord24(state, kStateDirectory);
  if (id == 0) return Error(dos_error::kNoMoreFiles);
  auto it = machine_.directories_.find(id);
  std::shared_ptr<SimulatedMachine::Node> dir =
      it == machine_.directories_.end() ? nullptr : it->second.lock();
  if (!dir) return Error(dos_error::kNoMoreFiles);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(dir->drive);
  if (!drive) return Error(dos_error::kNoMoreFiles);
  if (auto critical = drive->NotReady()) return *critical;
  std::uint8_t mask = state[kStateMask];
  // A mask of the volume label alone asks for the label, and no drive here
  // has one.
  if (mask == attribute::kVolumeLabel) return Error(dos_error::kNoMoreFiles);
  std::string pattern = PatternFromTemplate(std::string_view(
      reinterpret_cast<const char*>(state.data() + kStateTemplate), 11));
  std::uint32_t after = GetWord24(state, kStateSlot);
  std::uint32_t bound = GetWord24(state, kStateBound);

  struct Candidate {
    std::uint32_t slot;
    const SimulatedMachine::Node* node;
    const char* name;
    bool dots;
  };
  std::vector<Candidate> candidates;
  if (dir->parent) {
    candidates.push_back({kDotSlot, dir.get(), ".", true});
    candidates.push_back({kDotDotSlot, dir->parent, "..", true});
  }
  for (const auto& e : dir->entries) {
    candidates.push_back({e->slot, e.get(), e->name.c_str(), false});
  }
  for (const Candidate& c : candidates) {
    if (c.slot <= after || c.slot >= bound) continue;
    std::uint8_t attrs = c.node->attributes;
    if (c.dots) attrs = attribute::kDirectory;
    if ((attrs & kExcludableAttributes & ~mask) != 0) continue;
    if (!MatchesDosPattern(pattern, c.name)) continue;
    PutWord24(state, kStateSlot, c.slot);
    area->attribute = attrs;
    area->time = c.node->stamp.time;
    area->date = c.node->stamp.date;
    area->size =
        c.node->directory ? 0 : static_cast<std::uint32_t>(c.node->data.size());
    area->name.fill('\0');
    std::string_view name = c.name;
    std::memcpy(area->name.data(), name.data(),
                std::min<std::size_t>(name.size(), 12));
    return DosStatus::Ok();
  }
  PutWord24(state, kStateSlot, kStateDone);
  return Error(dos_error::kNoMoreFiles);
}

// --- Directories
// ---------------------------------------------------------------------

DosStatus SimulatedProcess::MakeDirectory(const std::string& path) {
  machine_.Enter(Service::kMakeDirectory);
  auto r = machine_.Resolve(path);
  if (r.error) return Report(Error(r.error));
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return Report(*critical);
  if (!r.directory || r.device || r.node) {
    return Report(Error(dos_error::kAccessDenied));
  }
  if (!r.valid_name) return Report(Error(dos_error::kPathNotFound));
  if (auto critical = drive->WriteProtected()) return Report(*critical);
  auto directory = machine_.NewNode(true, r.directory.get());
  directory->name = r.name;
  machine_.AddEntry(*r.directory, directory);
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::RemoveDirectory(const std::string& path) {
  machine_.Enter(Service::kRemoveDirectory);
  auto r = machine_.Resolve(path);
  if (r.error) return Report(Error(r.error));
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return Report(*critical);
  if (!r.node || !r.node->directory) {
    return Report(Error(dos_error::kPathNotFound));
  }
  if (!r.directory) return Report(Error(dos_error::kAccessDenied));
  // The current directory of its drive, or one above it.
  std::string full = r.full + "\\";
  std::string current = std::string(1, r.drive) + ":";
  for (const std::string& part : drive->current) current += "\\" + part;
  current += "\\";
  if (current.compare(0, full.size(), full) == 0) {
    return Report(Error(dos_error::kCurrentDirectory));
  }
  if (!r.node->entries.empty()) return Report(Error(dos_error::kAccessDenied));
  if (auto critical = drive->WriteProtected()) return Report(*critical);
  machine_.directories_.erase(r.node->id);
  machine_.RemoveEntry(*r.directory, *r.node);
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::ChangeDirectory(const std::string& path) {
  machine_.Enter(Service::kChangeDirectory);
  auto r = machine_.Resolve(path);
  if (r.error) return Report(Error(r.error));
  SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return Report(*critical);
  if (!r.node || !r.node->directory) {
    return Report(Error(dos_error::kPathNotFound));
  }
  std::vector<std::string> parts;
  for (const SimulatedMachine::Node* n = r.node.get(); n && n->parent;
       n = n->parent) {
    parts.insert(parts.begin(), n->name);
  }
  drive->current = std::move(parts);
  return DosStatus::Ok();
}

DosServices::ProgramSearch SimulatedProcess::ProgramSearchOrder() {
  machine_.Enter(Service::kProgramSearchOrder);
  return ProgramSearch::kCurrentDirectoryFirst;
}

DosServices::InterpreterKind SimulatedProcess::InterpreterKindOf(
    const std::string&) {
  machine_.Enter(Service::kInterpreterKindOf);
  return machine_.interpreter_kind_;
}

// DOS's own search finds programs here.
DosStatus SimulatedProcess::SuiteProgramInstalled(const std::string&) {
  machine_.Enter(Service::kSuiteProgramInstalled);
  return Fail(Error(dos_error::kInvalidFunction));
}

bool SimulatedProcess::QuotedNames() {
  machine_.Enter(Service::kQuotedNames);
  return false;
}

}  // namespace platform::simulated
