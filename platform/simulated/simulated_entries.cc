// A process's services on directory entries: deleting, renaming, placing
// and copying files, their long names and attributes.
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

DosStatus SimulatedProcess::DeleteFile(const std::string& path) {
  machine_.Enter(Service::kDeleteFile);
  return Report(DoDelete(path));
}

DosStatus SimulatedProcess::DoDelete(const std::string& path) {
  auto r = machine_.Resolve(path);
  if (r.error) return Error(r.error);
  if (r.device) return Error(dos_error::kAccessDenied);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return *critical;
  if (!r.node) return Error(dos_error::kFileNotFound);
  if (r.node->directory || (r.node->attributes & attribute::kReadOnly)) {
    return Error(dos_error::kAccessDenied);
  }
  if (auto critical = drive->WriteProtected()) return *critical;
  machine_.RemoveEntry(*r.directory, *r.node);
  return DosStatus::Ok();
}

// As DOS answers it: by the attributes alone.
DosStatus SimulatedProcess::CheckDeletable(const std::string& path) {
  machine_.Enter(Service::kCheckDeletable);
  auto attributes = DoGetAttributes(path);
  if (!attributes.ok()) return Report(attributes.status);
  if (attributes.value & (attribute::kDirectory | attribute::kReadOnly)) {
    return Report(Error(dos_error::kAccessDenied));
  }
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::RenameFile(const std::string& from,
                                       const std::string& to) {
  machine_.Enter(Service::kRenameFile);
  return Report(DoRename(from, to));
}

DosStatus SimulatedProcess::DoRename(const std::string& from,
                                     const std::string& to) {
  auto source = machine_.Resolve(from);
  if (source.error) return Error(source.error);
  auto target = machine_.Resolve(to);
  if (target.error) return Error(target.error);
  if (source.drive != target.drive) return Error(dos_error::kNotSameDevice);
  if (source.device || target.device) return Error(dos_error::kAccessDenied);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(source.drive);
  if (auto critical = drive->NotReady()) return *critical;
  if (!source.node) return Error(dos_error::kFileNotFound);
  if (!target.valid_name) return Error(dos_error::kPathNotFound);
  if (target.node || !source.directory) return Error(dos_error::kAccessDenied);
  // A directory can get a new name but cannot move.
  if (source.node->directory && source.directory != target.directory) {
    return Error(dos_error::kAccessDenied);
  }
  if (auto critical = drive->WriteProtected()) return *critical;
  auto node = source.node;
  if (source.directory != target.directory) {
    machine_.RemoveEntry(*source.directory, *node);
    machine_.AddEntry(*target.directory, node);
  }
  node->name = target.name;
  return DosStatus::Ok();
}

DosResult<DosHandle> SimulatedProcess::CreateUnnamedFile(
    const std::string& directory) {
  machine_.Enter(Service::kCreateUnnamedFile);
  if (auto full = NoFreeHandle()) return {Fail(*full)};
  // Any valid name in the directory finds the directory.
  auto r = machine_.Resolve(JoinDosPath(directory, "A"));
  if (r.error) return {Fail(Error(r.error))};
  if (!r.directory) return {Fail(Error(dos_error::kPathNotFound))};
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return {Fail(*critical)};
  if (auto critical = drive->WriteProtected()) return {Fail(*critical)};
  auto node = machine_.NewNode(false, r.directory.get());
  std::erase_if(machine_.unnamed_, [](const auto& w) { return w.expired(); });
  machine_.unnamed_.push_back(node);
  auto file = std::make_shared<SharedFile>();
  file->drive = r.drive;
  file->access = OpenAccess::kReadWrite;
  file->node = std::move(node);
  file->unnamed = true;
  return Report(Install(std::move(file)));
}

DosStatus SimulatedProcess::PlaceFile(DosHandle handle, const std::string& path,
                                      std::optional<FileIdentity> replacing) {
  machine_.Enter(Service::kPlaceFile);
  auto* slot = Slot(handle);
  if (!slot || !(*slot)->node || !(*slot)->unnamed) {
    return Fail(Error(dos_error::kInvalidHandle));
  }
  SharedFile& f = **slot;
  auto r = machine_.Resolve(path);
  if (r.error) return Fail(Error(r.error));
  if (r.device) return Fail(Error(dos_error::kAccessDenied));
  if (!r.valid_name) return Fail(Error(dos_error::kPathNotFound));
  if (r.directory.get() != f.node->parent) {
    return Fail(Error(dos_error::kNotSameDevice));
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return Fail(*critical);
  if (auto critical = drive->WriteProtected()) return Fail(*critical);
  if (r.node) {
    if (!replacing || r.node->directory || r.node->Identity() != *replacing) {
      return Fail(Error(dos_error::kFileExists));
    }
    if (r.node->attributes & attribute::kReadOnly) {
      return Fail(Error(dos_error::kAccessDenied));
    }
    machine_.RemoveEntry(*r.directory, *r.node);
  }
  f.node->name = r.name;
  machine_.AddEntry(*r.directory, f.node);
  f.unnamed = false;
  f.full_name = r.full;
  std::erase_if(machine_.unnamed_, [&f](const auto& w) {
    return w.expired() || w.lock() == f.node;
  });
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::CopyFileContents(DosHandle from, DosHandle to) {
  machine_.Enter(Service::kCopyFileContents);
  auto* source = Slot(from);
  auto* target = Slot(to);
  if (!source || !target) return Fail(Error(dos_error::kInvalidHandle));
  (*source)->position = 0;
  (*target)->position = 0;
  std::vector<std::uint8_t> buffer(63 * 1024);
  for (;;) {
    DosResult<std::size_t> read = DoRead(from, buffer);
    if (!read.ok()) {
      return Fail(read.status.critical() ? read.status
                                         : Error(dos_error::kReadFault));
    }
    if (read.value == 0) break;
    std::span<const std::uint8_t> data(buffer.data(), read.value);
    DosResult<std::size_t> written = DoWrite(to, data);
    if (!written.ok()) {
      return Fail(written.status.critical() ? written.status
                                            : Error(dos_error::kWriteFault));
    }
    if (written.value < data.size()) return Fail(Error(dos_error::kDiskFull));
  }
  DoWrite(to, {});
  if ((*source)->node && (*target)->node) {
    (*target)->node->stamp = (*source)->node->stamp;
  }
  return DosStatus::Ok();
}

DosResult<std::string> SimulatedProcess::LongFileName(const std::string& path) {
  machine_.Enter(Service::kLongFileName);
  return Report(DoLongFileName(path));
}

// The machine keeps 8.3 names only, which any path carries as they are.
DosResult<std::string> SimulatedProcess::KeptNamePath(
    const std::string& source, const std::string& directory) {
  machine_.Enter(Service::kKeptNamePath);
  DosResult<std::string> name = DoLongFileName(source);
  if (!name.ok()) return Report(name);
  return {DosStatus::Ok(), JoinDosPath(directory, name.value)};
}

DosResult<std::string> SimulatedProcess::DoLongFileName(
    const std::string& path) {
  auto r = machine_.Resolve(path);
  if (r.error) return {Error(r.error)};
  if (r.device) return {DosStatus::Ok(), *r.device};
  if (auto critical = machine_.FindDrive(r.drive)->NotReady()) {
    return {*critical};
  }
  if (!r.node) return {Error(dos_error::kFileNotFound)};
  return {DosStatus::Ok(), r.node->name};
}

DosResult<std::string> SimulatedProcess::ShortFileName(
    const std::string& path) {
  machine_.Enter(Service::kShortFileName);
  auto r = machine_.Resolve(path);
  if (r.error) return {Fail(Error(r.error))};
  if (r.device) return {DosStatus::Ok(), *r.device};
  if (auto critical = machine_.FindDrive(r.drive)->NotReady()) {
    return {Fail(*critical)};
  }
  if (!r.node && !(r.directory && r.name.empty())) {
    return {Fail(Error(dos_error::kFileNotFound))};
  }
  return {DosStatus::Ok(), r.full};
}

DosStatus SimulatedProcess::LockFileRegion(DosHandle handle,
                                           std::uint32_t offset,
                                           std::uint32_t length, bool lock) {
  machine_.Enter(Service::kLockFileRegion);
  auto* slot = Slot(handle);
  if (!slot || !(*slot)->node) return Fail(Error(dos_error::kInvalidHandle));
  auto& locks = machine_.locks_;
  std::erase_if(locks, [](const SimulatedMachine::Lock& l) {
    return l.holder.expired() || l.node.expired();
  });
  const std::shared_ptr<SharedFile>& file = *slot;
  auto overlaps = [&](const SimulatedMachine::Lock& l) {
    return l.node.lock() == file->node &&
           std::uint64_t{l.offset} < std::uint64_t{offset} + length &&
           std::uint64_t{offset} < std::uint64_t{l.offset} + l.length;
  };
  if (!lock) {
    auto held = std::find_if(locks.begin(), locks.end(), [&](const auto& l) {
      return l.holder.lock() == file && l.node.lock() == file->node &&
             l.offset == offset && l.length == length;
    });
    if (held == locks.end()) return Fail(Error(dos_error::kLockViolation));
    locks.erase(held);
    return DosStatus::Ok();
  }
  if (std::any_of(locks.begin(), locks.end(), overlaps)) {
    return Fail(Error(dos_error::kLockViolation));
  }
  locks.push_back({file, file->node, offset, length});
  return DosStatus::Ok();
}

void SimulatedProcess::RemoveLeftovers(const std::string&) {
  // A copy here is unnamed until it is whole: nothing is ever left over.
  machine_.Enter(Service::kRemoveLeftovers);
}

DosResult<std::uint8_t> SimulatedProcess::GetFileAttributes(
    const std::string& path) {
  machine_.Enter(Service::kGetFileAttributes);
  return Report(DoGetAttributes(path));
}

DosResult<std::uint8_t> SimulatedProcess::DoGetAttributes(
    const std::string& path) {
  auto r = machine_.Resolve(path);
  if (r.error) return {Error(r.error)};
  if (r.device) return {Error(dos_error::kFileNotFound)};
  if (auto critical = machine_.FindDrive(r.drive)->NotReady()) {
    return {*critical};
  }
  if (!r.node) return {Error(dos_error::kFileNotFound)};
  return {DosStatus::Ok(), r.node->attributes};
}

DosStatus SimulatedProcess::SetFileAttributes(const std::string& path,
                                              std::uint8_t attributes) {
  machine_.Enter(Service::kSetFileAttributes);
  return Report(DoSetAttributes(path, attributes));
}

DosStatus SimulatedProcess::DoSetAttributes(const std::string& path,
                                            std::uint8_t attributes) {
  auto r = machine_.Resolve(path);
  if (r.error) return Error(r.error);
  if (r.device) return Error(dos_error::kFileNotFound);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return *critical;
  if (!r.node) return Error(dos_error::kFileNotFound);
  if (!r.node->parent || (attributes & attribute::kVolumeLabel)) {
    return Error(dos_error::kAccessDenied);
  }
  if (!r.node->directory && (attributes & attribute::kDirectory)) {
    return Error(dos_error::kAccessDenied);
  }
  if (auto critical = drive->WriteProtected()) return *critical;
  std::uint8_t kept = r.node->directory ? attribute::kDirectory : 0;
  r.node->attributes =
      (attributes & ~(attribute::kDirectory | attribute::kVolumeLabel)) | kept;
  return DosStatus::Ok();
}

}  // namespace platform::simulated
