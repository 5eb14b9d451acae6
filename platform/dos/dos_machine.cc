// The DOS services over interrupt 21h and the BIOS (dos_machine.h).
#include "platform/dos/dos_machine.h"

#include <cstring>

#include "dos_runtime/runtime.h"
#include "platform/dos_path.h"

namespace platform::dos {
namespace {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;
};

// DOS may change BP, DS and ES in some calls (59h); they are kept here. The
// compiler's string instructions count on the direction flag being clear,
// which a DOS or BIOS call does not promise.
Registers Call(Registers r, std::uint8_t interrupt = 0x21) {
  std::uint8_t carry = 0;
  if (interrupt == 0x21) {
    asm volatile(
        "pushl %%ebp\n\tpushw %%ds\n\tpushw %%es\n\t"
        "int $0x21\n\tcld\n\t"
        "popw %%es\n\tpopw %%ds\n\tpopl %%ebp\n\t"
        "setc %[carry]"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
          "+D"(r.di), [carry] "=m"(carry)
        :
        : "memory", "cc");
  } else {
    asm volatile(
        "pushl %%ebp\n\tpushw %%ds\n\tpushw %%es\n\t"
        "int $0x10\n\tcld\n\t"
        "popw %%es\n\tpopw %%ds\n\tpopl %%ebp"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
          "+D"(r.di)
        :
        : "memory", "cc");
  }
  r.carry = carry != 0;
  return r;
}

std::uint16_t Near(const void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint8_t FarByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("pushw %%es\n\tmov %[segment], %%es\n\t"
               "movb %%es:(%%bx), %[value]\n\tpopw %%es"
               : [value] "=q"(value)
               : [segment] "r"(segment), "b"(offset)
               : "memory");
  return value;
}

std::uint16_t FarWord(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(FarByte(segment, offset) |
                                    FarByte(segment, offset + 1) << 8);
}

}  // namespace
}  // namespace platform::dos

// The handlers and what they note live in the code segment, where they can
// reach them whatever DS holds when they run.
asm(R"(
        .text
        .code16
        .globl  dos_critical_handler, dos_divide_handler, dos_overflow_handler
        .globl  dos_critical_seen, dos_critical_code, dos_critical_kind
        .globl  dos_critical_answer, dos_saved_vectors, dos_exec_stack
        .globl  dos_exit_hook, dos_exit_byte, dos_exit_next
dos_critical_seen:      .byte 0
dos_critical_code:      .byte 0
dos_critical_kind:      .byte 0
dos_critical_answer:    .byte 3
dos_exit_byte:          .byte 0
        .balign 2
dos_exit_next:          .long 0
dos_saved_vectors:      .long 0, 0
dos_exec_stack:         .word 0, 0
dos_critical_handler:
        movb    $1, %cs:dos_critical_seen
        push    %ax
        mov     %di, %ax
        movb    %al, %cs:dos_critical_code
        pop     %ax
        # Bit 0: a character device (not a disk error, and the device's
        # attribute word has its bit 15 set).
        movb    $0, %cs:dos_critical_kind
        test    $0x80, %ah
        jz      1f
        push    %ds
        mov     %bp, %ds
        testb   $0x80, 5(%si)
        pop     %ds
        jz      1f
        movb    $1, %cs:dos_critical_kind
1:      movb    %cs:dos_critical_answer, %al
        iretw
dos_divide_handler:
        mov     $dos_divide_message, %dx
        jmp     dos_fault_end
dos_overflow_handler:
        mov     $dos_overflow_message, %dx
dos_fault_end:
        push    %dx
        xor     %ax, %ax
        mov     %ax, %es
        cli
        mov     %cs:dos_saved_vectors, %eax
        mov     %eax, %es:0
        mov     %cs:dos_saved_vectors+4, %eax
        mov     %eax, %es:16
        sti
        pop     %dx
        push    %cs
        pop     %ds
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4c00, %ax
        int     $0x21
# The exit-code hook: every call but 4Ch goes on to the handler it
# replaced, flags and all; 4Ch puts that handler back, with interrupts off
# while the vector is written, and goes on with the recorded byte in AL.
dos_exit_hook:
        cmpb    $0x4c, %ah
        je      1f
        ljmp    *%cs:dos_exit_next
1:      cli
        pushw   %ds
        pushw   %bx
        xor     %bx, %bx
        mov     %bx, %ds
        mov     %cs:dos_exit_next, %bx
        mov     %bx, 0x84
        mov     %cs:dos_exit_next+2, %bx
        mov     %bx, 0x86
        popw    %bx
        popw    %ds
        sti
        movb    %cs:dos_exit_byte, %al
        ljmp    *%cs:dos_exit_next
dos_divide_message:     .ascii "\r\nDivision by zero\r\n$"
dos_overflow_message:   .ascii "\r\nOverflow\r\n$"
        .code16gcc
)");

