// A forwarding decorator over a simulated process that every program of a
// fault run is started through, the suite's interpreter and lister
// included, so that one tracker sees every DOS call of every process.
//
// It records each call that a fault rule can fail (with the process depth
// and whether it wrote towards the screen), stops a run that makes far more
// calls than any of these scenarios needs (a hang), and can cut the
// machine's power right after the Nth call: the machine drops everything
// not committed, and the program's next call throws a PowerCut, which
// nothing in the frame, the interpreter or the lister catches. Once the
// power is off no call reaches the machine; the calls that destructors make
// (closing handles on the way out) fail instead of throwing.
#ifndef TESTS_FAULTS_TRACKING_SERVICES_H_
#define TESTS_FAULTS_TRACKING_SERVICES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"

namespace faults {

// Thrown out of the run when the power goes.
struct PowerCut {};
// Thrown when a run makes more calls than Tracker::call_limit.
struct Runaway {};

struct Tracker {
  explicit Tracker(platform::simulated::SimulatedMachine& m) : machine(m) {}

  struct Call {
    std::string service;
    int depth = 0;        // 0: the program, 1: the interpreter, 2: its child
    bool screen = false;  // DirectConsoleOutput, or a write to handle 1
  };

  platform::simulated::SimulatedMachine& machine;
  // Every call that a fault rule counts, in order.
  std::vector<Call> failable;
  long calls = 0;
  long call_limit = 200000;
  // Cut the power right after this call (counting every call); 0: never.
  long cut_after = 0;
  bool power_off = false;
  // A sweep that does not make its copies durable: CommitFile does nothing.
  bool skip_commit = false;
  int depth = 0;

  // The power is back and no cut is planned.
  void PowerBack() {
    power_off = false;
    cut_after = 0;
    skip_commit = false;
    calls = 0;
    failable.clear();
  }
};

class TrackingServices : public platform::DosServices {
 public:
  TrackingServices(platform::simulated::SimulatedProcess& process,
                   Tracker& tracker)
      : process_(process), tracker_(tracker), depth_(tracker.depth) {}

