// A DOS machine just large enough to run the lister in process: files held
// in memory and found without regard to case, standard output kept in a
// string and standard error in another, and the failures the lister must survive (a failing read, a full
// disk under standard output). Every other service reports DOS error 1.
#ifndef TESTS_LISTER_FAKE_DOS_H_
#define TESTS_LISTER_FAKE_DOS_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_services.h"

namespace platform::lister::testing {

class FakeDos : public DosServices {
 public:
  // The command tail, without its CR.
  std::string tail;
  // Files by name; looked up in upper case.
  void PutFile(const std::string& name, std::string bytes) {
    files_[AsciiUpper(name)] = std::move(bytes);
  }
  // What went to handle 1, and in how many WriteFile calls.
  std::string out;
  // What went to handle 2.
  std::string err;
  int output_writes = 0;
  std::size_t largest_output_write = 0;
  // The Nth ReadFile (from 1) fails with a read fault; 0: none does.
  int fail_read = 0;
  // Standard output takes this many bytes, then the disk is full.
  std::optional<std::size_t> output_room;
  // Standard error takes this many bytes, then its disk is full.
  std::optional<std::size_t> error_room;
  // Every path given to OpenFile, in order.
  std::vector<std::string> opened;
  // Handles open now.
  std::size_t open_handles() const { return handles_.size(); }

  DosVersion Version() override { return {}; }
  std::string CommandTailBytes() override { return tail + "\r"; }
  std::vector<std::string> EnvironmentStrings() override { return {}; }
  bool BreakChecking() override { return false; }
  void SetBreakChecking(bool) override {}
  InterruptVector GetInterruptVector(std::uint8_t) override { return 0; }
  void SetInterruptVector(std::uint8_t, InterruptVector) override {}
  DosResult<std::uint16_t> ResizeProgramMemory(std::uint16_t) override {
    return {Unsupported()};
  }
  std::uint16_t ProgramMemory() override { return 0x1000; }
  DosStatus DirectConsoleOutput(std::uint8_t) override { return Unsupported(); }
  void WaitForKey() override {}
  DosStatus ResetDisks() override { return DosStatus::Ok(); }
  std::uint16_t ExtendedError() override { return 0; }
  std::uint8_t VideoMode() override { return 3; }
  CursorPosition GetCursorPosition() override { return {}; }
  CursorShape GetCursorShape() override { return {}; }
  void SetCursorPosition(CursorPosition) override {}
  void SetCursorShape(CursorShape) override {}
  DosResult<std::uint16_t> DeviceInformation(DosHandle) override {
    return {Unsupported()};
  }
  DosStatus SetDeviceInformation(DosHandle, std::uint16_t) override {
    return Unsupported();
  }
  DosResult<bool> InputReady(DosHandle) override { return {Unsupported()}; }
  std::uint8_t CurrentDrive() override { return 2; }
  DosResult<std::string> CurrentDirectory(std::uint8_t) override {
    return {DosStatus::Ok(), ""};
  }

