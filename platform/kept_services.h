// The services that only keep what a program gives them and hand it back:
// the interrupt vectors, extended Ctrl-Break checking, VERIFY, the video
// mode and the cursor, the program's memory block and its transfer area. A
// host has no such machine state to change, and the simulated machine's is
// no more than these values, so every implementation takes them from here
// and none writes them again.
//
// The machine's values (vectors, break checking, video mode, cursor) belong
// to the machine, which every program on it shares: an implementation that
// runs several programs on one machine hands each the same MachineValues;
// one program alone keeps its own. The memory block and the transfer area are
// each program's.
#ifndef PLATFORM_KEPT_SERVICES_H_
#define PLATFORM_KEPT_SERVICES_H_

#include <array>
#include <cstdint>
#include <optional>

#include "platform/dos_services.h"

namespace platform {

struct MachineValues {
  bool break_checking = false;
  bool verify = false;
  std::array<InterruptVector, 256> vectors{};
  std::uint8_t video_mode = 3;  // 80 by 25 text in colour
  CursorPosition cursor;
  CursorShape cursor_shape;
};

class KeptServices : public DosServices {
 public:
#define DOS_SERVICE DOS_SERVICE_SKIP
#define KEPT_SERVICE DOS_SERVICE_OVERRIDE
#include "platform/dos_services.def"

 protected:
  // A program alone on its machine, with a memory block of `paragraphs`.
  explicit KeptServices(std::uint16_t paragraphs = kHostParagraphs);
  // A program on a machine that holds `machine` for all its programs; it
  // must outlive this object.
  KeptServices(MachineValues& machine, std::uint16_t paragraphs);

  // Called as each of these services begins, before it does anything (the
  // simulated machine logs the call there).
  virtual void Entering(Service) {}

  MachineValues& machine_values() { return *machine_; }
  // The transfer area in force, for the searches to write into; null when
  // the program set none.
  FindRecord* transfer_area() { return area_; }
  // The size of the memory block, for an implementation that decides
  // itself how large a block may grow.
  std::uint16_t program_memory() const { return memory_; }
  // The byte the last HookExitCode gave; none before one.
  std::optional<std::uint8_t> KeptExitCode() const { return exit_code_; }
  void SetProgramMemory(std::uint16_t paragraphs) { memory_ = paragraphs; }

 private:
  // What a host reports: 64 KiB, which every resize then gets.
  static constexpr std::uint16_t kHostParagraphs = 0x1000;

  MachineValues own_;
  MachineValues* machine_ = &own_;
  std::uint16_t memory_;
  FindRecord own_area_{};
  FindRecord* area_ = &own_area_;
  std::optional<std::uint8_t> exit_code_;
};

}  // namespace platform

#endif  // PLATFORM_KEPT_SERVICES_H_
