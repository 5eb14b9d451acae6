#include "lister/byte_source.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/failure_words.h"
#include "platform/non_local_exit.h"

namespace lister {

ListingFailure::ListingFailure(Failure failure, std::string_view reason)
    : failure_(failure) {
  std::size_t length = std::min(reason.size(), sizeof reason_ - 1);
  std::copy_n(reason.data(), length, reason_);
  reason_[length] = 0;
}


using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::SeekOrigin;

void MemoryByteSource::ReadAt(std::uint64_t offset,
                              std::span<std::uint8_t> buffer) {
  if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) {
    Raise(SourceReadError("read past the end"));
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
              buffer.size(), buffer.begin());
}

DosFileSource::DosFileSource(DosServices& dos, DosHandle handle)
    : dos_(dos), handle_(handle) {
  DosResult<std::uint64_t> end = dos_.SeekFile(handle_, SeekOrigin::kEnd, 0);
  if (!end.ok()) {
    Raise(SourceReadError("seek: " + DescribeStatus(end.status)));
  }
  size_ = end.value;
}

void DosFileSource::ReadAt(std::uint64_t offset,
                           std::span<std::uint8_t> buffer) {
  if (offset > size_ || buffer.size() > size_ - offset ||
      offset > static_cast<std::uint64_t>(
                   std::numeric_limits<std::int64_t>::max())) {
    Raise(SourceReadError("read past the end"));
  }
  DosResult<std::uint64_t> at = dos_.SeekFile(
      handle_, SeekOrigin::kStart, static_cast<std::int64_t>(offset));
  if (!at.ok()) {
    Raise(SourceReadError("seek: " + DescribeStatus(at.status)));
  }
  std::size_t done = 0;
  while (done < buffer.size()) {
    DosResult<std::size_t> got = dos_.ReadFile(handle_, buffer.subspan(done));
    if (!got.ok()) {
      Raise(SourceReadError(DescribeStatus(got.status)));
    }
    // Zero bytes before the end that the size promised: the file was cut
    // while we read it.
    if (got.value == 0) Raise(SourceReadError("file ended early"));
    done += got.value;
  }
}

std::string DescribeStatus(const DosStatus& status) {
  return platform::FailureWords(status);
}

}  // namespace lister