  DosResult<DosHandle> OpenFile(const std::string& path,
                                OpenAccess access) override {
    opened.push_back(path);
    if (access != OpenAccess::kRead) {
      return {DosStatus::Error(dos_error::kAccessDenied)};
    }
    if (path.find('\\') != std::string::npos) {
      return {DosStatus::Error(dos_error::kPathNotFound)};
    }
    auto file = files_.find(AsciiUpper(path));
    if (file == files_.end()) {
      return {DosStatus::Error(dos_error::kFileNotFound)};
    }
    DosHandle handle = next_handle_++;
    handles_[handle] = Open{&file->second, 0};
    return {DosStatus::Ok(), handle};
  }
  DosResult<DosHandle> CreateFile(const std::string&, std::uint8_t) override {
    return {Unsupported()};
  }
  DosResult<DosHandle> CreateNewFile(const std::string&,
                                     std::uint8_t) override {
    return {Unsupported()};
  }
  DosStatus CloseFile(DosHandle handle) override {
    return handles_.erase(handle) == 1
               ? DosStatus::Ok()
               : DosStatus::Error(dos_error::kInvalidHandle);
  }
  DosResult<std::size_t> ReadFile(DosHandle handle,
                                  std::span<std::uint8_t> buffer) override {
    ++reads_;
    if (reads_ == fail_read) {
      return {DosStatus::Critical({critical_error::kReadFault, true})};
    }
    auto open = handles_.find(handle);
    if (open == handles_.end()) {
      return {DosStatus::Error(dos_error::kInvalidHandle)};
    }
    const std::string& bytes = *open->second.bytes;
    std::uint64_t at =
        std::min<std::uint64_t>(open->second.position, bytes.size());
    std::size_t count = std::min<std::size_t>(
        buffer.size(), static_cast<std::size_t>(bytes.size() - at));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count,
                buffer.begin());
    open->second.position += count;
    return {DosStatus::Ok(), count};
  }
  DosResult<std::size_t> WriteFile(
      DosHandle handle, std::span<const std::uint8_t> data) override {
    if (handle == kStandardError) {
      std::size_t count = data.size();
      if (error_room) {
        count = std::min(count,
                         *error_room - std::min(*error_room, err.size()));
      }
      err.append(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
      return {DosStatus::Ok(), count};
    }
    if (handle != kStandardOutput) {
      return {DosStatus::Error(dos_error::kAccessDenied)};
    }
    ++output_writes;
    largest_output_write = std::max(largest_output_write, data.size());
    std::size_t count = data.size();
    if (output_room) {
      count =
          std::min(count, *output_room - std::min(*output_room, out.size()));
    }
    out.append(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
    return {DosStatus::Ok(), count};
  }
  DosResult<std::uint64_t> SeekFile(DosHandle handle, SeekOrigin origin,
                                    std::int64_t offset) override {
    auto open = handles_.find(handle);
    if (open == handles_.end()) {
      return {DosStatus::Error(dos_error::kInvalidHandle)};
    }
    std::int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) {
      base = static_cast<std::int64_t>(open->second.position);
    } else if (origin == SeekOrigin::kEnd) {
      base = static_cast<std::int64_t>(open->second.bytes->size());
    }
    if (base + offset < 0)
      return {DosStatus::Error(dos_error::kInvalidFunction)};
    open->second.position = static_cast<std::uint64_t>(base + offset);
    return {DosStatus::Ok(), open->second.position};
  }
  DosStatus CommitFile(DosHandle) override { return Unsupported(); }
  DosResult<FileDateTime> GetFileDateTime(DosHandle) override {
    return {Unsupported()};
  }
  DosStatus SetFileDateTime(DosHandle, FileDateTime) override {
    return Unsupported();
  }
  DosResult<FileIdentity> GetFileIdentity(DosHandle) override {
    return {Unsupported()};
  }
  DosResult<DosHandle> DuplicateHandle(DosHandle) override {
    return {Unsupported()};
  }
  DosStatus ForceDuplicateHandle(DosHandle, DosHandle) override {
    return Unsupported();
  }
  DosStatus DeleteFile(const std::string&) override { return Unsupported(); }
  DosStatus RenameFile(const std::string&, const std::string&) override {
    return Unsupported();
  }
  DosResult<DosHandle> CreateUnnamedFile(const std::string&) override {
    return {Unsupported()};
  }
  DosStatus PlaceFile(DosHandle, const std::string&,
                      std::optional<FileIdentity>) override {
    return Unsupported();
  }
  DosStatus CopyFileContents(DosHandle, DosHandle) override {
    return Unsupported();
  }
  DosResult<std::string> LongFileName(const std::string&) override {
    return {Unsupported()};
  }
  DosResult<std::uint8_t> GetFileAttributes(const std::string&) override {
    return {Unsupported()};
  }
  DosStatus SetFileAttributes(const std::string&, std::uint8_t) override {
    return Unsupported();
  }
  FindRecord* TransferArea() override { return &area_; }
  void SetTransferArea(FindRecord* area) override { (void)area; }
  DosStatus FindFirst(const std::string&, std::uint8_t) override {
    return Unsupported();
  }
  DosStatus FindNext() override { return Unsupported(); }
  DosStatus Execute(const std::string&, const std::string&) override {
    return Unsupported();
  }
  std::uint8_t ChildReturnCode() override { return 0; }
  void SetEnvironmentStrings(std::vector<std::string>) override {}
  bool TakeBreak() override { return false; }
  DosStatus MakeDirectory(const std::string&) override { return Unsupported(); }
  DosStatus RemoveDirectory(const std::string&) override {
    return Unsupported();
  }
  DosStatus ChangeDirectory(const std::string&) override {
    return Unsupported();
  }
  ProgramSearch ProgramSearchOrder() override {
    return ProgramSearch::kCurrentDirectoryFirst;
  }
  std::size_t MaxFullNameLength() override { return 129; }
  std::size_t MaxCommandLength() override { return 124; }
  std::size_t MaxSearchPatternLength() override { return 79; }
  std::string_view PathSeparators() override { return "\\:"; }
  std::size_t MaxNameLength() override { return 12; }

 private:
  struct Open {
    const std::string* bytes;
    std::uint64_t position;
  };
  static DosStatus Unsupported() {
    return DosStatus::Error(dos_error::kInvalidFunction);
  }

  std::map<std::string, std::string> files_;
  std::map<DosHandle, Open> handles_;
  DosHandle next_handle_ = 5;
  int reads_ = 0;
  FindRecord area_;
};

}  // namespace platform::lister::testing

#endif  // TESTS_LISTER_FAKE_DOS_H_
