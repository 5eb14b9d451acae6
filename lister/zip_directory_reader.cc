#include "lister/zip_directory_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/little_endian.h"

namespace lister {
namespace {

using platform::ReadLittleEndian;

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kEntrySignature = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kEntryHeaderSize = 46;
constexpr std::size_t kLongestComment = 65535;

constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kAesExtraId = 0x9901;
constexpr std::uint16_t kAesMethod = 99;

// Every entry's header is read through these: one load each where the
// machine keeps numbers low byte first, as every host of the suite does.
template <class Number>
Number GetNumber(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    Number value;
    std::memcpy(&value, p, sizeof value);
    return value;
  } else {
    return static_cast<Number>(ReadLittleEndian(p, sizeof(Number)));
  }
}
std::uint16_t Get16(const std::uint8_t* p) {
  return GetNumber<std::uint16_t>(p);
}
std::uint32_t Get32(const std::uint8_t* p) {
  return GetNumber<std::uint32_t>(p);
}
std::uint64_t Get64(const std::uint8_t* p) {
  return GetNumber<std::uint64_t>(p);
}

[[noreturn]] void Damaged(const std::string& reason) {
  Raise(ZipFormatError(ZipFormatError::Kind::kDamaged, reason));
}

// The last bytes of the file, where every end record candidate lies; small
// reads further in front go to the source.
class Tail {
 public:
  explicit Tail(ByteSource& source) : source_(source) {
    std::uint64_t size = source.Size();
    std::uint64_t length = std::min<std::uint64_t>(
        {size, kEndRecordSize + kLongestComment, source.LargestBuffer()});
    start_ = size - length;
    bytes_.resize(static_cast<std::size_t>(length));
    source.ReadAt(start_, bytes_);
  }

  std::uint64_t start() const { return start_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // `length` bytes at `offset`, or nothing when they are not in the file.
  std::optional<std::array<std::uint8_t, kZip64EndSize>> Read(
      std::uint64_t offset, std::size_t length) {
    std::array<std::uint8_t, kZip64EndSize> out{};
    std::uint64_t size = source_.Size();
    if (length > out.size() || offset > size || length > size - offset) {
      return std::nullopt;
    }
    if (offset >= start_) {
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset - start_),
                  length, out.begin());
    } else {
      source_.ReadAt(offset, std::span(out.data(), length));
    }
    return out;
  }

  bool HasSignature(std::uint64_t offset, std::uint32_t signature) {
    auto bytes = Read(offset, 4);
    return bytes && Get32(bytes->data()) == signature;
  }

