// The DOS services on DOS itself: each service is the interrupt 21h (or BIOS
// interrupt 10h) function that its comment in dos_services.h names, called
// from a real-mode program of the DOS build (dos_runtime/runtime.h).
//
// What DOS has no call for:
//  - GetFileIdentity: the drive and a hash of the full name that TRUENAME
//    (60h) gives for the path the handle was opened with, so that two
//    spellings of one file compare equal (a handle not opened here: error 6);
//  - LongFileName: the 8.3 name that find first reports for the path, and
//    KeptNamePath that name in the directory;
//  - LargestBuffer: 8 KB, so that three such buffers and the texts fit in
//    the heap;
//  - CreateUnnamedFile, PlaceFile, CopyFileContents: DOS error 1;
//  - CommitFile before DOS 3.3 (function 68h missing): success, since the
//    data reach the disk when the file is closed;
//  - TakeBreak: false (the frame leaves breaks to DOS);
//  - CreateScratchFile: CreateNewFile, DOS having no owners;
//  - the clock, VERIFY, the code page, the disks' space and volumes, which
//    only the interpreter asks for and this build has no interpreter: a
//    zero date and time, no wait, VERIFY off, code page 437, DOS error 1;
//  - SetEnvironmentStrings: kept for EnvironmentStrings only; a child gets a
//    copy of the environment block DOS gave this program.
//
// The exit-code hook (HookExitCode) is a handler on interrupt 21h, as the
// service describes it; the first call puts it in place, with interrupts
// off while the vector is written, and later calls change the byte only,
// also after the hook has gone.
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

// Every service is DOS's own here, the kept ones too.
#define DOS_SERVICE DOS_SERVICE_OVERRIDE
#define KEPT_SERVICE DOS_SERVICE_OVERRIDE
#include "platform/dos_services.def"

 private:
  DosResult<DosHandle> Opened(const std::string& path, std::uint16_t ax,
                              std::uint16_t cx);
  DosStatus Search(std::uint16_t ax, std::uint16_t cx, const char* pattern);

  FindRecord own_area_;
  FindRecord* area_ = &own_area_;
  std::optional<std::vector<std::string>> environment_;
  bool exit_hooked_ = false;
  // The full name each handle was opened or created with, for its identity.
  std::vector<std::string> opened_names_ =
      std::vector<std::string>(kHandleTableSize);
};

}  // namespace platform::dos

#endif  // PLATFORM_DOS_DOS_MACHINE_H_