  platform::DosVersion Version() override;
  std::string CommandTailBytes() override;
  std::vector<std::string> EnvironmentStrings() override;
  bool BreakChecking() override;
  void SetBreakChecking(bool on) override;
  platform::InterruptVector GetInterruptVector(std::uint8_t number) override;
  void SetInterruptVector(std::uint8_t number,
                          platform::InterruptVector vector) override;
  platform::DosResult<std::uint16_t> ResizeProgramMemory(
      std::uint16_t paragraphs) override;
  std::uint16_t ProgramMemory() override;
  platform::DosStatus DirectConsoleOutput(std::uint8_t byte) override;
  void WaitForKey() override;
  platform::DosStatus ResetDisks() override;
  std::uint16_t ExtendedError() override;
  std::uint8_t VideoMode() override;
  platform::CursorPosition GetCursorPosition() override;
  platform::CursorShape GetCursorShape() override;
  void SetCursorPosition(platform::CursorPosition position) override;
  void SetCursorShape(platform::CursorShape shape) override;
  platform::DosResult<std::uint16_t> DeviceInformation(
      platform::DosHandle handle) override;
  platform::DosStatus SetDeviceInformation(platform::DosHandle handle,
                                           std::uint16_t info) override;
  platform::DosResult<bool> InputReady(platform::DosHandle handle) override;
  std::uint8_t CurrentDrive() override;
  platform::DosResult<std::string> CurrentDirectory(
      std::uint8_t drive) override;
  platform::DosResult<platform::DosHandle> OpenFile(
      const std::string& path, platform::OpenAccess access) override;
  platform::DosResult<platform::DosHandle> CreateFile(
      const std::string& path, std::uint8_t attributes) override;
  platform::DosResult<platform::DosHandle> CreateNewFile(
      const std::string& path, std::uint8_t attributes) override;
  platform::DosStatus CloseFile(platform::DosHandle handle) override;
  platform::DosResult<std::size_t> ReadFile(
      platform::DosHandle handle, std::span<std::uint8_t> buffer) override;
  platform::DosResult<std::size_t> WriteFile(
      platform::DosHandle handle, std::span<const std::uint8_t> data) override;
  platform::DosResult<std::uint64_t> SeekFile(platform::DosHandle handle,
                                              platform::SeekOrigin origin,
                                              std::int64_t offset) override;
  platform::DosStatus CommitFile(platform::DosHandle handle) override;
  platform::DosResult<platform::FileDateTime> GetFileDateTime(
      platform::DosHandle handle) override;
  platform::DosStatus SetFileDateTime(platform::DosHandle handle,
                                      platform::FileDateTime stamp) override;
  platform::DosResult<platform::FileIdentity> GetFileIdentity(
      platform::DosHandle handle) override;
  platform::DosResult<platform::DosHandle> DuplicateHandle(
      platform::DosHandle handle) override;
  platform::DosStatus ForceDuplicateHandle(platform::DosHandle handle,
                                           platform::DosHandle target) override;
  platform::DosStatus DeleteFile(const std::string& path) override;
  platform::DosStatus RenameFile(const std::string& from,
                                 const std::string& to) override;
  platform::DosResult<platform::DosHandle> CreateUnnamedFile(
      const std::string& directory) override;
  platform::DosStatus PlaceFile(
      platform::DosHandle handle, const std::string& path,
      std::optional<platform::FileIdentity> replacing) override;
  platform::DosStatus CopyFileContents(platform::DosHandle from,
                                       platform::DosHandle to) override;
  platform::DosResult<std::string> LongFileName(
      const std::string& path) override;
  platform::DosResult<std::uint8_t> GetFileAttributes(
      const std::string& path) override;
  platform::DosStatus SetFileAttributes(const std::string& path,
                                        std::uint8_t attributes) override;
  platform::FindRecord* TransferArea() override;
  void SetTransferArea(platform::FindRecord* area) override;
  platform::DosStatus FindFirst(const std::string& pattern,
                                std::uint8_t attribute_mask) override;
  platform::DosStatus FindNext() override;
  platform::DosStatus Execute(const std::string& program,
                              const std::string& tail) override;
  std::uint8_t ChildReturnCode() override;
  void SetEnvironmentStrings(std::vector<std::string> strings) override;
  bool TakeBreak() override;
  platform::DosStatus MakeDirectory(const std::string& path) override;
  platform::DosStatus RemoveDirectory(const std::string& path) override;
  platform::DosStatus ChangeDirectory(const std::string& path) override;
  ProgramSearch ProgramSearchOrder() override;
  std::size_t MaxFullNameLength() override;
  std::size_t MaxCommandLength() override;
  std::size_t MaxSearchPatternLength() override;
  std::string_view PathSeparators() override;
  std::size_t MaxNameLength() override;

 private:
  // What a call answers once the power is off.
  template <class Result>
  static Result Unpowered() {
    const platform::DosStatus off = platform::DosStatus::Critical(
        {platform::critical_error::kNotReady, true});
    if constexpr (std::is_same_v<Result, platform::DosStatus>) {
      return off;
    } else if constexpr (requires(Result r) { r.status; }) {
      Result result{};
      result.status = off;
      return result;
    } else {
      return Result{};
    }
  }

  // False when the power is off: the call must not reach the machine.
  bool Enter(const char* service, bool failable, bool screen = false);
  // Cuts the power when the call that Enter counted as `number` is the
  // chosen one; for Execute that is once the child has ended.
  void Leave(long number);

  template <class Result, class Call>
  Result Forward(const char* service, bool failable, bool screen, Call call) {
    if (!Enter(service, failable, screen)) return Unpowered<Result>();
    long number = tracker_.calls;
    Result result = call();
    Leave(number);
    return result;
  }

  platform::simulated::SimulatedProcess& process_;
  Tracker& tracker_;
  int depth_;
};

}  // namespace faults

#endif  // TESTS_FAULTS_TRACKING_SERVICES_H_
