// Random-access byte sources that the ZIP directory reader works over: one
// over a buffer in memory (tests, fuzzing) and one over an open DOS handle.
//
// A source has a fixed size and reads any range that lies inside it. A read
// that cannot be satisfied raises SourceReadError; a source never returns a
// short read.
#ifndef LISTER_BYTE_SOURCE_H_
#define LISTER_BYTE_SOURCE_H_

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace lister {

// A read failed: a DOS error, a critical error, or the data ended early
// (the file shrank while it was being read).
class SourceReadError : public std::runtime_error {
 public:
  explicit SourceReadError(const std::string& what)
      : std::runtime_error(what) {}
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes in the source; constant for the source's life.
  virtual std::uint64_t Size() const = 0;
  // Fills `buffer` with the bytes from `offset` on.
  // REQUIRES: offset + buffer.size() <= Size().
  // Raises SourceReadError when the bytes cannot be read.
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
};

// Bytes held by the caller, which must outlive the source.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes)
      : bytes_(bytes) {}
  explicit MemoryByteSource(std::string_view bytes)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()),
               bytes.size()) {}

  std::uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A file open for reading on a DOS handle, which stays the caller's to close.
// The size is taken once, at construction.
class DosFileSource : public ByteSource {
 public:
  // Raises SourceReadError when the handle cannot be sought.
  DosFileSource(platform::DosServices& dos, platform::DosHandle handle);

  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

 private:
  platform::DosServices& dos_;
  platform::DosHandle handle_;
  std::uint64_t size_ = 0;
};

// "DOS error 5" or "critical error 02h": how a failed call is told in the
// lister's messages.
std::string DescribeStatus(const platform::DosStatus& status);

}  // namespace lister

#endif  // LISTER_BYTE_SOURCE_H_
