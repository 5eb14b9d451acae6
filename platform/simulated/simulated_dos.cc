#include "platform/simulated/simulated_dos.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/simulated/machine_parts.h"

namespace platform::simulated {

using namespace parts;

// --- A process
// -----------------------------------------------------------------

SimulatedProcess::SimulatedProcess(SimulatedMachine& machine,
                                   ProcessOptions options,
                                   std::uint16_t paragraphs)
    : KeptServices(machine.values_, paragraphs),
      machine_(machine),
      options_(std::move(options)) {
  auto device = [](const char* name) {
    auto file = std::make_shared<SharedFile>();
    file->device = name;
    file->access = OpenAccess::kReadWrite;
    file->full_name = name;
    return file;
  };
  auto console = device("CON");
  handles_[0] = console;
  handles_[1] = console;
  handles_[2] = console;
  handles_[3] = device("AUX");
  handles_[4] = device("PRN");
  // Redirection is set up the way the interpreter does it: open, then move
  // the new handle onto the standard one.
  auto redirect = [this](DosResult<DosHandle> opened, DosHandle target,
                         const std::string& path) {
    if (!opened.ok()) {
      throw std::invalid_argument("cannot redirect to " + path);
    }
    handles_[target] = handles_[opened.value];
    handles_[opened.value] = nullptr;
  };
  if (options_.standard_input_file) {
    redirect(DoOpen(*options_.standard_input_file, OpenAccess::kRead),
             kStandardInput, *options_.standard_input_file);
  }
  if (options_.standard_output_file) {
    redirect(DoCreate(*options_.standard_output_file, 0), kStandardOutput,
             *options_.standard_output_file);
  }
  // Only a process that came to life is one that a power cut reaches.
  machine_.processes_.push_back(this);
  if (machine_.decorator_) decorated_ = machine_.decorator_(*this);
}

SimulatedProcess::~SimulatedProcess() { std::erase(machine_.processes_, this); }

std::vector<DosHandle> SimulatedProcess::OpenHandles() const {
  std::vector<DosHandle> open;
  for (std::size_t h = 0; h < kHandleCount; ++h) {
    if (handles_[h]) open.push_back(static_cast<DosHandle>(h));
  }
  return open;
}

std::optional<std::string> SimulatedProcess::HandleName(
    DosHandle handle) const {
  const auto* slot = Slot(handle);
  if (!slot) return std::nullopt;
  return (*slot)->full_name;
}

std::shared_ptr<SimulatedProcess::SharedFile>* SimulatedProcess::Slot(
    DosHandle handle) {
  if (handle >= kHandleCount || !handles_[handle]) return nullptr;
  return &handles_[handle];
}

const std::shared_ptr<SimulatedProcess::SharedFile>* SimulatedProcess::Slot(
    DosHandle handle) const {
  if (handle >= kHandleCount || !handles_[handle]) return nullptr;
  return &handles_[handle];
}

DosResult<DosHandle> SimulatedProcess::Install(
    std::shared_ptr<SharedFile> file) {
  for (std::size_t h = 0; h < kHandleCount; ++h) {
    if (!handles_[h]) {
      handles_[h] = std::move(file);
      return {DosStatus::Ok(), static_cast<DosHandle>(h)};
    }
  }
  return {Error(dos_error::kTooManyOpenFiles)};
}

std::optional<DosStatus> SimulatedProcess::NoFreeHandle() const {
  if (OpenHandles().size() < kHandleCount) return std::nullopt;
  return Error(dos_error::kTooManyOpenFiles);
}

DosStatus SimulatedProcess::Fail(const DosStatus& status) {
  machine_.RecordFailure(status, pending_extended_);
  pending_extended_ = 0;
  return status;
}

DosStatus SimulatedProcess::SharingViolation() {
  // The code itself is only "access denied"; what was refused shows in the
  // extended error, which DOS 2 does not have.
  if (machine_.version_.major >= 3) {
    pending_extended_ = dos_error::kSharingViolation;
  }
  return Error(dos_error::kAccessDenied);
}

DosStatus SimulatedProcess::Report(DosStatus status) {
  if (!status.ok()) Fail(status);
  return status;
}

// --- Files
// ---------------------------------------------------------------------------

DosResult<DosHandle> SimulatedProcess::OpenFile(const std::string& path,
                                                OpenAccess access) {
  machine_.Enter(Service::kOpenFile);
  return Report(DoOpen(path, access));
}

// The machine keeps no sharing modes: as DOS without SHARE.
DosResult<DosHandle> SimulatedProcess::OpenFileDenyingWrites(
    const std::string& path) {
  machine_.Enter(Service::kOpenFileDenyingWrites);
  return Report(DoOpen(path, OpenAccess::kRead));
}

DosResult<DosHandle> SimulatedProcess::DoOpen(const std::string& path,
                                              OpenAccess access) {
  if (auto full = NoFreeHandle()) return {*full};
  if (static_cast<int>(access) > 2) return {Error(dos_error::kInvalidAccess)};
  auto r = machine_.Resolve(path);
  if (r.error) return {Error(r.error)};
  auto file = std::make_shared<SharedFile>();
  file->drive = r.drive;
  file->access = access;
  if (r.device) {
    file->device = *r.device;
    file->full_name = *r.device;
    return Install(std::move(file));
  }
  if (auto critical = machine_.FindDrive(r.drive)->NotReady()) {
    return {*critical};
  }
  if (!r.node) return {Error(dos_error::kFileNotFound)};
  if (r.node->directory) return {Error(dos_error::kAccessDenied)};
  if (machine_.sharing_violations_.count(r.full)) {
    return {SharingViolation()};
  }
  if (access != OpenAccess::kRead &&
      (r.node->attributes & attribute::kReadOnly)) {
    return {Error(dos_error::kAccessDenied)};
  }
  file->node = r.node;
  file->full_name = r.full;
  return Install(std::move(file));
}

DosResult<DosHandle> SimulatedProcess::CreateFile(const std::string& path,
                                                  std::uint8_t attributes) {
  machine_.Enter(Service::kCreateFile);
  return Report(DoCreate(path, attributes));
}

DosResult<DosHandle> SimulatedProcess::CreateNewFile(const std::string& path,
                                                     std::uint8_t attributes) {
  machine_.Enter(Service::kCreateNewFile);
  if (machine_.version_.major < 3) {
    return {Fail(Error(dos_error::kInvalidFunction))};
  }
  return Report(DoCreate(path, attributes, true));
}

DosResult<DosHandle> SimulatedProcess::DoCreate(const std::string& path,
                                                std::uint8_t attributes,
                                                bool only_new) {
  if (auto full = NoFreeHandle()) return {*full};
  auto r = machine_.Resolve(path);
  if (r.error) return {Error(r.error)};
  // A device's name is never free.
  if (only_new && (r.device || r.node)) return {Error(dos_error::kFileExists)};
  auto file = std::make_shared<SharedFile>();
  file->drive = r.drive;
  file->access = OpenAccess::kReadWrite;
  if (r.device) {
    file->device = *r.device;
    file->full_name = *r.device;
    return Install(std::move(file));
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (auto critical = drive->NotReady()) return {*critical};
  if (!r.valid_name) return {Error(dos_error::kPathNotFound)};
  if (attributes & (attribute::kDirectory | attribute::kVolumeLabel)) {
    return {Error(dos_error::kAccessDenied)};
  }
  if (r.node) {
    if (r.node->directory || (r.node->attributes & attribute::kReadOnly)) {
      return {Error(dos_error::kAccessDenied)};
    }
    if (machine_.sharing_violations_.count(r.full)) {
      return {SharingViolation()};
    }
  }
  if (auto critical = drive->WriteProtected()) return {*critical};
  std::shared_ptr<SimulatedMachine::Node> node = r.node;
  if (node) {
    // The entry stays where it is, with its attributes; only the data goes.
    node->data.clear();
  } else {
    node = machine_.NewNode(false, r.directory.get());
    node->name = r.name;
    node->attributes = attributes;
    machine_.AddEntry(*r.directory, node);
  }
  node->stamp = machine_.clock_;
  file->node = node;
  file->full_name = r.full;
  return Install(std::move(file));
}

DosStatus SimulatedProcess::CloseFile(DosHandle handle) {
  machine_.Enter(Service::kCloseFile);
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  slot->reset();
  return DosStatus::Ok();
}

DosResult<std::size_t> SimulatedProcess::ReadFile(
    DosHandle handle, std::span<std::uint8_t> buffer) {
  machine_.Enter(Service::kReadFile);
  return Report(DoRead(handle, buffer));
}

DosResult<std::size_t> SimulatedProcess::DoRead(
    DosHandle handle, std::span<std::uint8_t> buffer) {
  auto* slot = Slot(handle);
  if (!slot) return {Error(dos_error::kInvalidHandle)};
  SharedFile& f = **slot;
  if (f.access == OpenAccess::kWrite) return {Error(dos_error::kAccessDenied)};
  if (!f.node) {
    if (f.device == "CON") {
      std::string& keys = machine_.type_ahead_;
      std::size_t n = std::min(buffer.size(), keys.size());
      std::memcpy(buffer.data(), keys.data(), n);
      keys.erase(0, n);
      return {DosStatus::Ok(), n};
    }
    if (IsSink(f.device)) return {DosStatus::Ok(), 0};
    return {DeviceNotReady()};
  }
  if (auto critical = machine_.FindDrive(f.drive)->NotReady()) {
    return {*critical};
  }
  const std::string& data = f.node->data;
  if (f.position >= data.size()) return {DosStatus::Ok(), 0};
  std::size_t n =
      std::min<std::uint64_t>(buffer.size(), data.size() - f.position);
  std::memcpy(buffer.data(), data.data() + f.position, n);
  f.position += n;
  return {DosStatus::Ok(), n};
}

DosResult<std::size_t> SimulatedProcess::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  machine_.Enter(Service::kWriteFile);
  return Report(DoWrite(handle, data));
}

DosResult<std::size_t> SimulatedProcess::DoWrite(
    DosHandle handle, std::span<const std::uint8_t> data) {
  auto* slot = Slot(handle);
  if (!slot) return {Error(dos_error::kInvalidHandle)};
  SharedFile& f = **slot;
  if (f.access == OpenAccess::kRead) return {Error(dos_error::kAccessDenied)};
  std::size_t n = data.size();
  if (!f.node) {
    if (f.device == "CON") {
      machine_.ConsoleWrite(data.first(n));
      return {DosStatus::Ok(), n};
    }
    if (IsSink(f.device)) return {DosStatus::Ok(), n};
    return {DeviceNotReady()};
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(f.drive);
  if (auto critical = drive->NotReady()) return {*critical};
  if (auto critical = drive->WriteProtected()) return {*critical};
  std::string& bytes = f.node->data;
  std::uint64_t old_size = bytes.size();
  std::uint64_t room = kLargestFile;
  if (drive->capacity) {
    std::uint64_t usage = machine_.DriveUsage(f.drive);
    std::uint64_t free =
        *drive->capacity > usage ? *drive->capacity - usage : 0;
    room = std::min(room, old_size + free);
  }
  room = std::max(room, old_size);
  if (f.position + n > room) n = f.position < room ? room - f.position : 0;
  if (data.empty()) {
    // An empty write sets the end of the file at the position.
    if (f.position <= room) bytes.resize(f.position, '\0');
  } else if (n > 0) {
    if (f.position + n > bytes.size()) bytes.resize(f.position + n, '\0');
    std::memcpy(bytes.data() + f.position, data.data(), n);
    f.position += n;
  }
  if (data.empty() || n > 0) {
    f.written = true;
    f.node->stamp = machine_.clock_;
  }
  return {DosStatus::Ok(), n};
}

DosResult<std::uint64_t> SimulatedProcess::SeekFile(DosHandle handle,
                                                    SeekOrigin origin,
                                                    std::int64_t offset) {
  machine_.Enter(Service::kSeekFile);
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  SharedFile& f = **slot;
  if (!f.node) return {DosStatus::Ok(), 0};
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::kStart:
      base = 0;
      break;
    case SeekOrigin::kCurrent:
      base = static_cast<std::int64_t>(f.position);
      break;
    case SeekOrigin::kEnd:
      base = static_cast<std::int64_t>(f.node->data.size());
      break;
    default:
      return {Fail(Error(dos_error::kInvalidFunction))};
  }
  // DOS keeps the position in 32 bits, so a seek before the start wraps.
  f.position = static_cast<std::uint32_t>(base + offset);
  return {DosStatus::Ok(), f.position};
}

DosStatus SimulatedProcess::CommitFile(DosHandle handle) {
  machine_.Enter(Service::kCommitFile);
  const DosVersion v = machine_.version_;
  if (v.major < 3 || (v.major == 3 && v.minor < 30)) {
    return Fail(Error(dos_error::kInvalidFunction));
  }
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  SharedFile& f = **slot;
  if (!f.node) return DosStatus::Ok();
  const SimulatedMachine::Drive* drive = machine_.FindDrive(f.drive);
  if (auto critical = drive->NotReady()) return Fail(*critical);
  // Bytes that are committed already need no write.
  if (f.node->data != f.node->committed) {
    if (auto critical = drive->WriteProtected()) return Fail(*critical);
  }
  f.node->committed = f.node->data;
  return DosStatus::Ok();
}

DosResult<FileDateTime> SimulatedProcess::GetFileDateTime(DosHandle handle) {
  machine_.Enter(Service::kGetFileDateTime);
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) return {DosStatus::Ok(), machine_.clock_};
  return {DosStatus::Ok(), f.node->stamp};
}

