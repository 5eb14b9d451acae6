// The DOS services on DOS itself: each service is the interrupt 21h (or BIOS
// interrupt 10h) function that its comment in dos_services.h names, called
// from a real-mode program of the DOS build (dos_runtime/runtime.h).
//
// What DOS has no call for:
//  - GetFileIdentity: the drive and a hash of the full name that TRUENAME
//    (60h) gives for the path the handle was opened with, so that two
//    spellings of one file compare equal (a handle not opened here: error 6);
//  - LongFileName: the 8.3 name that find first reports for the path;
//  - CreateUnnamedFile, PlaceFile, CopyFileContents: DOS error 1;
//  - CommitFile before DOS 3.3 (function 68h missing): success, since the
//    data reach the disk when the file is closed;
//  - TakeBreak: false (the frame leaves breaks to DOS);
//  - SetEnvironmentStrings: kept for EnvironmentStrings only; a child gets a
//    copy of the environment block DOS gave this program.
//
// The handlers: the critical-error handler that SetInterruptVector puts on
// 24h for kProgramHandlerSegment | 24h notes the error and answers "fail"
// (DOS 3.1 and later; "ignore" before), and the call that met it reports it
// as a critical error. The divide-error and overflow handlers (00h, 04h) put
// back the vectors they replaced, write "Division by zero" or "Overflow"
// and end the program with return code 0; the suite's own code raises
// neither.
//
// Memory: ResizeProgramMemory never shrinks the program's block below its
// code and 64 KB data segment, which stay in use while a child runs.
#ifndef PLATFORM_DOS_DOS_MACHINE_H_
#define PLATFORM_DOS_DOS_MACHINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"

namespace platform::dos {

class DosMachine : public DosServices {
 public:
  DosMachine();

  DosVersion Version() override;
  std::string CommandTailBytes() override;
  std::vector<std::string> EnvironmentStrings() override;
  bool BreakChecking() override;
  void SetBreakChecking(bool on) override;
  InterruptVector GetInterruptVector(std::uint8_t number) override;
  void SetInterruptVector(std::uint8_t number, InterruptVector vector) override;
  DosResult<std::uint16_t> ResizeProgramMemory(std::uint16_t paragraphs) override;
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
  DosResult<std::uint8_t> GetFileAttributes(const std::string& path) override;
  DosStatus SetFileAttributes(const std::string& path,
                              std::uint8_t attributes) override;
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
  std::size_t MaxFullNameLength() override;
  std::size_t MaxCommandLength() override;
  std::string_view PathSeparators() override;
  std::size_t MaxNameLength() override;
  std::size_t MaxSearchPatternLength() override;
  // 8 KB: three such buffers and the texts fit in the heap.
  std::size_t LargestBuffer() override;

 private:
  DosResult<DosHandle> Opened(const std::string& path, std::uint16_t ax,
                              std::uint16_t cx);
  DosStatus Search(std::uint16_t ax, std::uint16_t cx, const char* pattern);

  FindRecord own_area_;
  FindRecord* area_ = &own_area_;
  std::optional<std::vector<std::string>> environment_;
  // The full name each handle was opened or created with, for its identity.
  std::vector<std::string> opened_names_ =
      std::vector<std::string>(kHandleTableSize);
};

}  // namespace platform::dos

#endif  // PLATFORM_DOS_DOS_MACHINE_H_
