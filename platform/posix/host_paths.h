// What a DOS path leads to on the host, as PosixHost::Resolve finds it.
// Private to the POSIX host.
#ifndef PLATFORM_POSIX_HOST_PATHS_H_
#define PLATFORM_POSIX_HOST_PATHS_H_

#include <optional>
#include <string>

#include "platform/dos_services.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {

struct PosixHost::Resolved {
  DosStatus status;  // not ok: a drive or a directory on the way is missing
  bool exists = false;
  bool is_root = false;
  std::optional<std::string> device;
  std::string host_path;  // the entry found, or where a new one would go
  std::string parent;     // the host directory holding it
  std::string name;       // its host name, or the DOS spelling when new
};

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HOST_PATHS_H_
