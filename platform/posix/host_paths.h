// Host paths as text: a name joined to its directory, a path's directory,
// its components. Private to the POSIX host; how a DOS path finds its host
// entry is PosixHost::State::Resolve, in host_paths.cc.
#ifndef PLATFORM_POSIX_HOST_PATHS_H_
#define PLATFORM_POSIX_HOST_PATHS_H_

#include <string>
#include <vector>

namespace platform::posix {

// `name` in the host directory `directory`.
std::string Join(const std::string& directory, const std::string& name);
// The directory that holds the entry of an absolute host path; "/" for the
// root and what stands in it.
std::string ParentOf(const std::string& host_path);
// The components of a host path, without empty ones.
std::vector<std::string> SplitHostPath(const std::string& host_path);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HOST_PATHS_H_
