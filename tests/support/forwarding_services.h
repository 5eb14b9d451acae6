// A DosServices that hands every call to another implementation, the
// simulated machine's or the host's, so that a decorator (a tracker, a fault
// injector) overrides only what it changes.
#ifndef TESTS_SUPPORT_FORWARDING_SERVICES_H_
#define TESTS_SUPPORT_FORWARDING_SERVICES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos_services.h"

namespace platform::testing {

class ForwardingServices : public DosServices {
 public:
  explicit ForwardingServices(DosServices& target) : target_(target) {}

  DosServices& target() { return target_; }

  DosVersion Version() override;
  std::string CommandTailBytes() override;
  std::vector<std::string> EnvironmentStrings() override;
  bool BreakChecking() override;
  void SetBreakChecking(bool on) override;
  InterruptVector GetInterruptVector(std::uint8_t number) override;
  void SetInterruptVector(std::uint8_t number, InterruptVector vector) override;
  DosResult<std::uint16_t> ResizeProgramMemory(
      std::uint16_t paragraphs) override;
  std::uint16_t ProgramMemory() override;
  DosStatus DirectConsoleOutput(std::uint8_t byte) override;
  void WaitForKey() override;
  DosStatus ResetDisks() override;
  std::uint16_t ExtendedError() override;
  std::uint8_t VideoMode() override;
  CursorPosition GetCursorPosition() override;
  CursorShape GetCursorShape() override;
  void SetCursorPosition(CursorPosition position) override;
  void SetCursorShape(CursorShape shape) override;
  DosResult<std::uint16_t> DeviceInformation(DosHandle handle) override;
  DosStatus SetDeviceInformation(DosHandle handle, std::uint16_t info) override;
  DosResult<bool> InputReady(DosHandle handle) override;
  std::uint8_t CurrentDrive() override;
  DosResult<std::string> CurrentDirectory(std::uint8_t drive) override;
  DosResult<DosHandle> OpenFile(const std::string& path,
                                OpenAccess access) override;
  DosResult<DosHandle> CreateFile(const std::string& path,
                                  std::uint8_t attributes) override;
  DosResult<DosHandle> CreateNewFile(const std::string& path,
                                     std::uint8_t attributes) override;
  DosStatus CloseFile(DosHandle handle) override;
  DosResult<std::size_t> ReadFile(DosHandle handle,
                                  std::span<std::uint8_t> buffer) override;
  DosResult<std::size_t> WriteFile(DosHandle handle,
                                   std::span<const std::uint8_t> data) override;
  DosResult<std::uint64_t> SeekFile(DosHandle handle, SeekOrigin origin,
                                    std::int64_t offset) override;
  DosStatus CommitFile(DosHandle handle) override;
  DosResult<FileDateTime> GetFileDateTime(DosHandle handle) override;
  DosStatus SetFileDateTime(DosHandle handle, FileDateTime stamp) override;
  DosResult<FileIdentity> GetFileIdentity(DosHandle handle) override;
  DosResult<DosHandle> DuplicateHandle(DosHandle handle) override;
  DosStatus ForceDuplicateHandle(DosHandle handle, DosHandle target) override;
  DosStatus DeleteFile(const std::string& path) override;
  DosStatus RenameFile(const std::string& from, const std::string& to) override;
  DosResult<DosHandle> CreateUnnamedFile(const std::string& directory) override;
  DosStatus PlaceFile(DosHandle handle, const std::string& path,
                      std::optional<FileIdentity> replacing) override;
  DosStatus CopyFileContents(DosHandle from, DosHandle to) override;
  DosResult<std::string> LongFileName(const std::string& path) override;
  DosResult<std::string> KeptNamePath(const std::string& source,
                                      const std::string& directory) override;
  DosResult<std::uint8_t> GetFileAttributes(const std::string& path) override;
  DosStatus SetFileAttributes(const std::string& path,
                              std::uint8_t attributes) override;
  DosResult<std::string> ShortFileName(const std::string& path) override;
  DosStatus LockFileRegion(DosHandle handle, std::uint32_t offset,
                           std::uint32_t length, bool lock) override;
  void RemoveLeftovers(const std::string& directory) override;
  FindRecord* TransferArea() override;
  void SetTransferArea(FindRecord* area) override;
  DosStatus FindFirst(const std::string& pattern,
                      std::uint8_t attribute_mask) override;
  DosStatus FindNext() override;
  DosStatus Execute(const std::string& program,
                    const std::string& tail) override;
  std::uint8_t ChildReturnCode() override;
  void SetEnvironmentStrings(std::vector<std::string> strings) override;
  bool TakeBreak() override;
  DosStatus MakeDirectory(const std::string& path) override;
  DosStatus RemoveDirectory(const std::string& path) override;
  DosStatus ChangeDirectory(const std::string& path) override;
  ProgramSearch ProgramSearchOrder() override;
  InterpreterKind InterpreterKindOf(const std::string& program) override;
  bool QuotedNames() override;
  std::size_t MaxFullNameLength() override;
  std::size_t MaxCommandLength() override;
  std::string_view PathSeparators() override;
  std::size_t MaxNameLength() override;
  std::size_t MaxSearchPatternLength() override;

 protected:
  // Called as each call begins. A status ends the call there, without
  // reaching the target: it is what the call reports, and a call that
  // reports no status does nothing and gives its type's empty value.
  virtual std::optional<DosStatus> Before(Service) { return std::nullopt; }
  // Called when a call that Before let through has returned, with the
  // status it reported (success for a call that reports none).
  virtual void After(Service, const DosStatus& /*reported*/) {}

  // Runs `call` between Before and After, as every forwarded call does.
  template <class Result, class Call>
  Result Forward(Service service, Call call) {
    if (std::optional<DosStatus> stopped = Before(service)) {
      return Stopped<Result>(*stopped);
    }
    if constexpr (std::is_void_v<Result>) {
      call();
      After(service, DosStatus::Ok());
    } else {
      Result result = call();
      After(service, Reported(result));
      return result;
    }
  }

 private:
  template <class Result>
  static DosStatus Reported(const Result& result) {
    if constexpr (std::is_same_v<Result, DosStatus>) {
      return result;
    } else if constexpr (requires(Result r) { r.status; }) {
      return result.status;
    } else {
      return DosStatus::Ok();
    }
  }

  template <class Result>
  static Result Stopped(const DosStatus& status) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else if constexpr (std::is_same_v<Result, DosStatus>) {
      return status;
    } else if constexpr (requires(Result r) { r.status; }) {
      Result result{};
      result.status = status;
      return result;
    } else {
      return Result{};
    }
  }

  DosServices& target_;
};

}  // namespace platform::testing

#endif  // TESTS_SUPPORT_FORWARDING_SERVICES_H_
