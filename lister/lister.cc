#include "lister/lister.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/dos_names.h"
#include "platform/non_local_exit.h"
#include "lister/listing_format.h"
#include "lister/zip_directory_reader.h"
#include "platform/usage.h"

namespace lister {
namespace {

using platform::AsksForUsage;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::kStandardError;
using platform::kStandardOutput;
using platform::LastComponent;
using platform::OpenAccess;
using platform::WriteUsage;
namespace dos_error = platform::dos_error;

// The listing goes out in chunks of this many bytes (or of what the
// platform calls its largest buffer, where that is less), each written
// whole: a file system that keeps a file in pages of more than 4 KiB (ext4,
// XFS) takes a write of 256 KiB at a 256 KiB boundary in a few large pages,
// for half the cost of small ones, and so do the reader of the listing and
// the deletion of its file. A larger chunk saves little more and costs a
// short listing the pages of its buffer.
constexpr std::size_t kChunkSize = std::size_t{256} << 10;
constexpr std::string_view kUsage = "Usage: PKUNZIP [-V] archive[.ZIP]";
constexpr std::string_view kUsageText =
    "Usage: pkunzip [-V] ARCHIVE[.ZIP]\n"
    "Lists the members of a ZIP archive on standard output, one line each,\n"
    "with the member's name from character 62 of its line.\n"
    "ARCHIVE is a DOS or host path; \".ZIP\" is tried when it has no extension.\n"
    "Messages go to standard error, one line of at most 61 characters.\n"
    "Exit codes: 0 listed, 1 no archive or more than one, 2 not found or not\n"
    "opened, 3 not a ZIP archive, 4 damaged, 5 unreadable, 6 output failed.\n";

// Collects lines and hands them to the sink in chunks of one size: a
// listing of many members must not cost a write per line.
class BufferedListing {
 public:
  BufferedListing(ListingSink& sink, std::size_t largest_buffer)
      : sink_(sink),
        chunk_(std::min(kChunkSize, largest_buffer)),
        // Room for a chunk and the line that completes it, as a rule; a
        // longer line makes more. Not cleared: a short listing touches only
        // the pages it fills.
        room_(chunk_ + 4096),
        buffer_(std::make_unique_for_overwrite<char[]>(room_)) {}
  void Add(std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), Room(bytes.size()));
    used_ += bytes.size();
    WriteWholeChunks();
  }
  void AddMember(const ZipEntry& entry) {
    MemberLine line = MeasureMemberLine(entry);
    PutMemberLine(entry, line, Room(line.length));
    used_ += line.length;
    WriteWholeChunks();
  }
  void Flush() {
    if (used_ != 0) sink_.Write(std::string_view(buffer_.get(), used_));
    used_ = 0;
  }

 private:
  char* Room(std::size_t bytes) {
    if (room_ - used_ < bytes) {
      std::size_t room = std::max(2 * room_, used_ + bytes);
      auto larger = std::make_unique_for_overwrite<char[]>(room);
      std::copy(buffer_.get(), buffer_.get() + used_, larger.get());
      buffer_ = std::move(larger);
      room_ = room;
    }
    return buffer_.get() + used_;
  }
  void WriteWholeChunks() {
    if (used_ < chunk_) return;
    std::size_t whole = used_ - used_ % chunk_;
    sink_.Write(std::string_view(buffer_.get(), whole));
    std::copy(buffer_.get() + whole, buffer_.get() + used_, buffer_.get());
    used_ -= whole;
  }

  ListingSink& sink_;
  std::size_t chunk_;
  std::size_t room_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;  // the bytes of the lines not written yet
};

std::uint64_t AddSaturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

int WriteMessage(ListingSink& out, std::string_view text,
                 std::string_view archive_name, int code) {
  std::string line;
  AppendMessage(text, archive_name, line);
  std::optional<ListingFailure> failed =
      platform::Guard<ListingFailure>([&] { out.Write(line); });
  if (failed) {
    if (failed->failure() != ListingFailure::Failure::kSinkWrite) Raise(*failed);
    return exit_code::kWriteFailed;
  }
  return code;
}

bool IsSwitch(std::string_view word) {
  return word.size() == 2 && (word[0] == '-' || word[0] == '/') &&
         (word[1] == 'V' || word[1] == 'v');
}

bool HasExtension(std::string_view path) {
  return LastComponent(path).find('.') != std::string_view::npos;
}

}  // namespace

void Raise(const ListingFailure& failure) {
  switch (failure.failure()) {
    case ListingFailure::Failure::kSourceRead:
      platform::Leave<ListingFailure>(SourceReadError(failure.what()));
    case ListingFailure::Failure::kSinkWrite:
      platform::Leave<ListingFailure>(SinkWriteError(failure.what()));
    case ListingFailure::Failure::kNotZip:
      platform::Leave<ListingFailure>(
          ZipFormatError(ZipFormatError::Kind::kNotZip, failure.what()));
    case ListingFailure::Failure::kDamaged:
      break;
  }
  platform::Leave<ListingFailure>(
      ZipFormatError(ZipFormatError::Kind::kDamaged, failure.what()));
}

void DosHandleSink::Write(std::string_view bytes) {
  auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        bytes.size());
  while (!data.empty()) {
    DosResult<std::size_t> wrote = dos_.WriteFile(handle_, data);
    if (!wrote.ok()) Raise(SinkWriteError(DescribeStatus(wrote.status)));
    if (wrote.value == 0) Raise(SinkWriteError("disk full"));
    data = data.subspan(std::min(wrote.value, data.size()));
  }
}

