// What the POSIX host's own tests share: a host in a temporary directory
// of its own and ways to look at it from outside the services.
#ifndef TESTS_PLATFORM_POSIX_HOST_FIXTURE_H_
#define TESTS_PLATFORM_POSIX_HOST_FIXTURE_H_

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"
#include "platform/posix/posix_host.h"
#include "tests/support/files.h"

namespace platform::posix {

namespace fs = std::filesystem;

inline DosStatus Err(std::uint16_t code) { return DosStatus::Error(code); }

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { host_ = MakeHost(dir_); }

  static std::unique_ptr<PosixHost> MakeHost(
      const std::string& working, std::vector<std::string> environment = {}) {
    PosixHost::Options options;
    options.environment = std::move(environment);
    options.working_directory = working;
    return std::make_unique<PosixHost>(std::move(options));
  }
  static std::unique_ptr<PosixHost> MakeHost(
      const std::string& working, NameLookupSettings names) {
    PosixHost::Options options;
    options.working_directory = working;
    options.names = std::move(names);
    return std::make_unique<PosixHost>(std::move(options));
  }

  std::string Path(const std::string& relative) const {
    return dir_ + "/" + relative;
  }
  void Put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::optional<std::string> HostBytes(const std::string& relative) const {
    if (!fs::is_regular_file(Path(relative))) return std::nullopt;
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // All host names in a directory, to see what DOS calls created.
  std::set<std::string> HostNames(const std::string& relative = "") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::string Root() { return "C:\\" + host_->CurrentDirectory(2).value; }

  // The bytes of a file read through DOS, or the status of the open.
  DosResult<std::string> ReadViaDos(PosixHost& host, const std::string& path) {
    DosResult<DosHandle> open = host.OpenFile(path, OpenAccess::kRead);
    if (!open.ok()) return {open.status, ""};
    std::string bytes;
    std::uint8_t buffer[256];
    for (;;) {
      DosResult<std::size_t> n = host.ReadFile(open.value, buffer);
      if (!n.ok() || n.value == 0) break;
      bytes.append(reinterpret_cast<char*>(buffer), n.value);
    }
    host.CloseFile(open.value);
    return {DosStatus::Ok(), bytes};
  }

  // The names a search lists, in its order.
  std::vector<std::string> Listing(PosixHost& host, const std::string& pattern,
                                   std::uint8_t mask = 0) {
    std::vector<std::string> names;
    for (DosStatus s = host.FindFirst(pattern, mask); s.ok();
         s = host.FindNext()) {
      names.emplace_back(host.TransferArea()->name.data());
    }
    return names;
  }

  test_support::ScratchDirectory scratch_{"PH"};
  std::string dir_ = scratch_.path().string();
  std::unique_ptr<PosixHost> host_;
};

}  // namespace platform::posix

#endif  // TESTS_PLATFORM_POSIX_HOST_FIXTURE_H_
