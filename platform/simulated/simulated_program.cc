// A process's view of the program, the machine, its devices and drives.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/simulated/machine_parts.h"
#include "platform/simulated/simulated_dos.h"

namespace platform::simulated {

using namespace parts;

// --- The program and the machine ---------------------------------------------

DosVersion SimulatedProcess::Version() {
  machine_.Enter(Service::kVersion);
  return machine_.version_;
}

std::string SimulatedProcess::CommandTailBytes() {
  machine_.Enter(Service::kCommandTailBytes);
  // The program segment prefix holds 127 bytes from offset 81h, the CR
  // among them.
  return options_.command_tail.substr(0, 126) + "\r";
}

std::vector<std::string> SimulatedProcess::EnvironmentStrings() {
  machine_.Enter(Service::kEnvironmentStrings);
  return options_.environment;
}

DosResult<std::uint16_t> SimulatedProcess::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  machine_.Enter(Service::kResizeProgramMemory);
  std::uint32_t available =
      std::uint32_t{program_memory()} + std::uint32_t{machine_.free_memory_};
  auto largest =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(available, 0xFFFF));
  if (paragraphs > available) {
    return {Fail(Error(dos_error::kNotEnoughMemory)), largest};
  }
  machine_.free_memory_ = static_cast<std::uint16_t>(
      std::min<std::uint32_t>(available - paragraphs, 0xFFFF));
  SetProgramMemory(paragraphs);
  return {DosStatus::Ok(), paragraphs};
}

DosStatus SimulatedProcess::DirectConsoleOutput(std::uint8_t byte) {
  machine_.Enter(Service::kDirectConsoleOutput);
  std::uint8_t bytes[1] = {byte};
  return Report(DoWrite(kStandardOutput, bytes)).status;
}

void SimulatedProcess::WaitForKey() {
  machine_.Enter(Service::kWaitForKey);
  machine_.type_ahead_.clear();
  ++machine_.key_waits_;
  if (machine_.keys_for_wait_.empty()) {
    ++machine_.empty_key_waits_;
  } else {
    machine_.keys_for_wait_.erase(0, 1);
  }
}

DosStatus SimulatedProcess::ResetDisks() {
  machine_.Enter(Service::kResetDisks);
  ++machine_.disk_resets_;
  return DosStatus::Ok();
}

void SimulatedProcess::Entering(Service service) { machine_.Enter(service); }

std::uint16_t SimulatedProcess::ExtendedError() {
  machine_.Enter(Service::kExtendedError);
  // Function 59h came with DOS 3; a DOS 2 program that calls it gets
  // nothing meaningful.
  if (machine_.version_.major < 3) return 0;
  return machine_.extended_error_;
}

void SimulatedProcess::SetCursorPosition(CursorPosition position) {
  machine_.Enter(Service::kSetCursorPosition);
  machine_.values_.cursor = position;
  machine_.positions_set_.push_back(position);
}

void SimulatedProcess::SetCursorShape(CursorShape shape) {
  machine_.Enter(Service::kSetCursorShape);
  machine_.values_.cursor_shape = shape;
  machine_.shapes_set_.push_back(shape);
}

// --- Devices
// -------------------------------------------------------------------

DosResult<std::uint16_t> SimulatedProcess::DeviceInformation(DosHandle handle) {
  machine_.Enter(Service::kDeviceInformation);
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) {
    std::uint16_t word = DeviceWord(f.device);
    if (f.raw) word |= device_info::kRawMode;
    return {DosStatus::Ok(), word};
  }
  std::uint16_t word = (f.drive - 'A') & device_info::kDriveMask;
  if (!f.written) word |= device_info::kNotWritten;
  return {DosStatus::Ok(), word};
}

DosStatus SimulatedProcess::SetDeviceInformation(DosHandle handle,
                                                 std::uint16_t info) {
  machine_.Enter(Service::kSetDeviceInformation);
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  SharedFile& f = **slot;
  if (f.node) return Fail(Error(dos_error::kInvalidFunction));
  f.raw = (info & device_info::kRawMode) != 0;
  return DosStatus::Ok();
}

DosResult<bool> SimulatedProcess::InputReady(DosHandle handle) {
  machine_.Enter(Service::kInputReady);
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) {
    return {DosStatus::Ok(),
            f.device == "CON" && !machine_.type_ahead_.empty()};
  }
  return {DosStatus::Ok(), f.position < f.node->data.size()};
}

// --- Drives and directories
// ------------------------------------------------------

std::uint8_t SimulatedProcess::CurrentDrive() {
  machine_.Enter(Service::kCurrentDrive);
  return static_cast<std::uint8_t>(machine_.current_drive_ - 'A');
}

DosResult<std::string> SimulatedProcess::CurrentDirectory(std::uint8_t drive) {
  machine_.Enter(Service::kCurrentDirectory);
  const SimulatedMachine::Drive* d =
      drive < 26 ? machine_.FindDrive(static_cast<char>('A' + drive)) : nullptr;
  if (!d) return {Fail(Error(dos_error::kInvalidDrive))};
  std::string dir;
  for (const std::string& part : d->current) {
    if (!dir.empty()) dir += '\\';
    dir += part;
  }
  return {DosStatus::Ok(), dir};
}

}  // namespace platform::simulated