namespace {

// What the damage line says of a directory found away from where its end
// record puts it.
std::string OffsetDamage(std::int64_t offset_error) {
  std::uint64_t bytes = offset_error < 0
                            ? 0 - static_cast<std::uint64_t>(offset_error)
                            : static_cast<std::uint64_t>(offset_error);
  return std::to_string(bytes) +
         (offset_error < 0 ? " bytes missing" : " bytes too many");
}

}  // namespace

int ListArchive(ByteSource& source, std::string_view archive_name,
                ListingSink& out, ListingSink& errors) {
  int code = exit_code::kListed;
  std::optional<ListingFailure> failed = platform::Guard<ListingFailure>([&] {
    ZipDirectoryReader reader(source);
    BufferedListing listing(out, source.LargestBuffer());
    std::string lines;
    AppendHeading(archive_name, lines);
    listing.Add(lines);
    std::uint64_t uncompressed = 0;
    std::uint64_t compressed = 0;
    std::uint64_t members = 0;
    // Every member that can be read is listed; damage found on the way is
    // said after them, in one line.
    std::optional<std::string> damage;
    std::optional<ListingFailure> broken =
        platform::Guard<ListingFailure>([&] {
          reader.ForEachEntry([&](const ZipEntry& entry) {
            listing.AddMember(entry);
            ++members;
            uncompressed = AddSaturating(uncompressed, entry.uncompressed_size);
            compressed = AddSaturating(compressed, entry.compressed_size);
          });
        });
    if (broken) {
      if (broken->failure() != ListingFailure::Failure::kNotZip &&
          broken->failure() != ListingFailure::Failure::kDamaged) {
        Raise(*broken);
      }
      damage = broken->what();
    }
    lines.clear();
    AppendSeparator(lines);
    AppendTotals(members, uncompressed, compressed, lines);
    listing.Add(lines);
    listing.Flush();
    if (!damage && reader.layout().offset_error != 0) {
      damage = OffsetDamage(reader.layout().offset_error);
    }
    if (damage) {
      code = WriteMessage(errors, "Damaged (" + *damage + ")", archive_name,
                          exit_code::kDamaged);
    }
  });
  if (!failed) return code;
  switch (failed->failure()) {
    case ListingFailure::Failure::kNotZip:
      return WriteMessage(errors, "Not a ZIP archive", archive_name,
                          exit_code::kNotZip);
    case ListingFailure::Failure::kDamaged:
      return WriteMessage(errors,
                          std::string("Damaged (") + failed->what() + ")",
                          archive_name, exit_code::kDamaged);
    case ListingFailure::Failure::kSourceRead:
      return WriteMessage(
          errors, std::string("Cannot read archive (") + failed->what() + ")",
          archive_name, exit_code::kReadFailed);
    case ListingFailure::Failure::kSinkWrite:
      break;
  }
  return exit_code::kWriteFailed;
}

int RunLister(DosServices& dos) {
  DosHandleSink out(dos, kStandardOutput);
  DosHandleSink errors(dos, kStandardError);

  std::string tail = dos.CommandTailBytes();
  if (AsksForUsage(tail)) {
    WriteUsage(dos, kUsageText, "pkunzip");
    return exit_code::kListed;
  }
  tail = tail.substr(0, tail.find('\r'));
  std::optional<std::string> archive;
  bool extra_word = false;
  std::size_t at = 0;
  while (at < tail.size()) {
    std::size_t start = tail.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    std::size_t end = tail.find_first_of(" \t", start);
    if (end == std::string::npos) end = tail.size();
    std::string word = tail.substr(start, end - start);
    at = end;
    // Where users quote names, a quoted word is one name, blanks and all,
    // without its quotes (BRANTOLE quotes the archive it has listed).
    if (tail[start] == '"' && dos.QuotedNames()) {
      std::size_t close = tail.find('"', start + 1);
      if (close == std::string::npos) close = tail.size();
      word = tail.substr(start + 1, close - start - 1);
      at = std::min(close + 1, tail.size());
    }
    if (IsSwitch(word)) continue;
    if (archive) {
      extra_word = true;
    } else {
      archive = word;
    }
  }
  if (!archive || extra_word) {
    return WriteMessage(errors, kUsage, "", exit_code::kUsage);
  }

  std::string name = *archive;
  DosResult<DosHandle> opened = dos.OpenFile(name, OpenAccess::kRead);
  if (!opened.ok() && opened.status.error() == dos_error::kFileNotFound &&
      !HasExtension(name)) {
    DosResult<DosHandle> with_extension =
        dos.OpenFile(name + ".ZIP", OpenAccess::kRead);
    if (with_extension.ok()) {
      name += ".ZIP";
      opened = with_extension;
    }
  }
  if (!opened.ok()) {
    std::uint16_t error = opened.status.error();
    if (error == dos_error::kFileNotFound ||
        error == dos_error::kPathNotFound) {
      return WriteMessage(errors, "Archive not found", name,
                          exit_code::kCannotOpen);
    }
    return WriteMessage(
        errors, "Cannot open archive (" + DescribeStatus(opened.status) + ")",
        name, exit_code::kCannotOpen);
  }

  int code = exit_code::kListed;
  std::optional<ListingFailure> failed = platform::Guard<ListingFailure>([&] {
    DosFileSource source(dos, opened.value);
    code = ListArchive(source, name, out, errors);
  });
  if (failed) {
    if (failed->failure() != ListingFailure::Failure::kSourceRead) Raise(*failed);
    code = WriteMessage(
        errors, std::string("Cannot read archive (") + failed->what() + ")",
        name, exit_code::kReadFailed);
  }
  dos.CloseFile(opened.value);
  return code;
}

}  // namespace lister
