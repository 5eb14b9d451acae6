// The simulated machine's clock, disks' space and volumes, code page and
// environment limit.
#include <cstdint>

#include "platform/dos_names.h"
#include "platform/simulated/machine_parts.h"
#include "platform/simulated/simulated_dos.h"

namespace platform::simulated {

using parts::Error;

namespace {

constexpr std::int64_t kHundredthsADay = 24 * 60 * 60 * 100;
// 1 January 1980 counted from 1 March of year 0, as DaysFromCivil counts.
constexpr std::int64_t kDaysTo1980 = 723180;

// Days from 1 March of year 0 to the date, by the proleptic Gregorian
// calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = year / 400;
  const std::int64_t of_era = year - era * 400;
  const std::int64_t day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      of_era * 365 + of_era / 4 - of_era / 100 + day_of_year;
  return era * 146097 + day_of_era + 60;
}

SystemDate CivilFromDays(std::int64_t days) {
  days -= 60;
  const std::int64_t era = days / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const std::int64_t day_of_year =
      day_of_era - (365 * of_era + of_era / 4 - of_era / 100);
  const std::int64_t shifted = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted + 2) / 5 + 1);
  const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  const int year = static_cast<int>(of_era + era * 400 + (month <= 2 ? 1 : 0));
  SystemDate date;
  date.year = static_cast<std::uint16_t>(year);
  date.month = static_cast<std::uint8_t>(month);
  date.day = static_cast<std::uint8_t>(day);
  // 1 January 1980 was a Tuesday.
  date.weekday = static_cast<std::uint8_t>((days + 60 - kDaysTo1980 + 2) % 7);
  return date;
}


}  // namespace

void SimulatedMachine::SetClock(FileDateTime now) {
  DosDate date = UnpackDate(now.date);
  int hour = now.time >> 11, minute = (now.time >> 5) & 0x3F,
      second = (now.time & 0x1F) * 2;
  std::int64_t days =
      DaysFromCivil(date.year, date.month, date.day) - kDaysTo1980;
  SetNow(days * kHundredthsADay +
         ((hour * 60 + minute) * 60 + second) * std::int64_t{100});
}

void SimulatedMachine::SetNow(std::int64_t hundredths) {
  now_ = hundredths;
  SystemDate date = CivilFromDays(now_ / kHundredthsADay + kDaysTo1980);
  std::int64_t seconds = (now_ % kHundredthsADay) / 100;
  clock_ = FileDateTime{PackDate(date.year, date.month, date.day),
                        PackTime(static_cast<int>(seconds / 3600),
                                 static_cast<int>(seconds / 60 % 60),
                                 static_cast<int>(seconds % 60))};
}

void SimulatedMachine::SetVolume(char drive, std::string label,
                                 std::optional<std::uint32_t> serial) {
  Drive& d = DriveOrThrow(drive);
  d.label = std::move(label);
  d.serial = serial;
}

SystemDate SimulatedProcess::GetDate() {
  machine_.Enter(Service::kGetDate);
  return CivilFromDays(machine_.now_ / kHundredthsADay + kDaysTo1980);
}

DosStatus SimulatedProcess::SetDate(SystemDate date) {
  machine_.Enter(Service::kSetDate);
  if (!IsDosDate(date)) return Fail(DosStatus::Error(dos_error::kInvalidData));
  std::int64_t days =
      DaysFromCivil(date.year, date.month, date.day) - kDaysTo1980;
  machine_.SetNow(days * kHundredthsADay + machine_.now_ % kHundredthsADay);
  return DosStatus::Ok();
}

SystemTime SimulatedProcess::GetTime() {
  machine_.Enter(Service::kGetTime);
  std::int64_t of_day = machine_.now_ % kHundredthsADay;
  return SystemTime{static_cast<std::uint8_t>(of_day / 360000),
                    static_cast<std::uint8_t>(of_day / 6000 % 60),
                    static_cast<std::uint8_t>(of_day / 100 % 60),
                    static_cast<std::uint8_t>(of_day % 100)};
}

DosStatus SimulatedProcess::SetTime(SystemTime time) {
  machine_.Enter(Service::kSetTime);
  if (!IsDosTime(time)) {
    return Fail(DosStatus::Error(dos_error::kInvalidData));
  }
  std::int64_t day = machine_.now_ / kHundredthsADay;
  machine_.SetNow(day * kHundredthsADay +
                  ((time.hour * 60 + time.minute) * 60 + time.second) *
                      std::int64_t{100} +
                  time.hundredths);
  return DosStatus::Ok();
}

void SimulatedProcess::Wait(std::uint32_t microseconds) {
  machine_.Enter(Service::kWait);
  machine_.SetNow(machine_.now_ + microseconds / 10000);
}

std::uint16_t SimulatedProcess::CodePage() {
  machine_.Enter(Service::kCodePage);
  return 437;
}

DosResult<DiskSpace> SimulatedProcess::DiskFreeSpace(const std::string& path) {
  machine_.Enter(Service::kDiskFreeSpace);
  constexpr std::uint64_t kDriveSize = 32 * 1024 * 1024;
  char letter = machine_.current_drive_;
  bool drive_only = path.empty() || (path.size() == 2 && path[1] == ':');
  if (drive_only && !path.empty()) letter = AsciiUpper(path.substr(0, 1))[0];
  if (!drive_only) {
    auto r = machine_.Resolve(path);
    if (r.error) return Report(DosResult<DiskSpace>{Error(r.error)});
    if (!r.node || !r.node->directory) {
      return Report(DosResult<DiskSpace>{Error(dos_error::kPathNotFound)});
    }
    letter = r.drive;
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(letter);
  if (drive == nullptr) {
    return Report(DosResult<DiskSpace>{Error(dos_error::kInvalidDrive)});
  }
  if (auto critical = drive->NotReady()) {
    return Report(DosResult<DiskSpace>{*critical});
  }
  std::uint64_t used = machine_.DriveUsage(letter);
  std::uint64_t total = drive->capacity ? *drive->capacity : kDriveSize;
  if (total < used) total = used;
  return {DosStatus::Ok(), DiskSpace{total - used, total}};
}

DosResult<VolumeInfo> SimulatedProcess::GetVolumeInfo(const std::string& path) {
  machine_.Enter(Service::kGetVolumeInfo);
  char letter = machine_.current_drive_;
  bool drive_only = path.empty() || (path.size() == 2 && path[1] == ':');
  if (drive_only && !path.empty()) letter = AsciiUpper(path.substr(0, 1))[0];
  if (!drive_only) {
    auto r = machine_.Resolve(path);
    if (r.error) return Report(DosResult<VolumeInfo>{Error(r.error)});
    letter = r.drive;
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(letter);
  if (drive == nullptr) {
    return Report(DosResult<VolumeInfo>{Error(dos_error::kInvalidDrive)});
  }
  VolumeInfo volume{drive->label, {}};
  if (machine_.version_.major >= 4) volume.serial = drive->serial;
  return {DosStatus::Ok(), volume};
}

DosResult<DosHandle> SimulatedProcess::CreateScratchFile(
    const std::string& path) {
  machine_.Enter(Service::kCreateScratchFile);
  if (machine_.version_.major < 3) {
    return {Fail(Error(dos_error::kInvalidFunction))};
  }
  return Report(DoCreate(path, 0, true));
}

std::size_t SimulatedProcess::MaxEnvironmentLength() {
  machine_.Enter(Service::kMaxEnvironmentLength);
  return 32768;
}

}  // namespace platform::simulated