 private:
  ByteSource& source_;
  std::uint64_t start_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// `to - from`, held to what a signed 64-bit number can say.
std::int64_t SignedDistance(std::uint64_t from, std::uint64_t to) {
  constexpr auto kMost =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (to >= from) return static_cast<std::int64_t>(std::min(to - from, kMost));
  return -static_cast<std::int64_t>(std::min(from - to, kMost));
}

// What the end record at `at` says, and where its directory really is.
// Raises ZipFormatError when no directory can be found from it.
ZipLayout Evaluate(Tail& tail, std::uint64_t at) {
  ZipLayout layout;
  const std::uint8_t* record =
      tail.bytes().data() + static_cast<std::size_t>(at - tail.start());
  layout.end_record_offset = at;
  layout.comment_length = Get16(record + 20);

  std::uint64_t count = Get16(record + 10);
  std::uint64_t directory_size = Get32(record + 12);
  std::uint64_t directory_offset = Get32(record + 16);
  // Where the directory must end: at the ZIP64 end record if there is one,
  // else at this record.
  std::uint64_t directory_end = at;

  if (at >= kZip64LocatorSize &&
      tail.HasSignature(at - kZip64LocatorSize, kZip64LocatorSignature)) {
    std::uint64_t locator = at - kZip64LocatorSize;
    std::uint64_t claimed = Get64(tail.Read(locator + 8, 8)->data());
    std::optional<std::uint64_t> zip64_at;
    if (claimed <= locator && locator - claimed >= kZip64EndSize &&
        tail.HasSignature(claimed, kZip64EndSignature)) {
      zip64_at = claimed;
    } else if (locator >= kZip64EndSize &&
               tail.HasSignature(locator - kZip64EndSize, kZip64EndSignature)) {
      // The locator's offset is off by the data in front of the archive.
      zip64_at = locator - kZip64EndSize;
    }
    if (zip64_at) {
      auto zip64 = tail.Read(*zip64_at, kZip64EndSize);
      layout.zip64 = true;
      count = Get64(zip64->data() + 32);
      directory_size = Get64(zip64->data() + 40);
      directory_offset = Get64(zip64->data() + 48);
      directory_end = *zip64_at;
    } else if (count == 0xFFFF || directory_size == 0xFFFFFFFF ||
               directory_offset == 0xFFFFFFFF) {
      Damaged("ZIP64 end record missing");
    }
    // Otherwise the locator was a chance pattern at the end of the directory
    // and the classic record says all there is to say.
  }

  layout.declared_entries = count;
  layout.directory_size = directory_size;
  if (directory_size == 0) {
    if (count != 0) Damaged("directory missing");
    layout.directory_offset = directory_end;
    return layout;
  }
  if (directory_size > directory_end) Damaged("directory larger than the file");
  // The directory ends where the end record begins: bytes added in front of
  // the archive (a self-extractor's program) or lost from it move it from
  // where the record says it starts.
  std::uint64_t found_at = directory_end - directory_size;
  if (tail.HasSignature(found_at, kEntrySignature)) {
    layout.directory_offset = found_at;
    layout.offset_error = SignedDistance(directory_offset, found_at);
    layout.prefix_bytes = found_at > directory_offset
                              ? found_at - directory_offset
                              : 0;
    return layout;
  }
  // The record's offset may be right and something else sit between the
  // directory and the record.
  if (directory_offset < found_at &&
      tail.HasSignature(directory_offset, kEntrySignature)) {
    layout.directory_offset = directory_offset;
    layout.offset_error = SignedDistance(directory_offset, found_at);
    return layout;
  }
  Damaged(directory_offset + directory_size > directory_end
              ? "directory beyond end of file"
              : "no directory at its offset");
}

// Reads forward through [begin, end) of a source in large chunks, so that a
// directory of any size costs a few reads and a bounded buffer.
class ChunkReader {
 public:
  ChunkReader(ByteSource& source, std::uint64_t begin, std::uint64_t end)
      : source_(source), position_(begin), end_(end),
        capacity_(std::min(kMostCapacity, source.LargestBuffer())),
        buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {}

  std::uint64_t remaining() const { return end_ - position_; }

  // The next `length` bytes (at most 65,535), or nullptr when fewer remain
  // or the source allows no buffer that holds them.
  const std::uint8_t* Peek(std::size_t length) {
    if (length > remaining() || length > capacity_) return nullptr;
    if (length > filled_ - head_) {
      std::copy(buffer_.get() + head_, buffer_.get() + filled_,
                buffer_.get());
      filled_ -= head_;
      head_ = 0;
      std::uint64_t next = position_ + filled_;
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(capacity_ - filled_, end_ - next));
      source_.ReadAt(next, std::span(buffer_.get() + filled_, want));
      filled_ += want;
    }
    return buffer_.get() + head_;
  }

  // Moves past `length` bytes. REQUIRES: length <= remaining().
  void Skip(std::uint64_t length) {
    std::uint64_t buffered = filled_ - head_;
    if (length <= buffered) {
      head_ += static_cast<std::size_t>(length);
    } else {
      head_ = filled_ = 0;
    }
    position_ += length;
  }

 private:
  static constexpr std::size_t kMostCapacity = 128 * 1024;

  ByteSource& source_;
  std::uint64_t position_;  // of buffer_[head_]
  std::uint64_t end_;
  std::size_t capacity_;
  // Not cleared: only what is read into it is looked at, and a small
  // directory touches only its first pages.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t head_ = 0;
  std::size_t filled_ = 0;
};

void ApplyExtraFields(const std::uint8_t* extra, std::size_t length,
                      ZipEntry& entry) {
  std::size_t at = 0;
  // A field whose length runs past the end is taken as padding.
  while (length - at >= 4) {
    std::uint16_t id = Get16(extra + at);
    std::size_t size = Get16(extra + at + 2);
    const std::uint8_t* data = extra + at + 4;
    if (size > length - at - 4) break;
    if (id == kZip64ExtraId) {
      // Only the fields whose classic value is all ones are present, in
      // this order.
      std::size_t used = 0;
      auto take = [&](std::uint64_t& field) {
        if (size - used < 8) return;
        field = Get64(data + used);
        used += 8;
      };
      if (entry.uncompressed_size == 0xFFFFFFFF) take(entry.uncompressed_size);
      if (entry.compressed_size == 0xFFFFFFFF) take(entry.compressed_size);
      if (entry.local_header_offset == 0xFFFFFFFF) {
        take(entry.local_header_offset);
      }
    } else if (id == kAesExtraId && entry.aes && size >= 7) {
      entry.method = Get16(data + 5);
    }
    at += 4 + size;
  }
}

}  // namespace

