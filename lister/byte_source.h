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
#include <exception>
#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace lister {

// What stops a listing: a failed read of the archive, a failed write of
// the listing, or an archive that is no ZIP archive or is damaged. The
// lister leaves by platform/non_local_exit.h, so a failure carries its
// reason in itself (up to 95 bytes) and needs no memory of its own.
class ListingFailure : public std::exception {
 public:
  enum class Failure : std::uint8_t { kSourceRead, kSinkWrite, kNotZip, kDamaged };
  ListingFailure() = default;
  ListingFailure(Failure failure, std::string_view reason);
  Failure failure() const { return failure_; }
  const char* what() const noexcept override { return reason_; }

 private:
  Failure failure_ = Failure::kSourceRead;
  char reason_[96] = {};
};

// Leaves with `failure` as the class it was raised as.
[[noreturn]] void Raise(const ListingFailure& failure);

// A read failed: a DOS error, a critical error, or the data ended early
// (the file shrank while it was being read).
class SourceReadError : public ListingFailure {
 public:
  explicit SourceReadError(std::string_view what)
      : ListingFailure(Failure::kSourceRead, what) {}
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes in the source; constant for the source's life.
  virtual std::uint64_t Size() const = 0;
  // The most bytes a reader of the source should hold at once.
  virtual std::size_t LargestBuffer() const { return 16 * 1024 * 1024; }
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
  std::size_t LargestBuffer() const override { return largest_buffer_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

 private:
  platform::DosServices& dos_;
  std::size_t largest_buffer_ = dos_.LargestBuffer();
  platform::DosHandle handle_;
  std::uint64_t size_ = 0;
};

// "DOS error 5" or "critical error 02h": how a failed call is told in the
// lister's messages.
std::string DescribeStatus(const platform::DosStatus& status);

}  // namespace lister

#endif  // LISTER_BYTE_SOURCE_H_
