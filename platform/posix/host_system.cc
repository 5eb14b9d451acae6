// The clock, the disks' space and volumes, the code page and the
// environment's limit on the POSIX host.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/host_entries.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_state.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {

namespace {

struct tm LocalNow(long& nanoseconds) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  nanoseconds = now.tv_nsec;
  return local;
}

}  // namespace

SystemDate PosixHost::GetDate() {
  long nanoseconds = 0;
  struct tm local = LocalNow(nanoseconds);
  return SystemDate{static_cast<std::uint16_t>(local.tm_year + 1900),
                    static_cast<std::uint8_t>(local.tm_mon + 1),
                    static_cast<std::uint8_t>(local.tm_mday),
                    static_cast<std::uint8_t>(local.tm_wday)};
}

// The clock is the system's, set by its administrator, not by a batch file.
DosStatus PosixHost::SetDate(SystemDate date) {
  if (!IsDosDate(date)) {
    return state_->Fail(DosStatus::Error(dos_error::kInvalidData));
  }
  return state_->Fail(AccessDenied());
}

SystemTime PosixHost::GetTime() {
  long nanoseconds = 0;
  struct tm local = LocalNow(nanoseconds);
  return SystemTime{static_cast<std::uint8_t>(local.tm_hour),
                    static_cast<std::uint8_t>(local.tm_min),
                    static_cast<std::uint8_t>(local.tm_sec),
                    static_cast<std::uint8_t>(nanoseconds / 10000000)};
}

DosStatus PosixHost::SetTime(SystemTime time) {
  if (!IsDosTime(time)) {
    return state_->Fail(DosStatus::Error(dos_error::kInvalidData));
  }
  return state_->Fail(AccessDenied());
}

void PosixHost::Wait(std::uint32_t microseconds) {
  struct timespec left {
    static_cast<time_t>(microseconds / 1000000),
        static_cast<long>(microseconds % 1000000) * 1000
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::uint16_t PosixHost::CodePage() { return 437; }

DosResult<DiskSpace> PosixHost::DiskFreeSpace(const std::string& path) {
  DosResult<std::string> directory = state_->HostDirectoryOf(path);
  if (!directory.ok()) return {directory.status, {}};
  struct statvfs disk {};
  if (statvfs(directory.value.c_str(), &disk) != 0) {
    return state_->Fail<DiskSpace>(LastHostError());
  }
  std::uint64_t unit = disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize;
  return {DosStatus::Ok(),
          DiskSpace{static_cast<std::uint64_t>(disk.f_bavail) * unit,
                    static_cast<std::uint64_t>(disk.f_blocks) * unit}};
}

// A host volume has no DOS label; its file system's number stands for the
// serial number.
DosResult<VolumeInfo> PosixHost::GetVolumeInfo(const std::string& path) {
  DosResult<std::string> directory = state_->HostDirectoryOf(path);
  if (!directory.ok()) return {directory.status, {}};
  struct statvfs disk {};
  if (statvfs(directory.value.c_str(), &disk) != 0) {
    return state_->Fail<VolumeInfo>(LastHostError());
  }
  std::uint64_t id = disk.f_fsid;
  std::uint32_t serial = static_cast<std::uint32_t>(id ^ (id >> 32));
  VolumeInfo volume;
  if (serial != 0) volume.serial = serial;
  return {DosStatus::Ok(), volume};
}

// Linux gives a new program at most a quarter of its stack limit for its
// arguments and environment together, each string at most 128 KiB: an
// environment of 128 KiB leaves the arguments as much.
std::size_t PosixHost::MaxEnvironmentLength() { return 128 * 1024; }

DosResult<std::string> PosixHost::State::HostDirectoryOf(
    const std::string& path) {
  bool drive_only = path.size() == 2 && path[1] == ':';
  if (drive_only && path[0] != 'C' && path[0] != 'c') {
    return Fail<std::string>(DosStatus::Error(dos_error::kInvalidDrive));
  }
  if (path.empty() || drive_only) return {DosStatus::Ok(), working_host};
  Resolved r = Resolve(path);
  if (!r.status.ok()) return Fail<std::string>(r.status);
  if (r.is_root) return {DosStatus::Ok(), "/"};
  struct stat st {};
  if (!r.exists || r.device || stat(r.host_path.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return Fail<std::string>(PathNotFound());
  }
  return {DosStatus::Ok(), r.host_path};
}

}  // namespace platform::posix
