// Reads the central directory of a ZIP archive from a byte source, without
// ever opening a member's data.
//
// The end-of-central-directory record is the last signature 06054B50 in the
// last 65,557 bytes (the record and the longest comment) with room for a
// whole record behind it, as Info-ZIP's unzip and Python's zipfile take it:
// a record that a member's stored data carries further in front is never
// looked at, and one inside the comment is taken (and then, as by them,
// usually found wanting). A ZIP64 locator in front of the chosen record
// leads to the ZIP64 end record, whose counts, size and offset then replace
// the classic ones. The directory is sought where it must begin to end at
// the record; when it is not there, at the offset the record claims. Bytes
// added in front of the archive or lost from it make the two differ: the
// difference is reported (offset_error) and the directory read all the same.
//
// Entries are streamed: memory use does not grow with their number. ZIP64
// extra fields supply the sizes and offset of an entry whose classic fields
// hold FFFFFFFFh. Entries are read as long as the directory's room lasts;
// beyond the number the end record counts, only while they carry the entry
// signature. A number of entries that differs from the count (modulo 65,536
// for a classic record, whose count wraps) is damage, reported after every
// entry has been visited.
//
// Raises ZipFormatError for a file that is not a ZIP archive or whose
// directory is damaged, and passes on SourceReadError from the source. No
// input, however hostile, reads outside the source or allocates more than a
// few hundred kilobytes.
#ifndef LISTER_ZIP_DIRECTORY_READER_H_
#define LISTER_ZIP_DIRECTORY_READER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "lister/byte_source.h"

namespace lister {

class ZipFormatError : public ListingFailure {
 public:
  enum class Kind {
    kNotZip,   // no end-of-central-directory record at all
    kDamaged,  // an end record, but no directory that can be read through
  };
  ZipFormatError(Kind kind, std::string_view reason)
      : ListingFailure(kind == Kind::kNotZip ? Failure::kNotZip
                                             : Failure::kDamaged,
                       reason) {}
  Kind kind() const {
    return failure() == Failure::kNotZip ? Kind::kNotZip : Kind::kDamaged;
  }
};

// One central directory entry, as stored (sizes and offset after ZIP64).
struct ZipEntry {
  std::string name;  // the stored name bytes, at most 65,535 of them
  std::uint16_t version_made_by = 0;  // high byte: the host system
  std::uint16_t flags = 0;            // general-purpose bit flags
  std::uint16_t method = 0;           // for WinZip AES (99): the method inside
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;  // as stored, not adjusted
  std::uint32_t external_attributes = 0;
  bool aes = false;  // stored with method 99 (WinZip AES)

  // Flag bit 0, or WinZip AES.
  bool encrypted() const { return (flags & 0x0001) != 0 || aes; }
  // A name ending in "/" or "\", or a directory attribute from a host whose
  // attributes are known (MS-DOS, NTFS, VFAT, Unix).
  bool is_directory() const;
};

// Where the directory was found.
struct ZipLayout {
  std::uint64_t end_record_offset = 0;  // of the classic end record
  std::uint16_t comment_length = 0;
  bool zip64 = false;
  std::uint64_t declared_entries = 0;  // what the end record counts
  std::uint64_t directory_offset = 0;  // where it is, prefix included
  std::uint64_t directory_size = 0;
  std::uint64_t prefix_bytes = 0;  // data in front of the archive
  // Where the directory is less where the end record says it is: bytes
  // added in front of it or between it and the end record (positive), or
  // missing (negative); 0 for a sound archive.
  std::int64_t offset_error = 0;
};

class ZipDirectoryReader {
 public:
  // Finds the directory. The source must outlive the reader.
  // Raises ZipFormatError or SourceReadError.
  explicit ZipDirectoryReader(ByteSource& source);

  const ZipLayout& layout() const { return layout_; }

  // Calls `visit` for each entry in directory order and returns how many
  // there were. The entry passed is reused between calls. A damaged entry
  // raises ZipFormatError after the entries before it have been visited; a
  // count that does not match, after all of them.
  std::uint64_t ForEachEntry(const std::function<void(const ZipEntry&)>& visit);

 private:
  ByteSource& source_;
  ZipLayout layout_;
};

}  // namespace lister

#endif  // LISTER_ZIP_DIRECTORY_READER_H_