DosStatus SimulatedProcess::SetFileDateTime(DosHandle handle,
                                            FileDateTime stamp) {
  machine_.Enter(Service::kSetFileDateTime);
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  SharedFile& f = **slot;
  if (!f.node) return DosStatus::Ok();
  const SimulatedMachine::Drive* drive = machine_.FindDrive(f.drive);
  if (auto critical = drive->NotReady()) return Fail(*critical);
  if (auto critical = drive->WriteProtected()) return Fail(*critical);
  f.node->stamp = stamp;
  return DosStatus::Ok();
}

DosResult<FileIdentity> SimulatedProcess::GetFileIdentity(DosHandle handle) {
  machine_.Enter(Service::kGetFileIdentity);
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) {
    // Devices live on no volume; each one is a node of its own.
    std::uint64_t node = 0;
    for (char c : f.device) node = node * 131 + static_cast<unsigned char>(c);
    return {DosStatus::Ok(), FileIdentity{0, node}};
  }
  return {DosStatus::Ok(), f.node->Identity()};
}

DosResult<DosHandle> SimulatedProcess::DuplicateHandle(DosHandle handle) {
  machine_.Enter(Service::kDuplicateHandle);
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  return Report(Install(*slot));
}

DosStatus SimulatedProcess::ForceDuplicateHandle(DosHandle handle,
                                                 DosHandle target) {
  machine_.Enter(Service::kForceDuplicateHandle);
  auto* slot = Slot(handle);
  if (!slot || target >= kHandleCount) {
    return Fail(Error(dos_error::kInvalidHandle));
  }
  handles_[target] = *slot;
  return DosStatus::Ok();
}

// --- Platform properties
// -------------------------------------------------------------

std::size_t SimulatedProcess::MaxFullNameLength() {
  machine_.Enter(Service::kMaxFullNameLength);
  return 129;
}

std::size_t SimulatedProcess::MaxCommandLength() {
  machine_.Enter(Service::kMaxCommandLength);
  return 124;
}

std::size_t SimulatedProcess::MaxSearchPatternLength() {
  machine_.Enter(Service::kMaxSearchPatternLength);
  return 79;
}

std::string_view SimulatedProcess::PathSeparators() {
  machine_.Enter(Service::kPathSeparators);
  return "\\:";
}

std::size_t SimulatedProcess::MaxNameLength() {
  machine_.Enter(Service::kMaxNameLength);
  return 12;
}

std::size_t SimulatedProcess::LargestBuffer() {
  machine_.Enter(Service::kLargestBuffer);
  return 16 * 1024 * 1024;
}

}  // namespace platform::simulated
