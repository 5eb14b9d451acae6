// The heap of the DOS build's runtime over one stretch of memory of at most
// 64 KB: blocks handed out first-fit, each carrying its size in a 4-byte
// header, free neighbours merged as a search passes them. memory.cc puts it
// over the room between the zeroed data and the stack; a host test over a
// buffer of its own.
#ifndef DOS_RUNTIME_HEAP_H_
#define DOS_RUNTIME_HEAP_H_

#include <cstddef>
#include <cstdint>

namespace dos_runtime {

class Heap {
 public:
  // REQUIRES: `start` is 4-byte aligned, `size` from 16 to 65,532 bytes.
  Heap(void* start, std::size_t size);

  // A block of at least `bytes`, 4-byte aligned; null when none is free.
  void* Take(std::size_t bytes);
  // Gives back a block that Take handed out; false, changing nothing, when
  // `pointer` heads no block in use (given back twice, say). Null is fine.
  bool Give(void* pointer);

  // Bytes handed out now and the most ever at once, headers included.
  std::size_t in_use() const { return in_use_; }
  std::size_t peak() const { return peak_; }

 private:
  struct Block {
    std::uint16_t size;  // the whole block, header included
    std::uint16_t used;
  };
  Block* Next(Block* block) const;
  bool Inside(const Block* block) const;

  Block* first_;
  char* end_;
  std::size_t in_use_ = 0;
  std::size_t peak_ = 0;
};

}  // namespace dos_runtime

#endif  // DOS_RUNTIME_HEAP_H_
