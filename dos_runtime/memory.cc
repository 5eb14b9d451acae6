// The heap of the DOS build: the free room of the data segment between the
// zeroed data and the stack, handed out first-fit in blocks that carry their
// size, neighbours merged when freed.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos_runtime/runtime.h"

extern "C" char _bss_end[];

namespace dos_runtime {
namespace {

// The stack's share at the top of the segment.
constexpr std::uint32_t kStackBytes = 8 * 1024;
constexpr std::uint32_t kTop = 0x10000 - kStackBytes;
constexpr std::uint32_t kAlign = 4;

struct Block {
  std::uint16_t size;  // the whole block, header included
  std::uint16_t used;
};

Block* first = nullptr;
std::size_t in_use = 0;
std::size_t peak = 0;
std::new_handler new_handler = nullptr;

Block* Next(Block* block) {
  return reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + block->size);
}

void Start() {
  auto start = (reinterpret_cast<std::uintptr_t>(_bss_end) + kAlign - 1) &
               ~static_cast<std::uintptr_t>(kAlign - 1);
  first = reinterpret_cast<Block*>(start);
  first->size = static_cast<std::uint16_t>(kTop - start);
  first->used = 0;
}

bool InHeap(Block* block) {
  return reinterpret_cast<std::uintptr_t>(block) < kTop;
}

void* Take(std::size_t bytes) {
  if (first == nullptr) Start();
  if (bytes > 0xFFF0) return nullptr;
  auto need = static_cast<std::uint16_t>(
      (bytes + sizeof(Block) + kAlign - 1) & ~static_cast<std::size_t>(kAlign - 1));
  for (Block* block = first; InHeap(block); block = Next(block)) {
    if (block->used) continue;
    // Merge the free blocks that follow, so that freed room adds up.
    for (Block* after = Next(block); InHeap(after) && !after->used;
         after = Next(block)) {
      block->size = static_cast<std::uint16_t>(block->size + after->size);
    }
    if (block->size < need) continue;
    if (block->size - need >= 16) {
      auto* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + need);
      rest->size = static_cast<std::uint16_t>(block->size - need);
      rest->used = 0;
      block->size = need;
    }
    block->used = 1;
    in_use += block->size;
    if (in_use > peak) peak = in_use;
    return block + 1;
  }
  return nullptr;
}

void Give(void* pointer) {
  if (pointer == nullptr) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  if (!block->used) HaltProgram("Far heap corrupt");
  block->used = 0;
  in_use -= block->size;
}

void* Allocate(std::size_t bytes) {
  for (;;) {
    if (void* pointer = Take(bytes == 0 ? 1 : bytes)) return pointer;
    if (new_handler == nullptr) HaltProgram("Out of memory");
    new_handler();
  }
}

}  // namespace

std::size_t HeapInUse() { return in_use; }
std::size_t HeapPeak() { return peak; }

std::size_t StackPeak() {
  // The start marked every byte from the end of the zeroed data to 256 bytes
  // below the top; the stack grows down into them.
  const auto* byte = reinterpret_cast<const unsigned char*>(kTop);
  while (reinterpret_cast<std::uintptr_t>(byte) < 0xFF00 && *byte == 0x5a) {
    ++byte;
  }
  return 0x10000 - reinterpret_cast<std::uintptr_t>(byte);
}

}  // namespace dos_runtime

namespace std {

new_handler set_new_handler(new_handler handler) noexcept {
  new_handler previous = dos_runtime::new_handler;
  dos_runtime::new_handler = handler;
  return previous;
}

new_handler get_new_handler() noexcept { return dos_runtime::new_handler; }

}  // namespace std

void* operator new(std::size_t bytes) { return dos_runtime::Allocate(bytes); }
void* operator new[](std::size_t bytes) { return dos_runtime::Allocate(bytes); }
void operator delete(void* pointer) noexcept { dos_runtime::Give(pointer); }
void operator delete[](void* pointer) noexcept { dos_runtime::Give(pointer); }
void operator delete(void* pointer, std::size_t) noexcept {
  dos_runtime::Give(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  dos_runtime::Give(pointer);
}
