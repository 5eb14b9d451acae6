#include "tests/faults/tracking_services.h"

namespace faults {

using namespace platform;

namespace {

// The calls that the destructors of the frame, the interpreter and MALDREK
// make: an exception thrown from one of them would end the test process.
bool MayComeFromADestructor(std::string_view service) {
  return service == "CloseFile" || service == "ForceDuplicateHandle" ||
         service == "SetTransferArea";
}

}  // namespace

bool TrackingServices::Enter(const char* service, bool failable, bool screen) {
  if (tracker_.power_off) {
    // The machine has stopped: the program is stopped at its next call
    // that may throw; until then (and while it unwinds) nothing reaches
    // the drives.
    if (MayComeFromADestructor(service)) return false;
    throw PowerCut{};
  }
  if (++tracker_.calls > tracker_.call_limit &&
      !MayComeFromADestructor(service)) {
    throw Runaway{};
  }
  if (failable) tracker_.failable.push_back({service, depth_, screen});
  return true;
}

void TrackingServices::Leave(long number) {
  if (tracker_.cut_after != 0 && number == tracker_.cut_after) {
    tracker_.machine.CutPower();
    tracker_.power_off = true;
  }
}

DosVersion TrackingServices::Version() {
  return Forward<DosVersion>("Version", false, false,
                             [&] { return process_.Version(); });
}
std::string TrackingServices::CommandTailBytes() {
  return Forward<std::string>("CommandTailBytes", false, false,
                              [&] { return process_.CommandTailBytes(); });
}
std::vector<std::string> TrackingServices::EnvironmentStrings() {
  return Forward<std::vector<std::string>>(
      "EnvironmentStrings", false, false,
      [&] { return process_.EnvironmentStrings(); });
}
bool TrackingServices::BreakChecking() {
  return Forward<bool>("BreakChecking", false, false,
                       [&] { return process_.BreakChecking(); });
}
void TrackingServices::SetBreakChecking(bool on) {
  if (!Enter("SetBreakChecking", false)) return;
  process_.SetBreakChecking(on);
  Leave(tracker_.calls);
}
InterruptVector TrackingServices::GetInterruptVector(std::uint8_t number) {
  return Forward<InterruptVector>("GetInterruptVector", false, false, [&] {
    return process_.GetInterruptVector(number);
  });
}
void TrackingServices::SetInterruptVector(std::uint8_t number,
                                          InterruptVector vector) {
  if (!Enter("SetInterruptVector", false)) return;
  process_.SetInterruptVector(number, vector);
  Leave(tracker_.calls);
}
DosResult<std::uint16_t> TrackingServices::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  return Forward<DosResult<std::uint16_t>>(
      "ResizeProgramMemory", true, false,
      [&] { return process_.ResizeProgramMemory(paragraphs); });
}
std::uint16_t TrackingServices::ProgramMemory() {
  return Forward<std::uint16_t>("ProgramMemory", false, false,
                                [&] { return process_.ProgramMemory(); });
}
DosStatus TrackingServices::DirectConsoleOutput(std::uint8_t byte) {
  return Forward<DosStatus>("DirectConsoleOutput", true, true,
                            [&] { return process_.DirectConsoleOutput(byte); });
}
void TrackingServices::WaitForKey() {
  if (!Enter("WaitForKey", false)) return;
  process_.WaitForKey();
  Leave(tracker_.calls);
}
DosStatus TrackingServices::ResetDisks() {
  return Forward<DosStatus>("ResetDisks", true, false,
                            [&] { return process_.ResetDisks(); });
}
std::uint16_t TrackingServices::ExtendedError() {
  return Forward<std::uint16_t>("ExtendedError", false, false,
                                [&] { return process_.ExtendedError(); });
}
std::uint8_t TrackingServices::VideoMode() {
  return Forward<std::uint8_t>("VideoMode", false, false,
                               [&] { return process_.VideoMode(); });
}
CursorPosition TrackingServices::GetCursorPosition() {
  return Forward<CursorPosition>("GetCursorPosition", false, false,
                                 [&] { return process_.GetCursorPosition(); });
}
CursorShape TrackingServices::GetCursorShape() {
  return Forward<CursorShape>("GetCursorShape", false, false,
                              [&] { return process_.GetCursorShape(); });
}
void TrackingServices::SetCursorPosition(CursorPosition position) {
  if (!Enter("SetCursorPosition", false)) return;
  process_.SetCursorPosition(position);
  Leave(tracker_.calls);
}
void TrackingServices::SetCursorShape(CursorShape shape) {
  if (!Enter("SetCursorShape", false)) return;
  process_.SetCursorShape(shape);
  Leave(tracker_.calls);
}
DosResult<std::uint16_t> TrackingServices::DeviceInformation(DosHandle handle) {
  return Forward<DosResult<std::uint16_t>>(
      "DeviceInformation", true, false,
      [&] { return process_.DeviceInformation(handle); });
}
DosStatus TrackingServices::SetDeviceInformation(DosHandle handle,
                                                 std::uint16_t info) {
  return Forward<DosStatus>("SetDeviceInformation", true, false, [&] {
    return process_.SetDeviceInformation(handle, info);
  });
}
DosResult<bool> TrackingServices::InputReady(DosHandle handle) {
  return Forward<DosResult<bool>>("InputReady", true, false,
                                  [&] { return process_.InputReady(handle); });
}
std::uint8_t TrackingServices::CurrentDrive() {
  return Forward<std::uint8_t>("CurrentDrive", false, false,
                               [&] { return process_.CurrentDrive(); });
}
DosResult<std::string> TrackingServices::CurrentDirectory(std::uint8_t drive) {
  return Forward<DosResult<std::string>>("CurrentDirectory", true, false, [&] {
    return process_.CurrentDirectory(drive);
  });
}
DosResult<DosHandle> TrackingServices::OpenFile(const std::string& path,
                                                OpenAccess access) {
  return Forward<DosResult<DosHandle>>(
      "OpenFile", true, false, [&] { return process_.OpenFile(path, access); });
}
DosResult<DosHandle> TrackingServices::CreateFile(const std::string& path,
                                                  std::uint8_t attributes) {
  return Forward<DosResult<DosHandle>>("CreateFile", true, false, [&] {
    return process_.CreateFile(path, attributes);
  });
}
DosResult<DosHandle> TrackingServices::CreateNewFile(const std::string& path,
                                                     std::uint8_t attributes) {
  return Forward<DosResult<DosHandle>>("CreateNewFile", true, false, [&] {
    return process_.CreateNewFile(path, attributes);
  });
}
DosStatus TrackingServices::CloseFile(DosHandle handle) {
  return Forward<DosStatus>("CloseFile", true, false,
                            [&] { return process_.CloseFile(handle); });
}
DosResult<std::size_t> TrackingServices::ReadFile(
    DosHandle handle, std::span<std::uint8_t> buffer) {
  return Forward<DosResult<std::size_t>>("ReadFile", true, false, [&] {
    return process_.ReadFile(handle, buffer);
  });
}
DosResult<std::size_t> TrackingServices::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  return Forward<DosResult<std::size_t>>(
      "WriteFile", true, handle == kStandardOutput,
      [&] { return process_.WriteFile(handle, data); });
}
DosResult<std::uint64_t> TrackingServices::SeekFile(DosHandle handle,
                                                    SeekOrigin origin,
                                                    std::int64_t offset) {
  return Forward<DosResult<std::uint64_t>>("SeekFile", true, false, [&] {
    return process_.SeekFile(handle, origin, offset);
  });
}
DosStatus TrackingServices::CommitFile(DosHandle handle) {
  if (tracker_.skip_commit) {
    // The call is made and counted, but nothing reaches the disk.
    if (!Enter("CommitFile", false)) return Unpowered<DosStatus>();
    Leave(tracker_.calls);
    return DosStatus::Ok();
  }
  return Forward<DosStatus>("CommitFile", true, false,
                            [&] { return process_.CommitFile(handle); });
}
DosResult<FileDateTime> TrackingServices::GetFileDateTime(DosHandle handle) {
  return Forward<DosResult<FileDateTime>>("GetFileDateTime", true, false, [&] {
    return process_.GetFileDateTime(handle);
  });
}
DosStatus TrackingServices::SetFileDateTime(DosHandle handle,
                                            FileDateTime stamp) {
  return Forward<DosStatus>("SetFileDateTime", true, false, [&] {
    return process_.SetFileDateTime(handle, stamp);
  });
}
DosResult<FileIdentity> TrackingServices::GetFileIdentity(DosHandle handle) {
  return Forward<DosResult<FileIdentity>>("GetFileIdentity", true, false, [&] {
    return process_.GetFileIdentity(handle);
  });
}
DosResult<DosHandle> TrackingServices::DuplicateHandle(DosHandle handle) {
  return Forward<DosResult<DosHandle>>("DuplicateHandle", true, false, [&] {
    return process_.DuplicateHandle(handle);
  });
}
DosStatus TrackingServices::ForceDuplicateHandle(DosHandle handle,
                                                 DosHandle target) {
  return Forward<DosStatus>("ForceDuplicateHandle", true, false, [&] {
    return process_.ForceDuplicateHandle(handle, target);
  });
}
DosStatus TrackingServices::DeleteFile(const std::string& path) {
  return Forward<DosStatus>("DeleteFile", true, false,
                            [&] { return process_.DeleteFile(path); });
}
DosStatus TrackingServices::RenameFile(const std::string& from,
                                       const std::string& to) {
  return Forward<DosStatus>("RenameFile", true, false,
                            [&] { return process_.RenameFile(from, to); });
}
DosResult<DosHandle> TrackingServices::CreateUnnamedFile(
    const std::string& directory) {
  return Forward<DosResult<DosHandle>>("CreateUnnamedFile", true, false, [&] {
    return process_.CreateUnnamedFile(directory);
  });
}
DosStatus TrackingServices::PlaceFile(DosHandle handle, const std::string& path,
                                      std::optional<FileIdentity> replacing) {
  return Forward<DosStatus>("PlaceFile", true, false, [&] {
    return process_.PlaceFile(handle, path, replacing);
  });
}
DosStatus TrackingServices::CopyFileContents(DosHandle from, DosHandle to) {
  return Forward<DosStatus>("CopyFileContents", true, false, [&] {
    return process_.CopyFileContents(from, to);
  });
}
DosResult<std::string> TrackingServices::LongFileName(const std::string& path) {
  return Forward<DosResult<std::string>>(
      "LongFileName", true, false, [&] { return process_.LongFileName(path); });
}
DosResult<std::uint8_t> TrackingServices::GetFileAttributes(
    const std::string& path) {
  return Forward<DosResult<std::uint8_t>>(
      "GetFileAttributes", true, false,
      [&] { return process_.GetFileAttributes(path); });
}
DosStatus TrackingServices::SetFileAttributes(const std::string& path,
                                              std::uint8_t attributes) {
  return Forward<DosStatus>("SetFileAttributes", true, false, [&] {
    return process_.SetFileAttributes(path, attributes);
  });
}
FindRecord* TrackingServices::TransferArea() {
  return Forward<FindRecord*>("TransferArea", false, false,
                              [&] { return process_.TransferArea(); });
}
void TrackingServices::SetTransferArea(FindRecord* area) {
  if (!Enter("SetTransferArea", false)) return;
  process_.SetTransferArea(area);
  Leave(tracker_.calls);
}
DosStatus TrackingServices::FindFirst(const std::string& pattern,
                                      std::uint8_t attribute_mask) {
  return Forward<DosStatus>("FindFirst", true, false, [&] {
    return process_.FindFirst(pattern, attribute_mask);
  });
}
DosStatus TrackingServices::FindNext() {
  return Forward<DosStatus>("FindNext", true, false,
                            [&] { return process_.FindNext(); });
}
DosStatus TrackingServices::Execute(const std::string& program,
                                    const std::string& tail) {
  struct Deeper {
    Tracker& tracker;
    explicit Deeper(Tracker& t) : tracker(t) { ++tracker.depth; }
    ~Deeper() { --tracker.depth; }
  };
  return Forward<DosStatus>("Execute", true, false, [&] {
    Deeper deeper(tracker_);
    return process_.Execute(program, tail);
  });
}
std::uint8_t TrackingServices::ChildReturnCode() {
  return Forward<std::uint8_t>("ChildReturnCode", false, false,
                               [&] { return process_.ChildReturnCode(); });
}
void TrackingServices::SetEnvironmentStrings(std::vector<std::string> strings) {
  if (!Enter("SetEnvironmentStrings", false)) return;
  process_.SetEnvironmentStrings(std::move(strings));
}
bool TrackingServices::TakeBreak() {
  return Forward<bool>("TakeBreak", false, false,
                       [&] { return process_.TakeBreak(); });
}
DosStatus TrackingServices::MakeDirectory(const std::string& path) {
  return Forward<DosStatus>("MakeDirectory", true, false,
                            [&] { return process_.MakeDirectory(path); });
}
DosStatus TrackingServices::RemoveDirectory(const std::string& path) {
  return Forward<DosStatus>("RemoveDirectory", true, false,
                            [&] { return process_.RemoveDirectory(path); });
}
DosStatus TrackingServices::ChangeDirectory(const std::string& path) {
  return Forward<DosStatus>("ChangeDirectory", true, false,
                            [&] { return process_.ChangeDirectory(path); });
}
platform::DosServices::ProgramSearch TrackingServices::ProgramSearchOrder() {
  return Forward<ProgramSearch>("ProgramSearchOrder", false, false,
                                [&] { return process_.ProgramSearchOrder(); });
}
std::size_t TrackingServices::MaxFullNameLength() {
  return Forward<std::size_t>("MaxFullNameLength", false, false,
                              [&] { return process_.MaxFullNameLength(); });
}
std::size_t TrackingServices::MaxCommandLength() {
  return Forward<std::size_t>("MaxCommandLength", false, false,
                              [&] { return process_.MaxCommandLength(); });
}
std::size_t TrackingServices::MaxSearchPatternLength() {
  return Forward<std::size_t>("MaxSearchPatternLength", false, false, [&] {
    return process_.MaxSearchPatternLength();
  });
}
std::string_view TrackingServices::PathSeparators() {
  return Forward<std::string_view>("PathSeparators", false, false,
                                   [&] { return process_.PathSeparators(); });
}
std::size_t TrackingServices::MaxNameLength() {
  return Forward<std::size_t>("MaxNameLength", false, false,
                              [&] { return process_.MaxNameLength(); });
}

}  // namespace faults
