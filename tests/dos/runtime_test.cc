// The DOS build's runtime on the host: its decimal reading against strtod,
// its 64-bit division against the compiler's, over numbers of every size;
// its heap under a random load, every block checked for its own bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <map>
#include <string>
#include <vector>

#include "dos_runtime/heap.h"
#include "dos_runtime/numbers.h"

namespace dos_testing {
namespace {

void ExpectSameReading(const std::string& text) {
  errno = 0;
  char* host_end = nullptr;
  double host = std::strtod(text.c_str(), &host_end);
  bool host_overflow = errno == ERANGE && std::isinf(host);
  const char* end = nullptr;
  bool range_error = false;
  double ours = dos_runtime::ParseDecimal(text.c_str(), &end, &range_error);
  EXPECT_EQ(std::memcmp(&host, &ours, sizeof host), 0)
      << text << ": " << host << " against " << ours;
  EXPECT_EQ(host_overflow, range_error && std::isinf(ours)) << text;
  EXPECT_EQ(end, host_end) << text;
}

TEST(DosRuntimeDecimal, TheEdgesOfTheDouble) {
  for (const char* text :
       {"0", "1995", "-1995", "+01995", "1995.5", "0.1", "1e400", "1e-400",
        "2.2250738585072011e-308", "2.2250738585072014e-308",
        "4.9406564584124654e-324", "2.4703282292062328e-324",
        "2.4703282292062327e-324", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308",
        "9007199254740993", "9007199254740992.5", "123456789012345678e-5",
        "1E", "1e+", "5e-1", "12x", ".5", "-.5e1", "00000000000000000001"}) {
    ExpectSameReading(text);
  }
}

TEST(DosRuntimeDecimal, EighteenDigitsAndAnyExponent) {
  std::mt19937_64 random(1995);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t digits = random() % 1000000000000000000ull;
    digits >>= random() % 60;
    int exponent = static_cast<int>(random() % 700) - 360;
    ExpectSameReading(std::to_string(digits) + "e" + std::to_string(exponent));
  }
}

TEST(DosRuntimeDivision, AgreesWithTheCompilersDivision) {
  std::mt19937_64 random(386);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t a = random() >> (random() % 64);
    std::uint64_t b = random() >> (random() % 64);
    if (i % 7 == 0) b |= std::uint64_t{1} << 63;
    if (b == 0) b = 1;
    std::uint64_t remainder = 0;
    EXPECT_EQ(dos_runtime::DivideUnsigned(a, b, &remainder), a / b) << a << " / " << b;
    EXPECT_EQ(remainder, a % b) << a << " % " << b;
  }
  std::uint64_t remainder = 0;
  EXPECT_EQ(dos_runtime::DivideUnsigned(5, 0, &remainder), ~std::uint64_t{0});
  EXPECT_EQ(remainder, 5u);
}

// Blocks taken and given back at random, each filled with a byte of its own:
// no block overlaps another, none is lost, and once all are back the whole
// room serves one block again.
TEST(DosRuntimeHeap, BlocksKeepTheirBytesAndTheRoomComesBack) {
  alignas(4) static unsigned char room[56 * 1024];
  dos_runtime::Heap heap(room, sizeof room);
  std::mt19937 random(64);
  struct Held {
    unsigned char* data;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Held> held;
  auto intact = [](const Held& h) {
    for (std::size_t i = 0; i < h.size; ++i) {
      if (h.data[i] != h.fill) return false;
    }
    return true;
  };
  for (int step = 0; step < 50000; ++step) {
    if (held.empty() || random() % 3 != 0) {
      std::size_t size = random() % 4 == 0 ? random() % 8192 : random() % 64;
      auto* data = static_cast<unsigned char*>(heap.Take(size));
      if (data == nullptr) continue;
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % 4, 0u);
      ASSERT_GE(data, room);
      ASSERT_LE(data + size, room + sizeof room);
      auto fill = static_cast<unsigned char>(random());
      std::memset(data, fill, size);
      held.push_back({data, size, fill});
    } else {
      std::size_t at = random() % held.size();
      ASSERT_TRUE(intact(held[at])) << "step " << step;
      ASSERT_TRUE(heap.Give(held[at].data));
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  for (const Held& h : held) {
    ASSERT_TRUE(intact(h));
    ASSERT_TRUE(heap.Give(h.data));
  }
  EXPECT_EQ(heap.in_use(), 0u);
  EXPECT_GT(heap.peak(), 0u);
  EXPECT_NE(heap.Take(sizeof room - 8), nullptr);
}

TEST(DosRuntimeHeap, ABlockGivenTwiceIsRefused) {
  alignas(4) static unsigned char room[1024];
  dos_runtime::Heap heap(room, sizeof room);
  void* block = heap.Take(10);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(heap.Give(block));
  EXPECT_FALSE(heap.Give(block));
  EXPECT_TRUE(heap.Give(nullptr));
  EXPECT_EQ(heap.Take(2000), nullptr);
  EXPECT_EQ(heap.Take(0x10000), nullptr);
}

}  // namespace
}  // namespace dos_testing
