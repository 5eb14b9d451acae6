#include "dos_runtime/heap.h"

namespace dos_runtime {

namespace {
constexpr std::size_t kAlign = 4;
// A rest smaller than this stays with the block it was cut from.
constexpr std::size_t kSmallestRest = 16;
}  // namespace

Heap::Heap(void* start, std::size_t size)
    : first_(static_cast<Block*>(start)),
      end_(static_cast<char*>(start) + (size & ~(kAlign - 1))) {
  first_->size = static_cast<std::uint16_t>(size & ~(kAlign - 1));
  first_->used = 0;
}

Heap::Block* Heap::Next(Block* block) const {
  return reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + block->size);
}

bool Heap::Inside(const Block* block) const {
  return reinterpret_cast<const char*>(block) < end_;
}

void* Heap::Take(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > 0xFFF0) return nullptr;
  std::size_t need = (bytes + sizeof(Block) + kAlign - 1) & ~(kAlign - 1);
  for (Block* block = first_; Inside(block); block = Next(block)) {
    if (block->used) continue;
    // The free blocks that follow join it, so that freed room adds up.
    for (Block* after = Next(block); Inside(after) && !after->used;
         after = Next(block)) {
      block->size = static_cast<std::uint16_t>(block->size + after->size);
    }
    if (block->size < need) continue;
    if (block->size - need >= kSmallestRest) {
      auto* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + need);
      rest->size = static_cast<std::uint16_t>(block->size - need);
      rest->used = 0;
      block->size = static_cast<std::uint16_t>(need);
    }
    block->used = 1;
    in_use_ += block->size;
    if (in_use_ > peak_) peak_ = in_use_;
    return block + 1;
  }
  return nullptr;
}

bool Heap::Give(void* pointer) {
  if (pointer == nullptr) return true;
  Block* block = static_cast<Block*>(pointer) - 1;
  if (!block->used) return false;
  block->used = 0;
  in_use_ -= block->size;
  return true;
}

}  // namespace dos_runtime
