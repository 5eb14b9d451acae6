// The lister run in process on the simulated DOS machine: archives put on
// drive C, standard output sent to a file on C and standard error to one on
// D, so that a full disk can be given to either; the paths the lister opens
// and its writes to standard output are noted on the way.
#ifndef TESTS_LISTER_LISTER_MACHINE_H_
#define TESTS_LISTER_LISTER_MACHINE_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "lister/lister.h"
#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/fault_injection.h"
#include "tests/support/forwarding_services.h"

namespace lister::testing {

class ListerMachine {
 public:
  // The command tail, without its CR.
  std::string tail;
  // The Nth ReadFile (from 1) fails with a read fault; 0: none does.
  int fail_read = 0;
  // When set, the archive's open fails so.
  std::optional<platform::DosStatus> fail_open;
  // Standard output takes this many bytes, then the disk is full.
  std::optional<std::size_t> output_room;
  // Standard error takes this many bytes, then its disk is full.
  std::optional<std::size_t> error_room;

  // After Run: what went to handles 1 and 2, and the size of each write to
  // handle 1.
  std::string out;
  std::string err;
  std::vector<std::size_t> output_writes;
  // Every path given to OpenFile, in order.
  std::vector<std::string> opened;

  ListerMachine() { machine_.AddDrive('D'); }

  // A file of the machine's drive C; a path relative to its root. A name
  // that DOS cannot have (X..ZIP) cannot be there and is left out.
  void PutFile(const std::string& name, const std::string& bytes) {
    std::string path = name;
    if (!path.empty() && path[0] != '\\' && path[0] != '/') path = "\\" + path;
    try {
      std::size_t cut = path.find_last_of("\\/");
      if (cut > 0) machine_.MakeDirectory("C:" + path.substr(0, cut));
      machine_.PutFile("C:" + path, bytes);
    } catch (const std::invalid_argument&) {
    }
  }

  // Runs the lister; its exit code.
  int Run() {
    auto process = machine_.StartProcess(
        {.command_tail = tail, .standard_output_file = kOutput});
    auto error = process->CreateFile(kErrors, 0);
    if (!error.ok() || !process->ForceDuplicateHandle(error.value, 2).ok()) {
      throw std::runtime_error("no standard error file");
    }
    process->CloseFile(error.value);
    std::size_t open_before = process->OpenHandles().size();
    if (output_room) machine_.SetDiskFullAfter('C', *output_room);
    if (error_room) machine_.SetDiskFullAfter('D', *error_room);
    platform::testing::FaultInjectingServices faulty(*process);
    if (fail_read != 0) {
      faulty.AddFault({.service = platform::Service::kReadFile,
                       .nth = fail_read,
                       .status = platform::DosStatus::Critical(
                           {platform::critical_error::kReadFault, true})});
    }
    if (fail_open) {
      faulty.AddFault({.service = platform::Service::kOpenFile,
                       .nth = 1,
                       .status = *fail_open});
    }
    Watcher watcher(faulty, *this);
    int code = RunLister(watcher);
    left_open_ = process->OpenHandles().size() - open_before;
    process.reset();
    out = machine_.FileBytes(kOutput).value_or("");
    err = machine_.FileBytes(kErrors).value_or("");
    return code;
  }

  // Handles the lister left open.
  std::size_t open_handles() const { return left_open_; }

 private:
  static constexpr const char* kOutput = "C:\\STDOUT.TXT";
  static constexpr const char* kErrors = "D:\\STDERR.TXT";

  class Watcher : public platform::testing::ForwardingServices {
   public:
    Watcher(platform::DosServices& target, ListerMachine& owner)
        : ForwardingServices(target), owner_(owner) {}
    platform::DosResult<platform::DosHandle> OpenFile(
        const std::string& path, platform::OpenAccess access) override {
      owner_.opened.push_back(path);
      return ForwardingServices::OpenFile(path, access);
    }
    platform::DosResult<std::size_t> WriteFile(
        platform::DosHandle handle,
        std::span<const std::uint8_t> data) override {
      if (handle == platform::kStandardOutput) {
        owner_.output_writes.push_back(data.size());
      }
      return ForwardingServices::WriteFile(handle, data);
    }

   private:
    ListerMachine& owner_;
  };

  platform::simulated::SimulatedMachine machine_;
  std::size_t left_open_ = 0;
};

}  // namespace lister::testing

#endif  // TESTS_LISTER_LISTER_MACHINE_H_
