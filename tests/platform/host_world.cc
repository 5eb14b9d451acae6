// The POSIX host in a fresh temporary directory, for the conformance suite.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/posix/file_placement.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"
#include "platform/posix/posix_host.h"
#include "tests/platform/world.h"
#include "tests/support/files.h"

namespace platform::testing {

namespace {

namespace fs = std::filesystem;

class HostWorld : public World {
 public:
  explicit HostWorld(bool fast_paths) {
    posix::PosixHost::Options options;
    options.environment = posix::ProcessEnvironment();
    if (!fast_paths) {
      options.environment.push_back(std::string(posix::kFallbackVariable) +
                                    "=unnamed,noreplace,exchange,copyrange");
    }
    options.working_directory = directory_;
    host_ = std::make_unique<posix::PosixHost>(std::move(options));
  }

  std::string name() const override { return "host"; }
  DosServices& services() override { return *host_; }

  std::string root() override {
    return "C:\\" + host_->CurrentDirectory(2).value;
  }

  void MakeDirectory(const std::string& relative) override {
    fs::create_directories(HostPath(relative));
  }

  void PutFile(const std::string& relative, const FileToPut& file) override {
    std::string path = HostPath(relative);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(file.bytes.data(),
                static_cast<std::streamsize>(file.bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + path);
    }
    std::tm local{};
    local.tm_year = file.year - 1900;
    local.tm_mon = file.month - 1;
    local.tm_mday = file.day;
    local.tm_hour = file.hour;
    local.tm_min = file.minute;
    local.tm_sec = file.second;
    local.tm_isdst = -1;
    posix::SetModificationTime(path, std::mktime(&local));
    std::uint8_t stored =
        file.attributes &
        (attribute::kHidden | attribute::kSystem | attribute::kArchive);
    if (stored != 0) {
      posix::WriteDosAttributeValue(path,
                                    posix::FormatDosAttributeValue(stored));
    }
    if ((file.attributes & attribute::kReadOnly) != 0) {
      fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
    }
  }

  std::optional<std::string> FileBytes(const std::string& relative) override {
    return test_support::ReadIfThere(HostPath(relative));
  }

  bool Exists(const std::string& relative) override {
    std::error_code error;
    return fs::exists(fs::symlink_status(HostPath(relative), error));
  }

  std::vector<std::string> AllNames() override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool SupportsLongNames() override { return true; }
  bool SupportsHiddenAttributes() override {
    if (!supports_hidden_) {
      std::string probe = directory_ + "/.xattr-probe";
      { std::ofstream touch(probe); }
      supports_hidden_ = posix::WriteDosAttributeValue(
          probe, posix::FormatDosAttributeValue(attribute::kHidden));
      std::error_code ignored;
      fs::remove(probe, ignored);
    }
    return *supports_hidden_;
  }

 private:
  std::string HostPath(const std::string& relative) const {
    std::string path = directory_;
    for (char c : relative) path += c == '\\' ? '/' : c;
    if (!relative.empty()) path.insert(directory_.size(), "/");
    return path;
  }

  test_support::ScratchDirectory scratch_{"PW"};
  std::string directory_ = scratch_.path().string();
  std::unique_ptr<posix::PosixHost> host_;
  std::optional<bool> supports_hidden_;
};

}  // namespace

std::unique_ptr<World> MakeHostWorld() {
  return std::make_unique<HostWorld>(true);
}

std::unique_ptr<World> MakeHostWorldWithoutFastPaths() {
  return std::make_unique<HostWorld>(false);
}

}  // namespace platform::testing
