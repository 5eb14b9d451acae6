// A machine that the conformance tests set up and inspect from outside the
// DOS services, so that one test runs unchanged against the simulated DOS
// machine and against the POSIX host in a temporary directory.
#ifndef TESTS_PLATFORM_WORLD_H_
#define TESTS_PLATFORM_WORLD_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"

namespace platform::testing {

struct FileToPut {
  std::string bytes;
  std::uint8_t attributes = 0;  // read-only, hidden, system, archive
  int year = 1994, month = 3, day = 14;
  int hour = 12, minute = 30, second = 10;
};

class World {
 public:
  virtual ~World() = default;
  virtual std::string name() const = 0;
  // The services of a program running in the scratch directory.
  virtual DosServices& services() = 0;
  // The scratch directory as an absolute DOS path without a trailing "\"
  // ("C:\WORK" or "C:\TMP\XYZ"); it is the current directory of the current
  // drive, which is C:.
  virtual std::string root() = 0;
  // Paths below are relative to the scratch directory, with "\" between
  // components, in the case that the file should have on the host.
  virtual void MakeDirectory(const std::string& relative) = 0;
  virtual void PutFile(const std::string& relative, const FileToPut& file) = 0;
  // The bytes of a file, or nothing when it does not exist.
  virtual std::optional<std::string> FileBytes(const std::string& relative) = 0;
  virtual bool Exists(const std::string& relative) = 0;
  // Every entry of the scratch directory as the platform keeps it, also
  // those no search shows, sorted.
  virtual std::vector<std::string> AllNames() = 0;
  // Whether hidden and system attributes can be stored here.
  virtual bool SupportsHiddenAttributes() = 0;
  // Whether a file may have a name that is no 8.3 name ("photos-2019.zip").
  virtual bool SupportsLongNames() = 0;
};

using WorldFactory = std::function<std::unique_ptr<World>()>;

// Defined by each implementation's world (simulated_world.cc, host_world.cc).
std::unique_ptr<World> MakeSimulatedWorld();
std::unique_ptr<World> MakeHostWorld();
// The POSIX host with its fast file paths (unnamed files, renames that
// refuse to replace, exchanges, copies in the kernel) turned off.
std::unique_ptr<World> MakeHostWorldWithoutFastPaths();

}  // namespace platform::testing

#endif  // TESTS_PLATFORM_WORLD_H_