extern "C" char dos_critical_handler[], dos_divide_handler[],
    dos_overflow_handler[];

namespace platform::dos {
namespace {

std::uint8_t CodeByte(const char* symbol_offset) {
  std::uint8_t value;
  asm volatile("movb %%cs:(%%bx), %[value]"
               : [value] "=q"(value)
               : "b"(Near(symbol_offset))
               : "memory");
  return value;
}

void SetCodeByte(const char* symbol_offset, std::uint8_t value) {
  asm volatile("movb %[value], %%cs:(%%bx)"
               :
               : [value] "q"(value), "b"(Near(symbol_offset))
               : "memory");
}

void SetCodeLong(const char* symbol_offset, std::uint32_t value) {
  asm volatile("movl %[value], %%cs:(%%bx)"
               :
               : [value] "r"(value), "b"(Near(symbol_offset))
               : "memory");
}

extern "C" char dos_critical_seen[], dos_critical_code[], dos_critical_kind[],
    dos_critical_answer[], dos_saved_vectors[], dos_exec_stack[],
    dos_exit_byte[];

void ClearCritical() { SetCodeByte(dos_critical_seen, 0); }

// How the last call went: its critical error when the handler saw one, else
// its DOS error when the carry flag is set.
DosStatus StatusOf(const Registers& r) {
  if (CodeByte(dos_critical_seen)) {
    ClearCritical();
    return DosStatus::Critical(
        {CodeByte(dos_critical_code), CodeByte(dos_critical_kind) == 0});
  }
  if (r.carry) return DosStatus::Error(r.ax);
  return DosStatus::Ok();
}

Registers Dos(Registers r) {
  ClearCritical();
  return Call(r);
}

std::uint16_t CodeSegment() {
  std::uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// The paragraphs that the code and the data segment take from the PSP on.
std::uint16_t Footprint() {
  return static_cast<std::uint16_t>(dos_runtime::DataSegment() -
                                    dos_runtime::ProgramSegment() + 0x1000);
}

void CopyToRecord(const std::uint8_t* dta, FindRecord* record) {
  std::memcpy(record->reserved.data(), dta, 21);
  record->attribute = dta[21];
  record->time = static_cast<std::uint16_t>(dta[22] | dta[23] << 8);
  record->date = static_cast<std::uint16_t>(dta[24] | dta[25] << 8);
  record->size = static_cast<std::uint32_t>(dta[26]) |
                 static_cast<std::uint32_t>(dta[27]) << 8 |
                 static_cast<std::uint32_t>(dta[28]) << 16 |
                 static_cast<std::uint32_t>(dta[29]) << 24;
  std::memcpy(record->name.data(), dta + 30, 13);
  record->name[12] = 0;
}

// DOS's own find record: 43 bytes without padding.
std::uint8_t dta_bytes[43];

std::uint32_t Hash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

DosMachine::DosMachine() {
  // "Fail" exists from DOS 3.1 on; before it the call is ignored.
  DosVersion version = Version();
  if (version.major * 256 + version.minor < 3 * 256 + 10) {
    SetCodeByte(dos_critical_answer, 0);
  }
}

DosVersion DosMachine::Version() {
  Registers r = Call({.ax = 0x3000});
  return {static_cast<std::uint8_t>(r.ax & 0xFF),
          static_cast<std::uint8_t>(r.ax >> 8)};
}

std::string DosMachine::CommandTailBytes() {
  std::uint16_t psp = dos_runtime::ProgramSegment();
  std::string tail;
  for (std::uint16_t i = 0; i < 127; ++i) {
    char c = static_cast<char>(FarByte(psp, static_cast<std::uint16_t>(0x81 + i)));
    tail.push_back(c);
    if (c == '\r') break;
  }
  return tail;
}

std::vector<std::string> DosMachine::EnvironmentStrings() {
  if (environment_) return *environment_;
  std::vector<std::string> strings;
  std::uint16_t segment = FarWord(dos_runtime::ProgramSegment(), 0x2C);
  if (segment == 0) return strings;
  std::uint16_t offset = 0;
  while (offset < 0x8000 && FarByte(segment, offset) != 0) {
    std::string entry;
    char c;
    while ((c = static_cast<char>(FarByte(segment, offset++))) != 0) {
      entry.push_back(c);
    }
    strings.push_back(entry);
  }
  return strings;
}

bool DosMachine::BreakChecking() {
  return (Call({.ax = 0x3300}).dx & 0xFF) != 0;
}

void DosMachine::SetBreakChecking(bool on) {
  Call({.ax = 0x3301, .dx = static_cast<std::uint16_t>(on ? 1 : 0)});
}

InterruptVector DosMachine::GetInterruptVector(std::uint8_t number) {
  std::uint16_t segment;
  std::uint16_t offset;
  asm volatile("pushw %%es\n\tint $0x21\n\tcld\n\tmov %%es, %[segment]\n\tpopw %%es"
               : [segment] "=r"(segment), "=b"(offset)
               : "a"(static_cast<std::uint16_t>(0x3500 | number))
               : "memory", "cc");
  return static_cast<InterruptVector>(segment) << 16 | offset;
}

void DosMachine::SetInterruptVector(std::uint8_t number, InterruptVector vector) {
  if ((vector & 0xFFFF0000u) == kProgramHandlerSegment) {
    const char* handler = nullptr;
    if (number == 0x24) handler = dos_critical_handler;
    if (number == 0x00) handler = dos_divide_handler;
    if (number == 0x04) handler = dos_overflow_handler;
    if (handler == nullptr) return;
    if (number == 0x00) SetCodeLong(dos_saved_vectors, GetInterruptVector(0));
    if (number == 0x04) {
      SetCodeLong(dos_saved_vectors + 4, GetInterruptVector(4));
    }
    vector = static_cast<InterruptVector>(CodeSegment()) << 16 | Near(handler);
  }
  auto segment = static_cast<std::uint16_t>(vector >> 16);
  auto offset = static_cast<std::uint16_t>(vector);
  asm volatile("pushw %%ds\n\tmov %[segment], %%ds\n\tint $0x21\n\tcld\n\tpopw %%ds"
               :
               : [segment] "r"(segment), "d"(offset),
                 "a"(static_cast<std::uint16_t>(0x2500 | number))
               : "memory", "cc");
}

DosResult<std::uint16_t> DosMachine::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  if (paragraphs < Footprint()) paragraphs = Footprint();
  std::uint16_t psp = dos_runtime::ProgramSegment();
  std::uint16_t ax = 0x4A00;
  std::uint16_t bx = paragraphs;
  std::uint8_t carry;
  asm volatile("pushw %%es\n\tmov %[psp], %%es\n\tint $0x21\n\tcld\n\tpopw %%es\n\t"
               "setc %[carry]"
               : "+a"(ax), "+b"(bx), [carry] "=m"(carry)
               : [psp] "r"(psp)
               : "memory", "cc");
  if (carry) return {DosStatus::Error(ax), bx};
  return {DosStatus::Ok(), paragraphs};
}

void DosMachine::HookExitCode(std::uint8_t code) {
  SetCodeByte(dos_exit_byte, code);
  if (exit_hooked_) return;
  exit_hooked_ = true;
  asm volatile(
      "cli\n\t"
      "pushw %%es\n\t"
      "xorw %%ax, %%ax\n\t"
      "movw %%ax, %%es\n\t"
      "movl %%es:0x84, %%eax\n\t"
      "movl %%eax, %%cs:dos_exit_next\n\t"
      "movw $dos_exit_hook, %%es:0x84\n\t"
      "movw %%cs, %%es:0x86\n\t"
      "popw %%es\n\t"
      "sti"
      :
      :
      : "eax", "memory");
}

std::uint16_t DosMachine::ProgramMemory() {
  // The memory control block in the paragraph before the PSP.
  return FarWord(static_cast<std::uint16_t>(dos_runtime::ProgramSegment() - 1), 3);
}

DosStatus DosMachine::DirectConsoleOutput(std::uint8_t byte) {
  return StatusOf(Dos({.ax = 0x0600, .dx = byte}));
}

void DosMachine::WaitForKey() { Call({.ax = 0x0C07}); }

DosStatus DosMachine::ResetDisks() { return StatusOf(Dos({.ax = 0x0D00})); }

std::uint16_t DosMachine::ExtendedError() {
  if (Version().major < 3) return 0;
  return Call({.ax = 0x5900, .bx = 0}).ax;
}

std::uint8_t DosMachine::VideoMode() {
  return static_cast<std::uint8_t>(Call({.ax = 0x0F00}, 0x10).ax & 0xFF);
}

CursorPosition DosMachine::GetCursorPosition() {
  Registers r = Call({.ax = 0x0300, .bx = 0}, 0x10);
  return {static_cast<std::uint8_t>(r.dx >> 8), static_cast<std::uint8_t>(r.dx)};
}

CursorShape DosMachine::GetCursorShape() {
  Registers r = Call({.ax = 0x0300, .bx = 0}, 0x10);
  return {static_cast<std::uint8_t>(r.cx >> 8), static_cast<std::uint8_t>(r.cx)};
}

void DosMachine::SetCursorPosition(CursorPosition position) {
  Call({.ax = 0x0200,
        .bx = 0,
        .dx = static_cast<std::uint16_t>(position.row << 8 | position.column)},
       0x10);
}

void DosMachine::SetCursorShape(CursorShape shape) {
  Call({.ax = 0x0100,
        .cx = static_cast<std::uint16_t>(shape.start_line << 8 | shape.end_line)},
       0x10);
}

DosResult<std::uint16_t> DosMachine::DeviceInformation(DosHandle handle) {
  Registers r = Dos({.ax = 0x4400, .bx = handle});
  DosStatus status = StatusOf(r);
  return {status, status.ok() ? r.dx : std::uint16_t{0}};
}

DosStatus DosMachine::SetDeviceInformation(DosHandle handle, std::uint16_t info) {
  return StatusOf(Dos({.ax = 0x4401, .bx = handle,
                       .dx = static_cast<std::uint16_t>(info & 0xFF)}));
}

DosResult<bool> DosMachine::InputReady(DosHandle handle) {
  Registers r = Dos({.ax = 0x4406, .bx = handle});
  DosStatus status = StatusOf(r);
  return {status, status.ok() && (r.ax & 0xFF) == 0xFF};
}

std::uint8_t DosMachine::CurrentDrive() {
  return static_cast<std::uint8_t>(Call({.ax = 0x1900}).ax & 0xFF);
}

DosResult<std::string> DosMachine::CurrentDirectory(std::uint8_t drive) {
  char buffer[68] = {};
  Registers r = Dos({.ax = 0x4700, .dx = static_cast<std::uint16_t>(drive + 1),
                     .si = Near(buffer)});
  DosStatus status = StatusOf(r);
  if (!status.ok()) return {status, {}};
  return {status, std::string(buffer)};
}

DosResult<DosHandle> DosMachine::Opened(const std::string& path,
                                        std::uint16_t ax, std::uint16_t cx) {
  Registers r = Dos({.ax = ax, .cx = cx, .dx = Near(path.c_str())});
  DosStatus status = StatusOf(r);
  if (!status.ok()) return {status, 0};
  if (r.ax < opened_names_.size()) {
    char full[128] = {};
    Registers named = Dos({.ax = 0x6000, .si = Near(path.c_str()),
                           .di = Near(full)});
    opened_names_[r.ax] = named.carry ? path : std::string(full);
  }
  return {status, r.ax};
}

DosResult<DosHandle> DosMachine::OpenFile(const std::string& path,
                                          OpenAccess access) {
  return Opened(path, static_cast<std::uint16_t>(0x3D00 | static_cast<std::uint8_t>(access)), 0);
}

// Under SHARE a "deny write" open would refuse a second open in the
// compatibility mode that the interpreter's COPY uses, and be refused by
// one that stands: on DOS it is the compatibility open.
DosResult<DosHandle> DosMachine::OpenFileDenyingWrites(
    const std::string& path) {
  return Opened(path, 0x3D00, 0);
}

DosResult<DosHandle> DosMachine::CreateFile(const std::string& path,
                                            std::uint8_t attributes) {
  return Opened(path, 0x3C00, attributes);
}

DosResult<DosHandle> DosMachine::CreateNewFile(const std::string& path,
                                               std::uint8_t attributes) {
  if (Version().major < 3) return {DosStatus::Error(dos_error::kInvalidFunction), 0};
  return Opened(path, 0x5B00, attributes);
}

DosStatus DosMachine::CloseFile(DosHandle handle) {
  DosStatus status = StatusOf(Dos({.ax = 0x3E00, .bx = handle}));
  if (status.ok() && handle < opened_names_.size()) opened_names_[handle].clear();
  return status;
}

DosResult<std::size_t> DosMachine::ReadFile(DosHandle handle,
                                            std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    auto count = static_cast<std::uint16_t>(
        buffer.size() - total > 0xFFF0 ? 0xFFF0 : buffer.size() - total);
    Registers r = Dos({.ax = 0x3F00, .bx = handle, .cx = count,
                       .dx = Near(buffer.data() + total)});
    DosStatus status = StatusOf(r);
    if (!status.ok()) return {status, total};
    total += r.ax;
    if (r.ax < count) break;
  }
  return {DosStatus::Ok(), total};
}

DosResult<std::size_t> DosMachine::WriteFile(DosHandle handle,
                                             std::span<const std::uint8_t> data) {
  if (data.empty()) {
    Registers r = Dos({.ax = 0x4000, .bx = handle, .cx = 0, .dx = 0});
    return {StatusOf(r), 0};
  }
  std::size_t total = 0;
  while (total < data.size()) {
    auto count = static_cast<std::uint16_t>(
        data.size() - total > 0xFFF0 ? 0xFFF0 : data.size() - total);
    Registers r = Dos({.ax = 0x4000, .bx = handle, .cx = count,
                       .dx = Near(data.data() + total)});
    DosStatus status = StatusOf(r);
    if (!status.ok()) return {status, total};
    total += r.ax;
    if (r.ax < count) break;
  }
  return {DosStatus::Ok(), total};
}

DosResult<std::uint64_t> DosMachine::SeekFile(DosHandle handle,
                                              SeekOrigin origin,
                                              std::int64_t offset) {
  auto distance = static_cast<std::uint32_t>(offset);
  Registers r = Dos({.ax = static_cast<std::uint16_t>(0x4200 | static_cast<std::uint8_t>(origin)),
                     .bx = handle,
                     .cx = static_cast<std::uint16_t>(distance >> 16),
                     .dx = static_cast<std::uint16_t>(distance)});
  DosStatus status = StatusOf(r);
  if (!status.ok()) return {status, 0};
  return {status, static_cast<std::uint64_t>(r.dx) << 16 | r.ax};
}

DosStatus DosMachine::CommitFile(DosHandle handle) {
  DosVersion version = Version();
  if (version.major * 256 + version.minor < 3 * 256 + 30) return DosStatus::Ok();
  Registers r = Dos({.ax = 0x6800, .bx = handle});
  DosStatus status = StatusOf(r);
  if (status.error() == dos_error::kInvalidFunction) return DosStatus::Ok();
  return status;
}

DosResult<FileDateTime> DosMachine::GetFileDateTime(DosHandle handle) {
  Registers r = Dos({.ax = 0x5700, .bx = handle});
  DosStatus status = StatusOf(r);
  if (!status.ok()) return {status, {}};
  return {status, {r.dx, r.cx}};
}

DosStatus DosMachine::SetFileDateTime(DosHandle handle, FileDateTime stamp) {
  return StatusOf(Dos({.ax = 0x5701, .bx = handle, .cx = stamp.time,
                       .dx = stamp.date}));
}

DosResult<FileIdentity> DosMachine::GetFileIdentity(DosHandle handle) {
  if (handle >= opened_names_.size() || opened_names_[handle].empty()) {
    return {DosStatus::Error(dos_error::kInvalidHandle), {}};
  }
  const std::string& name = opened_names_[handle];
  return {DosStatus::Ok(),
          {static_cast<std::uint64_t>(static_cast<std::uint8_t>(name[0])),
           Hash(name)}};
}

DosResult<DosHandle> DosMachine::DuplicateHandle(DosHandle handle) {
  Registers r = Dos({.ax = 0x4500, .bx = handle});
  DosStatus status = StatusOf(r);
  if (!status.ok()) return {status, 0};
  if (r.ax < opened_names_.size() && handle < opened_names_.size()) {
    opened_names_[r.ax] = opened_names_[handle];
  }
  return {status, r.ax};
}

DosStatus DosMachine::ForceDuplicateHandle(DosHandle handle, DosHandle target) {
  DosStatus status = StatusOf(Dos({.ax = 0x4600, .bx = handle, .cx = target}));
  if (status.ok() && handle < opened_names_.size() &&
      target < opened_names_.size()) {
    opened_names_[target] = opened_names_[handle];
  }
  return status;
}

DosStatus DosMachine::DeleteFile(const std::string& path) {
  return StatusOf(Dos({.ax = 0x4100, .dx = Near(path.c_str())}));
}

// DOS tells no more than the attributes do.
DosStatus DosMachine::CheckDeletable(const std::string& path) {
  DosResult<std::uint8_t> found = GetFileAttributes(path);
  if (!found.ok()) return found.status;
  return found.value & (attribute::kDirectory | attribute::kReadOnly)
             ? DosStatus::Error(dos_error::kAccessDenied)
             : DosStatus::Ok();
}

DosStatus DosMachine::RenameFile(const std::string& from, const std::string& to) {
  return StatusOf(Dos({.ax = 0x5600, .dx = Near(from.c_str()),
                       .di = Near(to.c_str())}));
}

DosResult<DosHandle> DosMachine::CreateUnnamedFile(const std::string&) {
  return {DosStatus::Error(dos_error::kInvalidFunction), 0};
}

DosStatus DosMachine::PlaceFile(DosHandle, const std::string&,
                                std::optional<FileIdentity>) {
  return DosStatus::Error(dos_error::kInvalidFunction);
}

DosStatus DosMachine::CopyFileContents(DosHandle, DosHandle) {
  return DosStatus::Error(dos_error::kInvalidFunction);
}

DosResult<std::string> DosMachine::LongFileName(const std::string& path) {
  FindRecord record;
  FindRecord* saved = area_;
  area_ = &record;
  DosStatus found = FindFirst(path, attribute::kHidden | attribute::kSystem |
                                        attribute::kDirectory);
  area_ = saved;
  if (!found.ok()) return {found, {}};
  return {found, std::string(record.name.data())};
}

DosResult<std::string> DosMachine::KeptNamePath(const std::string& source,
                                                const std::string& directory) {
  DosResult<std::string> name = LongFileName(source);
  if (!name.ok()) return name;
  return {DosStatus::Ok(), JoinDosPath(directory, name.value)};
}

// Every name on DOS is its 8.3 name already.
DosResult<std::string> DosMachine::ShortFileName(const std::string& path) {
  DosResult<std::uint8_t> found = GetFileAttributes(path);
  if (!found.ok()) return {found.status, {}};
  return {DosStatus::Ok(), path};
}

// 5Ch needs SHARE; without it DOS answers with error 1.
DosStatus DosMachine::LockFileRegion(DosHandle handle, std::uint32_t offset,
                                     std::uint32_t length, bool lock) {
  return StatusOf(Dos({.ax = static_cast<std::uint16_t>(lock ? 0x5C00 : 0x5C01),
                       .bx = handle,
                       .cx = static_cast<std::uint16_t>(offset >> 16),
                       .dx = static_cast<std::uint16_t>(offset & 0xFFFF),
                       .si = static_cast<std::uint16_t>(length >> 16),
                       .di = static_cast<std::uint16_t>(length & 0xFFFF)}));
}

// DOS's own programs leave no files of the platform's.
void DosMachine::RemoveLeftovers(const std::string&) {}

DosResult<std::uint8_t> DosMachine::GetFileAttributes(const std::string& path) {
  Registers r = Dos({.ax = 0x4300, .dx = Near(path.c_str())});
  DosStatus status = StatusOf(r);
  return {status, status.ok() ? static_cast<std::uint8_t>(r.cx) : std::uint8_t{0}};
}

DosStatus DosMachine::SetFileAttributes(const std::string& path,
                                        std::uint8_t attributes) {
  return StatusOf(Dos({.ax = 0x4301, .cx = attributes,
                       .dx = Near(path.c_str())}));
}

FindRecord* DosMachine::TransferArea() { return area_; }

void DosMachine::SetTransferArea(FindRecord* area) { area_ = area; }

// DOS's record is kept apart from the FindRecord, whose fields the compiler
// aligns; the transfer area is set before every search, since a child
// program leaves DOS's pointing at its own.
DosStatus DosMachine::Search(std::uint16_t ax, std::uint16_t cx,
                             const char* pattern) {
  std::memcpy(dta_bytes, area_->reserved.data(), 21);
  Call({.ax = 0x1A00, .dx = Near(dta_bytes)});
  Registers r = Dos({.ax = ax, .cx = cx, .dx = Near(pattern)});
  DosStatus status = StatusOf(r);
  if (status.ok()) CopyToRecord(dta_bytes, area_);
  return status;
}

DosStatus DosMachine::FindFirst(const std::string& pattern,
                                std::uint8_t attribute_mask) {
  return Search(0x4E00, attribute_mask, pattern.c_str());
}

DosStatus DosMachine::FindNext() { return Search(0x4F00, 0, nullptr); }

DosStatus DosMachine::Execute(const std::string& program, const std::string& tail) {
  std::string command_tail = tail;
  command_tail.resize(128, '\0');
  std::uint8_t fcb1[37] = {};
  std::uint8_t fcb2[37] = {};
  Registers first = Call({.ax = 0x2901, .si = Near(command_tail.c_str() + 1),
                          .di = Near(fcb1)});
  Call({.ax = 0x2901, .si = first.si, .di = Near(fcb2)});
  std::uint16_t ds = dos_runtime::DataSegment();
  std::uint16_t block[7] = {0, Near(command_tail.c_str()), ds,
                            Near(fcb1), ds, Near(fcb2), ds};
  ClearCritical();
  std::uint16_t ax = 0x4B00;
  std::uint16_t dx = Near(program.c_str());
  std::uint16_t bx = Near(block);
  std::uint8_t carry;
  // DOS 2 keeps no register but CS and IP across EXEC: the stack is put
  // back from the code segment, the rest from the stack.
  asm volatile(
      "pushl %%ebp\n\tpushw %%ds\n\tpushw %%es\n\t"
      "mov %%ss, %%cs:dos_exec_stack\n\t"
      "mov %%sp, %%cs:dos_exec_stack+2\n\t"
      "int $0x21\n\tcld\n\t"
      "cli\n\t"
      "mov %%cs:dos_exec_stack, %%ss\n\t"
      "movzwl %%cs:dos_exec_stack+2, %%esp\n\t"
      "sti\n\t"
      "popw %%es\n\tpopw %%ds\n\tpopl %%ebp\n\t"
      "setc %[carry]"
      : "+a"(ax), "+d"(dx), "+b"(bx), [carry] "=m"(carry)
      :
      : "cx", "si", "di", "memory", "cc");
  if (CodeByte(dos_critical_seen)) {
    ClearCritical();
    return DosStatus::Critical(
        {CodeByte(dos_critical_code), CodeByte(dos_critical_kind) == 0});
  }
  if (carry) return DosStatus::Error(ax);
  return DosStatus::Ok();
}

// DOS runs one program in another's place only by ending one.
DosStatus DosMachine::ExecuteInPlace(const std::string&, const std::string&) {
  return DosStatus::Error(dos_error::kInvalidFunction);
}

std::uint8_t DosMachine::ChildReturnCode() {
  return static_cast<std::uint8_t>(Call({.ax = 0x4D00}).ax & 0xFF);
}

void DosMachine::SetEnvironmentStrings(std::vector<std::string> strings) {
  environment_ = std::move(strings);
}

bool DosMachine::TakeBreak() { return false; }

DosStatus DosMachine::MakeDirectory(const std::string& path) {
  return StatusOf(Dos({.ax = 0x3900, .dx = Near(path.c_str())}));
}

DosStatus DosMachine::RemoveDirectory(const std::string& path) {
  return StatusOf(Dos({.ax = 0x3A00, .dx = Near(path.c_str())}));
}

DosStatus DosMachine::ChangeDirectory(const std::string& path) {
  return StatusOf(Dos({.ax = 0x3B00, .dx = Near(path.c_str())}));
}

DosServices::ProgramSearch DosMachine::ProgramSearchOrder() {
  return ProgramSearch::kCurrentDirectoryFirst;
}

// DOS's own search finds the programs.
DosStatus DosMachine::SuiteProgramInstalled(const std::string&) {
  return DosStatus::Error(dos_error::kInvalidFunction);
}

// The interpreter here is DOS's COMMAND.COM or one like it.
InterpreterKind DosMachine::InterpreterKindOf(const std::string&) {
  return InterpreterKind::kDos;
}

bool DosMachine::QuotedNames() { return false; }

std::size_t DosMachine::MaxFullNameLength() { return 129; }
std::size_t DosMachine::MaxCommandLength() { return 124; }
std::string_view DosMachine::PathSeparators() { return "\\:"; }
std::size_t DosMachine::MaxNameLength() { return 12; }
std::size_t DosMachine::MaxSearchPatternLength() { return 79; }
std::size_t DosMachine::LargestBuffer() { return 8 * 1024; }
std::size_t DosMachine::MaxEnvironmentLength() { return 32768; }

DosResult<DosHandle> DosMachine::CreateScratchFile(const std::string& path) {
  return CreateNewFile(path, 0);
}

// --- What only the interpreter asks for --------------------------------------
//
// The interpreter is not built for DOS, and MALDREK's code leaves no room
// for calls that no program of this build makes: each service answers as
// DOS would without its function.

SystemDate DosMachine::GetDate() { return {}; }

DosStatus DosMachine::SetDate(SystemDate) {
  return DosStatus::Error(dos_error::kInvalidFunction);
}

SystemTime DosMachine::GetTime() { return {}; }

DosStatus DosMachine::SetTime(SystemTime) {
  return DosStatus::Error(dos_error::kInvalidFunction);
}

void DosMachine::Wait(std::uint32_t) {}

bool DosMachine::Verify() { return false; }

void DosMachine::SetVerify(bool) {}

std::uint16_t DosMachine::CodePage() { return 437; }

DosResult<DiskSpace> DosMachine::DiskFreeSpace(const std::string&) {
  return {DosStatus::Error(dos_error::kInvalidFunction), {}};
}

DosResult<VolumeInfo> DosMachine::GetVolumeInfo(const std::string&) {
  return {DosStatus::Error(dos_error::kInvalidFunction), {}};
}

}  // namespace platform::dos
