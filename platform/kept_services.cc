#include "platform/kept_services.h"

namespace platform {

bool IsDosDate(const SystemDate& date) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (date.year < 1980 || date.year > 2099) return false;
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  bool leap = (date.year % 4 == 0 && date.year % 100 != 0) ||
              date.year % 400 == 0;
  return date.day <= kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

bool IsDosTime(const SystemTime& time) {
  return time.hour < 24 && time.minute < 60 && time.second < 60 &&
         time.hundredths < 100;
}

KeptServices::KeptServices(std::uint16_t paragraphs) : memory_(paragraphs) {}

KeptServices::KeptServices(MachineValues& machine, std::uint16_t paragraphs)
    : machine_(&machine), memory_(paragraphs) {}

bool KeptServices::BreakChecking() {
  Entering(Service::kBreakChecking);
  return machine_->break_checking;
}

bool KeptServices::Verify() {
  Entering(Service::kVerify);
  return machine_->verify;
}

void KeptServices::SetVerify(bool on) {
  Entering(Service::kSetVerify);
  machine_->verify = on;
}

void KeptServices::SetBreakChecking(bool on) {
  Entering(Service::kSetBreakChecking);
  machine_->break_checking = on;
}

InterruptVector KeptServices::GetInterruptVector(std::uint8_t number) {
  Entering(Service::kGetInterruptVector);
  return machine_->vectors[number];
}

void KeptServices::SetInterruptVector(std::uint8_t number,
                                      InterruptVector vector) {
  Entering(Service::kSetInterruptVector);
  machine_->vectors[number] = vector;
}

DosResult<std::uint16_t> KeptServices::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  Entering(Service::kResizeProgramMemory);
  memory_ = paragraphs;
  return {DosStatus::Ok(), paragraphs};
}

void KeptServices::HookExitCode(std::uint8_t code) {
  Entering(Service::kHookExitCode);
  exit_code_ = code;
}

std::uint16_t KeptServices::ProgramMemory() {
  Entering(Service::kProgramMemory);
  return memory_;
}

std::uint8_t KeptServices::VideoMode() {
  Entering(Service::kVideoMode);
  return machine_->video_mode;
}

CursorPosition KeptServices::GetCursorPosition() {
  Entering(Service::kGetCursorPosition);
  return machine_->cursor;
}

CursorShape KeptServices::GetCursorShape() {
  Entering(Service::kGetCursorShape);
  return machine_->cursor_shape;
}

void KeptServices::SetCursorPosition(CursorPosition position) {
  Entering(Service::kSetCursorPosition);
  machine_->cursor = position;
}

void KeptServices::SetCursorShape(CursorShape shape) {
  Entering(Service::kSetCursorShape);
  machine_->cursor_shape = shape;
}

FindRecord* KeptServices::TransferArea() {
  Entering(Service::kTransferArea);
  return area_;
}

void KeptServices::SetTransferArea(FindRecord* area) {
  Entering(Service::kSetTransferArea);
  area_ = area;
}

}  // namespace platform
