// What the rooms of the POSIX host share about host entries: their paths,
// their DOS attributes, the names a directory holds, kept names, and the
// marks of the host's search records. Private to the POSIX host.
#ifndef PLATFORM_POSIX_HOST_ENTRIES_H_
#define PLATFORM_POSIX_HOST_ENTRIES_H_

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_paths.h"

namespace platform::posix {

// A copy's name, kept whole as one path component: the marker, then the
// host name in hexadecimal digits, so that no byte of it can be read as a
// separator, a wildcard or a device.
inline constexpr char kKeptNameMark = '\x01';

// The DOS error of the host call that failed just now (errno).
DosStatus LastHostError(HostCall call = HostCall::kOther);
bool IsDirectory(const std::string& host_path);
bool IsReadOnly(const struct stat& st);
std::uint8_t StoredAttributes(const std::string& host_path);
std::uint8_t AttributesOf(const std::string& host_path, const struct stat& st);
// Failure to store the attributes where the file system has no extended
// attributes is not an error: they are simply absent there.
bool StoreAttributes(const std::string& host_path, int fd,
                     std::uint8_t attributes);
void SyncDirectory(const std::string& host_directory);
std::vector<std::string> ReadNames(const std::string& host_directory);
// Only what DOS can have: a file or a directory (also through a symbolic
// link); FIFOs, sockets and devices never reach a program.
bool IsVisible(const struct stat& st);
// What DOS cannot see, also through a link: a FIFO, a socket, a device.
bool IsSpecial(const std::string& host_path);
// Opens a regular file and nothing else: a FIFO put in its place since it
// was looked at must neither block the open nor be read. -1 with errno set
// otherwise.
int OpenRegular(const std::string& host_path, int flags);
std::string Hex(std::string_view bytes);
std::optional<std::string> Unhex(std::string_view digits);
std::string MarkKeptName(std::string_view host_name);
// The host name a marked component stands for; "" for a bad one.
std::optional<std::string> KeptNameOf(std::string_view piece);
bool NamesCommandCom(const std::string& program);
bool IsNullDevice(const struct stat& st);

}  // namespace platform::posix

#endif  // PLATFORM_POSIX_HOST_ENTRIES_H_
