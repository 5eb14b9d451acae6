// SORVELIN on the POSIX host under faults, injected by the decorator that
// fails the Nth call of any implementation: every run ends through the
// frame, and the directory holds nothing but SORVELIN.BAT.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "platform/dos_services.h"
#include "platform/posix/posix_host.h"
#include "sorvelin/sorvelin.h"
#include "tests/support/fault_injection.h"
#include "tests/support/files.h"
#include "tests/support/forwarding_services.h"

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

// Keeps what the program writes towards the screen, so that a fatal report
// stays out of the test's own output and always reaches the test.
class ScreenCatcher : public ForwardingServices {
 public:
  using ForwardingServices::ForwardingServices;
  std::string screen;

  DosStatus DirectConsoleOutput(std::uint8_t byte) override {
    screen += static_cast<char>(byte);
    return DosStatus::Ok();
  }
  DosResult<std::size_t> WriteFile(
      DosHandle handle, std::span<const std::uint8_t> data) override {
    if (handle != kStandardOutput) {
      return ForwardingServices::WriteFile(handle, data);
    }
    screen.append(data.begin(), data.end());
    return {DosStatus::Ok(), data.size()};
  }
};

struct Kind {
  const char* name;
  std::optional<Service> service;
  DosStatus status;
  std::optional<std::size_t> short_write;
};

const Kind kKinds[] = {
    {"AccessDenied", std::nullopt, DosStatus::Error(dos_error::kAccessDenied)},
    {"PathNotFound", std::nullopt, DosStatus::Error(dos_error::kPathNotFound)},
    {"DiskNotReady", std::nullopt,
     DosStatus::Critical({critical_error::kNotReady, true})},
    {"WriteProtected", std::nullopt,
     DosStatus::Critical({critical_error::kWriteProtected, true})},
    {"ShortWrite", Service::kWriteFile, DosStatus::Ok(), 1},
};

constexpr int kMostCalls = 2000;

TEST(HostFaultSweep, SorvelinEndsThroughTheFrameAndLeavesNoStrayFile) {
  int fired = 0;
  for (const Kind& kind : kKinds) {
    for (bool persistent : {false, true}) {
      for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, kMostCalls) << kind.name << ": still firing";
        SCOPED_TRACE(std::string(kind.name) + (persistent ? " from" : " at") +
                     " call " + std::to_string(nth));
        test_support::ScratchDirectory scratch("HF");
        std::string directory = scratch.path().string();
        int exit_code = -1;
        int faults = 0;
        std::string screen;
        {
          posix::PosixHost::Options options;
          options.command_tail = "C:\\DIR\\NAME.TXT";
          options.working_directory = directory;
          posix::PosixHost host(std::move(options));
          FaultInjectingServices faulty(host);
          ScreenCatcher catcher(faulty);
          faulty.AddFault({.service = kind.service,
                           .nth = nth,
                           .persistent = persistent,
                           .status = kind.status,
                           .short_write = kind.short_write});
          try {
            exit_code = frame::RunProgram(catcher, sorvelin::SorvelinProgram());
          } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped the frame: " << e.what();
          }
          faults = faulty.FaultsFired();
          screen = catcher.screen;
        }
        for (const auto& entry : fs::directory_iterator(directory)) {
          EXPECT_EQ(entry.path().filename(), "SORVELIN.BAT");
        }
        // A run that ends without a word has done its work, fault or not.
        if (faults == 0 || screen.empty()) {
          EXPECT_EQ(exit_code, 0);
          EXPECT_EQ(screen, "");
          EXPECT_EQ(test_support::ReadAll(scratch / "SORVELIN.BAT"),
                    "@ECHO OFF\r\nSET TESTFILE=NAME.TXT\r\n");
        }
        fired += faults;
        if (faults == 0) break;
      }
    }
  }
  EXPECT_GT(fired, 10);
}

}  // namespace
}  // namespace platform::testing
