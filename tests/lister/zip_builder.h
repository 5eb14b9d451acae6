// Hand-made ZIP structures for the tests that need an archive no tool
// writes: hostile directories, sizes over 4 GiB, ZIP64 records that lie.
// Only the central directory and the end records matter to the lister, so
// members have no data unless a test gives some.
#ifndef TESTS_LISTER_ZIP_BUILDER_H_
#define TESTS_LISTER_ZIP_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>

namespace lister::testing {

inline void Put16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void Put32(std::string& out, std::uint64_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, (value >> 16) & 0xFFFF);
}
inline void Put64(std::string& out, std::uint64_t value) {
  Put32(out, value & 0xFFFFFFFF);
  Put32(out, value >> 32);
}

struct CentralEntry {
  std::string name = "A.TXT";
  std::uint16_t made_by = 0x0314;  // Unix, 2.0
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0x6000;  // 12:00
  std::uint16_t date = 0x1C6E;  // 1994-03-14
  std::uint32_t crc = 0x12345678;
  std::uint32_t compressed = 5;
  std::uint32_t uncompressed = 5;
  std::string extra;
  std::string comment;
  std::uint32_t external = 0x81A40000;  // a regular file, rw-r--r--
  std::uint32_t local_offset = 0;
  // Stored lengths, when a test wants them to lie.
  std::optional<std::uint16_t> name_length, extra_length, comment_length;
};

inline std::string Entry(const CentralEntry& e) {
  std::string out;
  Put32(out, 0x02014B50);
  Put16(out, e.made_by);
  Put16(out, 20);
  Put16(out, e.flags);
  Put16(out, e.method);
  Put16(out, e.time);
  Put16(out, e.date);
  Put32(out, e.crc);
  Put32(out, e.compressed);
  Put32(out, e.uncompressed);
  Put16(out, e.name_length.value_or(e.name.size()));
  Put16(out, e.extra_length.value_or(e.extra.size()));
  Put16(out, e.comment_length.value_or(e.comment.size()));
  Put16(out, 0);  // disk
  Put16(out, 0);  // internal attributes
  Put32(out, e.external);
  Put32(out, e.local_offset);
  return out + e.name + e.extra + e.comment;
}

inline std::string Zip64Extra(std::uint64_t uncompressed,
                              std::uint64_t compressed, std::uint64_t offset) {
  std::string data;
  Put64(data, uncompressed);
  Put64(data, compressed);
  Put64(data, offset);
  std::string out;
  Put16(out, 0x0001);
  Put16(out, data.size());
  return out + data;
}

inline std::string EndRecord(std::uint64_t entries, std::uint64_t size,
                             std::uint64_t offset,
                             const std::string& comment = "") {
  std::string out;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, entries);
  Put16(out, entries);
  Put32(out, size);
  Put32(out, offset);
  Put16(out, comment.size());
  return out + comment;
}

inline std::string Zip64EndRecord(std::uint64_t entries, std::uint64_t size,
                                  std::uint64_t offset) {
  std::string out;
  Put32(out, 0x06064B50);
  Put64(out, 44);
  Put16(out, 45);
  Put16(out, 45);
  Put32(out, 0);
  Put32(out, 0);
  Put64(out, entries);
  Put64(out, entries);
  Put64(out, size);
  Put64(out, offset);
  return out;
}

inline std::string Zip64Locator(std::uint64_t end_record_offset) {
  std::string out;
  Put32(out, 0x07064B50);
  Put32(out, 0);
  Put64(out, end_record_offset);
  Put32(out, 1);
  return out;
}

// An archive of these central directory entries after `front` bytes of
// something else, with a classic end record that tells the truth.
inline std::string ArchiveOf(const std::string& directory, std::uint64_t count,
                             const std::string& front = "",
                             const std::string& comment = "") {
  return front + directory +
         EndRecord(count, directory.size(), front.size(), comment);
}

}  // namespace lister::testing

#endif  // TESTS_LISTER_ZIP_BUILDER_H_
