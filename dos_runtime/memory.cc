// operator new and delete of the DOS build over the Heap (heap.h) in the free
// room of the data segment between the zeroed data and the stack.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos_runtime/heap.h"
#include "dos_runtime/runtime.h"

extern "C" char _bss_end[];

namespace dos_runtime {
namespace {

// The stack's share at the top of the segment.
constexpr std::uint32_t kStackBytes = 8 * 1024;
constexpr std::uint32_t kTop = 0x10000 - kStackBytes;

std::new_handler new_handler = nullptr;

Heap& TheHeap() {
  static Heap heap = [] {
    auto start = (reinterpret_cast<std::uintptr_t>(_bss_end) + 3) &
                 ~static_cast<std::uintptr_t>(3);
    return Heap(reinterpret_cast<void*>(start), kTop - start);
  }();
  return heap;
}

void Give(void* pointer) {
  if (!TheHeap().Give(pointer)) HaltProgram("Far heap corrupt");
}

void* Allocate(std::size_t bytes) {
  for (;;) {
    if (void* pointer = TheHeap().Take(bytes)) return pointer;
    if (new_handler == nullptr) HaltProgram("Out of memory");
    new_handler();
  }
}

}  // namespace

std::size_t HeapInUse() { return TheHeap().in_use(); }
std::size_t HeapPeak() { return TheHeap().peak(); }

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
