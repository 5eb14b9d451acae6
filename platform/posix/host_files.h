// Host file helpers that the host uses and that tests setting up host files
// need, so that no OS header is needed outside this folder.
#ifndef PLATFORM_POSIX_HOST_FILES_H_
#define PLATFORM_POSIX_HOST_FILES_H_

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

// The raw value of user.DOSATTRIB (host_names.h), nothing when absent.
std::optional<std::string> ReadDosAttributeValue(const std::string& host_path);
// Stores a raw user.DOSATTRIB value; false when the file system refuses it.
bool WriteDosAttributeValue(const std::string& host_path,
                            std::string_view value);

// Sets the modification time, leaving the access time; false on failure.
bool SetModificationTime(const std::string& host_path, std::time_t when);

// The environment strings of this process, in order.
std::vector<std::string> ProcessEnvironment();

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HOST_FILES_H_
