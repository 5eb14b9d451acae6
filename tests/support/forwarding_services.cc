#include "tests/support/forwarding_services.h"

#include <utility>

namespace platform::testing {

DosVersion ForwardingServices::Version() {
  return Forward<DosVersion>(Service::kVersion,
                             [&] { return target_.Version(); });
}
std::string ForwardingServices::CommandTailBytes() {
  return Forward<std::string>(Service::kCommandTailBytes,
                              [&] { return target_.CommandTailBytes(); });
}
std::vector<std::string> ForwardingServices::EnvironmentStrings() {
  return Forward<std::vector<std::string>>(Service::kEnvironmentStrings, [&] {
    return target_.EnvironmentStrings();
  });
}
bool ForwardingServices::BreakChecking() {
  return Forward<bool>(Service::kBreakChecking,
                       [&] { return target_.BreakChecking(); });
}
void ForwardingServices::SetBreakChecking(bool on) {
  return Forward<void>(Service::kSetBreakChecking,
                       [&] { return target_.SetBreakChecking(on); });
}
InterruptVector ForwardingServices::GetInterruptVector(std::uint8_t number) {
  return Forward<InterruptVector>(Service::kGetInterruptVector, [&] {
    return target_.GetInterruptVector(number);
  });
}
void ForwardingServices::SetInterruptVector(std::uint8_t number,
                                            InterruptVector vector) {
  return Forward<void>(Service::kSetInterruptVector, [&] {
    return target_.SetInterruptVector(number, vector);
  });
}
DosResult<std::uint16_t> ForwardingServices::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  return Forward<DosResult<std::uint16_t>>(Service::kResizeProgramMemory, [&] {
    return target_.ResizeProgramMemory(paragraphs);
  });
}
std::uint16_t ForwardingServices::ProgramMemory() {
  return Forward<std::uint16_t>(Service::kProgramMemory,
                                [&] { return target_.ProgramMemory(); });
}
DosStatus ForwardingServices::DirectConsoleOutput(std::uint8_t byte) {
  return Forward<DosStatus>(Service::kDirectConsoleOutput,
                            [&] { return target_.DirectConsoleOutput(byte); });
}
void ForwardingServices::WaitForKey() {
  return Forward<void>(Service::kWaitForKey,
                       [&] { return target_.WaitForKey(); });
}
DosStatus ForwardingServices::ResetDisks() {
  return Forward<DosStatus>(Service::kResetDisks,
                            [&] { return target_.ResetDisks(); });
}
std::uint16_t ForwardingServices::ExtendedError() {
  return Forward<std::uint16_t>(Service::kExtendedError,
                                [&] { return target_.ExtendedError(); });
}
std::uint8_t ForwardingServices::VideoMode() {
  return Forward<std::uint8_t>(Service::kVideoMode,
                               [&] { return target_.VideoMode(); });
}
CursorPosition ForwardingServices::GetCursorPosition() {
  return Forward<CursorPosition>(Service::kGetCursorPosition,
                                 [&] { return target_.GetCursorPosition(); });
}
CursorShape ForwardingServices::GetCursorShape() {
  return Forward<CursorShape>(Service::kGetCursorShape,
                              [&] { return target_.GetCursorShape(); });
}
void ForwardingServices::SetCursorPosition(CursorPosition position) {
  return Forward<void>(Service::kSetCursorPosition,
                       [&] { return target_.SetCursorPosition(position); });
}
void ForwardingServices::SetCursorShape(CursorShape shape) {
  return Forward<void>(Service::kSetCursorShape,
                       [&] { return target_.SetCursorShape(shape); });
}
DosResult<std::uint16_t> ForwardingServices::DeviceInformation(
    DosHandle handle) {
  return Forward<DosResult<std::uint16_t>>(Service::kDeviceInformation, [&] {
    return target_.DeviceInformation(handle);
  });
}
DosStatus ForwardingServices::SetDeviceInformation(DosHandle handle,
                                                   std::uint16_t info) {
  return Forward<DosStatus>(Service::kSetDeviceInformation, [&] {
    return target_.SetDeviceInformation(handle, info);
  });
}
DosResult<bool> ForwardingServices::InputReady(DosHandle handle) {
  return Forward<DosResult<bool>>(Service::kInputReady,
                                  [&] { return target_.InputReady(handle); });
}
std::uint8_t ForwardingServices::CurrentDrive() {
  return Forward<std::uint8_t>(Service::kCurrentDrive,
                               [&] { return target_.CurrentDrive(); });
}
DosResult<std::string> ForwardingServices::CurrentDirectory(
    std::uint8_t drive) {
  return Forward<DosResult<std::string>>(Service::kCurrentDirectory, [&] {
    return target_.CurrentDirectory(drive);
  });
}
DosResult<DosHandle> ForwardingServices::OpenFile(const std::string& path,
                                                  OpenAccess access) {
  return Forward<DosResult<DosHandle>>(
      Service::kOpenFile, [&] { return target_.OpenFile(path, access); });
}
DosResult<DosHandle> ForwardingServices::CreateFile(const std::string& path,
                                                    std::uint8_t attributes) {
  return Forward<DosResult<DosHandle>>(Service::kCreateFile, [&] {
    return target_.CreateFile(path, attributes);
  });
}
DosStatus ForwardingServices::CloseFile(DosHandle handle) {
  return Forward<DosStatus>(Service::kCloseFile,
                            [&] { return target_.CloseFile(handle); });
}
DosResult<std::size_t> ForwardingServices::ReadFile(
    DosHandle handle, std::span<std::uint8_t> buffer) {
  return Forward<DosResult<std::size_t>>(
      Service::kReadFile, [&] { return target_.ReadFile(handle, buffer); });
}
DosResult<std::size_t> ForwardingServices::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  return Forward<DosResult<std::size_t>>(
      Service::kWriteFile, [&] { return target_.WriteFile(handle, data); });
}
DosResult<std::uint64_t> ForwardingServices::SeekFile(DosHandle handle,
                                                      SeekOrigin origin,
                                                      std::int64_t offset) {
  return Forward<DosResult<std::uint64_t>>(Service::kSeekFile, [&] {
    return target_.SeekFile(handle, origin, offset);
  });
}
DosStatus ForwardingServices::CommitFile(DosHandle handle) {
  return Forward<DosStatus>(Service::kCommitFile,
                            [&] { return target_.CommitFile(handle); });
}
DosResult<FileDateTime> ForwardingServices::GetFileDateTime(DosHandle handle) {
  return Forward<DosResult<FileDateTime>>(Service::kGetFileDateTime, [&] {
    return target_.GetFileDateTime(handle);
  });
}
DosStatus ForwardingServices::SetFileDateTime(DosHandle handle,
                                              FileDateTime stamp) {
  return Forward<DosStatus>(Service::kSetFileDateTime, [&] {
    return target_.SetFileDateTime(handle, stamp);
  });
}
DosResult<FileIdentity> ForwardingServices::GetFileIdentity(DosHandle handle) {
  return Forward<DosResult<FileIdentity>>(Service::kGetFileIdentity, [&] {
    return target_.GetFileIdentity(handle);
  });
}
DosResult<DosHandle> ForwardingServices::DuplicateHandle(DosHandle handle) {
  return Forward<DosResult<DosHandle>>(Service::kDuplicateHandle, [&] {
    return target_.DuplicateHandle(handle);
  });
}
DosStatus ForwardingServices::ForceDuplicateHandle(DosHandle handle,
                                                   DosHandle target) {
  return Forward<DosStatus>(Service::kForceDuplicateHandle, [&] {
    return target_.ForceDuplicateHandle(handle, target);
  });
}
DosStatus ForwardingServices::DeleteFile(const std::string& path) {
  return Forward<DosStatus>(Service::kDeleteFile,
                            [&] { return target_.DeleteFile(path); });
}
DosStatus ForwardingServices::RenameFile(const std::string& from,
                                         const std::string& to) {
  return Forward<DosStatus>(Service::kRenameFile,
                            [&] { return target_.RenameFile(from, to); });
}
DosResult<DosHandle> ForwardingServices::CreateUnnamedFile(
    const std::string& directory) {
  return Forward<DosResult<DosHandle>>(Service::kCreateUnnamedFile, [&] {
    return target_.CreateUnnamedFile(directory);
  });
}
DosStatus ForwardingServices::PlaceFile(DosHandle handle,
                                        const std::string& path,
                                        std::optional<FileIdentity> replacing) {
  return Forward<DosStatus>(Service::kPlaceFile, [&] {
    return target_.PlaceFile(handle, path, replacing);
  });
}
DosStatus ForwardingServices::CopyFileContents(DosHandle from, DosHandle to) {
  return Forward<DosStatus>(Service::kCopyFileContents,
                            [&] { return target_.CopyFileContents(from, to); });
}
DosResult<std::string> ForwardingServices::LongFileName(
    const std::string& path) {
  return Forward<DosResult<std::string>>(
      Service::kLongFileName, [&] { return target_.LongFileName(path); });
}
DosResult<std::string> ForwardingServices::KeptNamePath(
    const std::string& source, const std::string& directory) {
  return Forward<DosResult<std::string>>(Service::kKeptNamePath, [&] {
    return target_.KeptNamePath(source, directory);
  });
}
DosResult<std::uint8_t> ForwardingServices::GetFileAttributes(
    const std::string& path) {
  return Forward<DosResult<std::uint8_t>>(Service::kGetFileAttributes, [&] {
    return target_.GetFileAttributes(path);
  });
}
DosStatus ForwardingServices::SetFileAttributes(const std::string& path,
                                                std::uint8_t attributes) {
  return Forward<DosStatus>(Service::kSetFileAttributes, [&] {
    return target_.SetFileAttributes(path, attributes);
  });
}
FindRecord* ForwardingServices::TransferArea() {
  return Forward<FindRecord*>(Service::kTransferArea,
                              [&] { return target_.TransferArea(); });
}
void ForwardingServices::SetTransferArea(FindRecord* area) {
  return Forward<void>(Service::kSetTransferArea,
                       [&] { return target_.SetTransferArea(area); });
}
DosStatus ForwardingServices::FindFirst(const std::string& pattern,
                                        std::uint8_t attribute_mask) {
  return Forward<DosStatus>(Service::kFindFirst, [&] {
    return target_.FindFirst(pattern, attribute_mask);
  });
}
DosStatus ForwardingServices::FindNext() {
  return Forward<DosStatus>(Service::kFindNext,
                            [&] { return target_.FindNext(); });
}
DosStatus ForwardingServices::Execute(const std::string& program,
                                      const std::string& tail) {
  return Forward<DosStatus>(Service::kExecute,
                            [&] { return target_.Execute(program, tail); });
}
std::uint8_t ForwardingServices::ChildReturnCode() {
  return Forward<std::uint8_t>(Service::kChildReturnCode,
                               [&] { return target_.ChildReturnCode(); });
}
void ForwardingServices::SetEnvironmentStrings(
    std::vector<std::string> strings) {
  return Forward<void>(Service::kSetEnvironmentStrings, [&] {
    return target_.SetEnvironmentStrings(std::move(strings));
  });
}
bool ForwardingServices::TakeBreak() {
  return Forward<bool>(Service::kTakeBreak,
                       [&] { return target_.TakeBreak(); });
}
DosStatus ForwardingServices::MakeDirectory(const std::string& path) {
  return Forward<DosStatus>(Service::kMakeDirectory,
                            [&] { return target_.MakeDirectory(path); });
}
DosStatus ForwardingServices::RemoveDirectory(const std::string& path) {
  return Forward<DosStatus>(Service::kRemoveDirectory,
                            [&] { return target_.RemoveDirectory(path); });
}
DosStatus ForwardingServices::ChangeDirectory(const std::string& path) {
  return Forward<DosStatus>(Service::kChangeDirectory,
                            [&] { return target_.ChangeDirectory(path); });
}
DosResult<std::string> ForwardingServices::ShortFileName(
    const std::string& path) {
  return Forward<DosResult<std::string>>(
      Service::kShortFileName, [&] { return target_.ShortFileName(path); });
}
DosStatus ForwardingServices::LockFileRegion(DosHandle handle,
                                             std::uint32_t offset,
                                             std::uint32_t length, bool lock) {
  return Forward<DosStatus>(Service::kLockFileRegion, [&] {
    return target_.LockFileRegion(handle, offset, length, lock);
  });
}
void ForwardingServices::RemoveLeftovers(const std::string& directory) {
  Forward<void>(Service::kRemoveLeftovers,
                [&] { target_.RemoveLeftovers(directory); });
}
DosServices::InterpreterKind ForwardingServices::InterpreterKindOf(
    const std::string& program) {
  return Forward<InterpreterKind>(Service::kInterpreterKindOf, [&] {
    return target_.InterpreterKindOf(program);
  });
}
bool ForwardingServices::QuotedNames() {
  return Forward<bool>(Service::kQuotedNames,
                       [&] { return target_.QuotedNames(); });
}
DosServices::ProgramSearch ForwardingServices::ProgramSearchOrder() {
  return Forward<ProgramSearch>(Service::kProgramSearchOrder,
                                [&] { return target_.ProgramSearchOrder(); });
}
std::size_t ForwardingServices::MaxFullNameLength() {
  return Forward<std::size_t>(Service::kMaxFullNameLength,
                              [&] { return target_.MaxFullNameLength(); });
}
std::size_t ForwardingServices::MaxCommandLength() {
  return Forward<std::size_t>(Service::kMaxCommandLength,
                              [&] { return target_.MaxCommandLength(); });
}
std::size_t ForwardingServices::MaxSearchPatternLength() {
  return Forward<std::size_t>(Service::kMaxSearchPatternLength,
                              [&] { return target_.MaxSearchPatternLength(); });
}

DosResult<DosHandle> ForwardingServices::CreateNewFile(const std::string& path,
                                                       std::uint8_t attributes) {
  return Forward<DosResult<DosHandle>>(Service::kCreateNewFile, [&] {
    return target_.CreateNewFile(path, attributes);
  });
}
std::string_view ForwardingServices::PathSeparators() {
  return Forward<std::string_view>(Service::kPathSeparators,
                                   [&] { return target_.PathSeparators(); });
}
std::size_t ForwardingServices::MaxNameLength() {
  return Forward<std::size_t>(Service::kMaxNameLength,
                              [&] { return target_.MaxNameLength(); });
}

}  // namespace platform::testing
