// In-process benchmarks of the two loops whose cost grows with the work:
// the frame's ReadLine over a listing of 100 MB, read through the host's
// DOS services as BRANTOLE reads its scratch file, and the lister's listing
// of an archive of 100,000 members held in memory.
//
// The listing file is written once, into BENCH_WORK_DIR when that is set
// and into a fresh directory under the system's temporary directory
// otherwise, and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "lister/byte_source.h"
#include "lister/lister.h"
#include "platform/posix/posix_host.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kListingBytes = 100 * 1000 * 1000;
constexpr std::uint32_t kMembers = 100'000;

fs::path work_directory;
std::uint64_t listing_size = 0;
std::vector<std::uint8_t> archive;

// A listing like the lister's: member lines of 72 to 76 characters.
void WriteListing(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  std::uint64_t written = 0;
  for (std::uint32_t i = 0; written < kListingBytes; ++i) {
    char buffer[128];
    int n = std::snprintf(
        buffer, sizeof buffer,
        "%10u Defl %10u  69%% 1994-03-14 12:30 %08x -- F%07u.TXT\r\n",
        17234 + i % 1000, 5208 + i % 700, i * 2654435761u, i);
    out.write(buffer, n);
    written += static_cast<std::uint64_t>(n);
  }
  listing_size = written;
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

// An archive of empty stored members; more than 65,535 of them need the
// ZIP64 end record.
std::vector<std::uint8_t> MakeArchive(std::uint32_t members) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint32_t> offsets;
  constexpr std::uint16_t kTime = (12 << 11) | (30 << 5);
  constexpr std::uint16_t kDate = ((1994 - 1980) << 9) | (3 << 5) | 14;
  auto name_of = [](std::uint32_t i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "DATA/F%07u.TXT", i);
    return std::string(buffer);
  };
  for (std::uint32_t i = 0; i < members; ++i) {
    std::string name = name_of(i);
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, kTime);
    Put16(out, kDate);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, static_cast<std::uint16_t>(name.size()));
    Put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
  }
  std::uint64_t directory = out.size();
  for (std::uint32_t i = 0; i < members; ++i) {
    std::string name = name_of(i);
    Put32(out, 0x02014b50);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, kTime);
    Put16(out, kDate);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, static_cast<std::uint16_t>(name.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, offsets[i]);
    out.insert(out.end(), name.begin(), name.end());
  }
  std::uint64_t directory_size = out.size() - directory;
  std::uint64_t zip64_end = out.size();
  Put32(out, 0x06064b50);
  Put64(out, 44);
  Put16(out, 45);
  Put16(out, 45);
  Put32(out, 0);
  Put32(out, 0);
  Put64(out, members);
  Put64(out, members);
  Put64(out, directory_size);
  Put64(out, directory);
  Put32(out, 0x07064b50);
  Put32(out, 0);
  Put64(out, zip64_end);
  Put32(out, 1);
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0xFFFF);
  Put16(out, 0xFFFF);
  Put32(out, static_cast<std::uint32_t>(directory_size));
  Put32(out, static_cast<std::uint32_t>(directory));
  Put16(out, 0);
  return out;
}

void BM_ReadLine(benchmark::State& state) {
  platform::posix::PosixHost host(platform::posix::PosixHost::Options{
      .command_tail = "",
      .environment = {},
      .working_directory = work_directory.string()});
  frame::ProgramDefinition program{.main_module = "READBNCH",
                                   .modules = {},
                                   .main_routine = {},
                                   .uses_text_files = true};
  frame::Frame frame(host, program);
  std::uint64_t lines = 0;
  for (auto _ : state) {
    frame.OpenTextFile(frame.MakeText("BIG.LST"), 1, -1,
                       frame::ChannelMode::kInput);
    while (!frame.AtEndOfFile(1)) {
      frame::Text line = frame.ReadLine(1);
      benchmark::DoNotOptimize(line.view().data());
      ++lines;
    }
    frame.CloseAllFiles();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * listing_size));
  state.counters["lines"] = benchmark::Counter(
      static_cast<double>(lines), benchmark::Counter::kAvgIterations);
  state.SetLabel("ReadLine over a 100 MB listing");
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

class CountingSink : public lister::ListingSink {
 public:
  void Write(std::string_view bytes) override { bytes_ += bytes.size(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::uint64_t bytes_ = 0;
};

void BM_ListArchive(benchmark::State& state) {
  lister::MemoryByteSource source(
      std::span<const std::uint8_t>(archive.data(), archive.size()));
  std::uint64_t listed = 0;
  for (auto _ : state) {
    CountingSink sink;
    int code = lister::ListArchive(source, "X.ZIP", sink, sink);
    if (code != lister::exit_code::kListed) {
      state.SkipWithError("the archive was not listed");
      return;
    }
    listed += sink.bytes();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          kMembers);
  state.counters["listing_bytes"] = benchmark::Counter(
      static_cast<double>(listed), benchmark::Counter::kAvgIterations);
  state.SetLabel("lister, listing of 100,000 members");
}
BENCHMARK(BM_ListArchive)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool own_directory = false;
  if (const char* given = std::getenv("BENCH_WORK_DIR"); given && *given) {
    work_directory = fs::path(given) / "readline";
  } else {
    std::random_device random;
    work_directory = fs::temp_directory_path() /
                     ("inprocess_bench." + std::to_string(random()));
    own_directory = true;
  }
  fs::create_directories(work_directory);
  WriteListing(work_directory / "big.lst");
  archive = MakeArchive(kMembers);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(work_directory / "big.lst");
  if (own_directory) fs::remove_all(work_directory);
  return 0;
}