bool ZipEntry::is_directory() const {
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
    return true;
  }
  switch (version_made_by >> 8) {
    case 0:   // MS-DOS
    case 11:  // NTFS
    case 14:  // VFAT
      return (external_attributes & 0x10) != 0;
    case 3:  // Unix: the mode in the high word
      return ((external_attributes >> 16) & 0xF000) == 0x4000;
    default:
      return false;
  }
}

ZipDirectoryReader::ZipDirectoryReader(ByteSource& source) : source_(source) {
  std::uint64_t size = source.Size();
  if (size < kEndRecordSize) {
    Raise(ZipFormatError(ZipFormatError::Kind::kNotZip,
                         size == 0 ? "empty file" : "too short"));
  }
  Tail tail(source);
  // The last signature with room for a whole record behind it is the end
  // record, as Info-ZIP's unzip takes it: a record that a member's data or
  // the comment carries in front of it is never looked at.
  const std::vector<std::uint8_t>& bytes = tail.bytes();
  for (std::size_t i = bytes.size() - kEndRecordSize + 1; i-- > 0;) {
    if (Get32(bytes.data() + i) != kEndSignature) continue;
    layout_ = Evaluate(tail, tail.start() + i);
    return;
  }
  if (tail.HasSignature(0, kLocalHeaderSignature)) {
    Damaged("end record missing");
  }
  Raise(ZipFormatError(ZipFormatError::Kind::kNotZip, "no end record"));
}

std::uint64_t ZipDirectoryReader::ForEachEntry(
    const std::function<void(const ZipEntry&)>& visit) {
  ChunkReader reader(source_, layout_.directory_offset,
                     layout_.directory_offset + layout_.directory_size);
  ZipEntry entry;
  std::uint64_t index = 0;
  for (;; ++index) {
    if (reader.remaining() == 0) break;
    if (index >= layout_.declared_entries) {
      // What follows the counted entries in the directory's room is read as
      // long as it holds entries.
      const std::uint8_t* next = reader.Peek(4);
      if (next == nullptr || Get32(next) != kEntrySignature) break;
    }
    auto number = [index] { return std::to_string(index + 1); };
    const std::uint8_t* header = reader.Peek(kEntryHeaderSize);
    if (header == nullptr) Damaged("entry " + number() + " is cut short");
    if (Get32(header) != kEntrySignature) {
      Damaged("entry " + number() + " has no signature");
    }
    entry.version_made_by = Get16(header + 4);
    entry.flags = Get16(header + 8);
    entry.method = Get16(header + 10);
    entry.aes = entry.method == kAesMethod;
    entry.dos_time = Get16(header + 12);
    entry.dos_date = Get16(header + 14);
    entry.crc32 = Get32(header + 16);
    entry.compressed_size = Get32(header + 20);
    entry.uncompressed_size = Get32(header + 24);
    std::size_t name_length = Get16(header + 28);
    std::size_t extra_length = Get16(header + 30);
    std::size_t comment_length = Get16(header + 32);
    entry.external_attributes = Get32(header + 38);
    entry.local_header_offset = Get32(header + 42);
    if (reader.remaining() - kEntryHeaderSize <
        name_length + extra_length + comment_length) {
      Damaged("entry " + number() + " overruns the directory");
    }
    reader.Skip(kEntryHeaderSize);
    const std::uint8_t* name = reader.Peek(name_length);
    // The entry's storage is used again: names of one length are the rule.
    entry.name.resize(name_length);
    if (name_length != 0) std::memcpy(entry.name.data(), name, name_length);
    reader.Skip(name_length);
    ApplyExtraFields(reader.Peek(extra_length), extra_length, entry);
    reader.Skip(extra_length);
    reader.Skip(comment_length);
    visit(entry);
  }
  // A classic record counts modulo 65,536.
  bool counted = layout_.zip64 ? index == layout_.declared_entries
                               : (index & 0xFFFF) == layout_.declared_entries;
  if (!counted) {
    Damaged(std::to_string(layout_.declared_entries) + " members counted, " +
            std::to_string(index) + " found");
  }
  return index;
}

}  // namespace lister
