// Sequential text files on numbered channels, and file deletion.
//
// Each channel buffers its file in blocks (512 bytes by default): DOS sees one
// read per block of input and one write per block of output. A DOS
// character device gets a one-byte buffer and is written at the end of every
// line.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/frame.h"
#include "platform/dos_names.h"

namespace frame {

namespace {

namespace dev = platform::device_info;
namespace de = platform::dos_error;

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kEndOfData = 0x1A;
constexpr std::size_t kDefaultBuffer = 512;
// A line is collected in pieces of this many bytes.
constexpr std::size_t kLinePiece = 255;

// Names of devices that the frame itself refuses, given as "NAME:".
constexpr std::string_view kReservedDevices[] = {
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};

bool IsReservedDevice(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string head = platform::AsciiUpper(name.substr(0, 4));
  return std::find(std::begin(kReservedDevices), std::end(kReservedDevices),
                   head) != std::end(kReservedDevices);
}

// The bytes that end the plain run of a line: CR, LF, the end-of-data byte
// and NUL, which is dropped.
constexpr auto kStops = [] {
  std::array<bool, 256> stops{};
  stops[kCr] = stops[kLf] = stops[kEndOfData] = stops[0] = true;
  return stops;
}();

// The first of those bytes in [at, end), or end. All of them are below 1Bh,
// so many bytes at a time are tested for any byte below it: sixteen where
// the processor has SSE2, eight in a machine word otherwise. Only the bytes
// below it (a stop, or a tab or another control byte) are looked up one by
// one.
const std::uint8_t* FindStop(const std::uint8_t* at, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(static_cast<char>(kEndOfData));
  while (end - at >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // A byte is at most 1Ah where it is its minimum with 1Ah.
    auto low = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highest), bytes)));
    for (; low != 0; low &= low - 1) {
      const std::uint8_t* candidate = at + std::countr_zero(low);
      if (kStops[*candidate]) return candidate;
    }
    at += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kBelow = kOnes * (kEndOfData + 1);
  for (;;) {
    while (end - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      if (((word - kBelow) & ~word & kHigh) != 0) break;
      at += 8;
    }
    const std::uint8_t* word_end = end - at > 8 ? at + 8 : end;
    for (; at != word_end; ++at) {
      if (kStops[*at]) return at;
    }
    if (at == end) return end;
  }
}

}  // namespace

Frame::Channel* Frame::FindChannel(int channel) {
  for (Channel& c : channels_) {
    if (c.number == channel) return &c;
  }
  return nullptr;
}

Frame::Channel& Frame::OpenChannel(int channel, const Where& where) {
  Channel* c = (channel >= 1 && channel <= 255) ? FindChannel(channel) : nullptr;
  if (c == nullptr) RaiseRuntimeError(error::kBadFileNameOrNumber, where);
  return *c;
}

void Frame::ReleaseChannel(Channel& channel) {
  channels_.remove_if([&](const Channel& c) { return &c == &channel; });
}

// Opening for input: DOS's failure becomes the error that tells the user
// most. Opening for output differs only in the rows it reaches.
void Frame::RaiseOpenFailure(const platform::DosStatus& status,
                             ChannelMode mode, const std::string& full_name,
                             const Where& where) {
  NoteFailure(mode == ChannelMode::kInput ? "open" : "write", full_name,
              status, where);
  if (status.critical()) RaiseCritical(*status.critical(), where);
  switch (status.error()) {
    case de::kPathNotFound:
      RaiseRuntimeError(error::kPathNotFound, where);
    case de::kAccessDenied:
      RaiseRuntimeError(SharingViolation() ? error::kPermissionDenied
                                           : error::kPathFileAccessError,
                        where);
    default:
      RaiseRuntimeError(mode == ChannelMode::kInput ? error::kFileNotFound
                                                    : error::kTooManyFiles,
                        where);
  }
}

void Frame::RaiseCreateFailure(const platform::DosStatus& s,
                               const std::string& full_name,
                               const Where& where) {
  NoteFailure("make", full_name, s, where);
  if (s.critical()) RaiseCritical(*s.critical(), where);
  if (s.error() == de::kPathNotFound) {
    RaiseRuntimeError(error::kPathNotFound, where);
  }
  if (s.error() == de::kAccessDenied) {
    // No free directory entry: before DOS 3 every refusal reads so.
    bool no_entry = dos_.Version().major < 3 ||
                    dos_.ExtendedError() == de::kCannotMake;
    RaiseRuntimeError(
        no_entry ? error::kTooManyFiles : error::kPathFileAccessError, where);
  }
  if (s.error() == de::kFileNotFound) {
    RaiseRuntimeError(error::kFileNotFound, where);
  }
  RaiseRuntimeError(error::kTooManyFiles, where);
}

bool Frame::CreateNewFile(const Text& name, Where where) {
  if (name.empty()) RaiseRuntimeError(error::kBadFileNameOrNumber, where);
  FullName full = NormalizeFileName(name.view(), where);
  if (full.wildcard) RaiseRuntimeError(error::kBadFileName, where);
  auto created = dos_.CreateNewFile(full.path, 0);
  if (!created.ok() && created.status.error() == de::kFileExists) return false;
  if (!created.ok()) RaiseCreateFailure(created.status, full.path, where);
  platform::DosStatus closed = dos_.CloseFile(created.value);
  if (closed.critical()) RaiseCreateFailure(closed, full.path, where);
  return true;
}

platform::DosHandle Frame::OpenForOutput(const std::string& full_name,
                                         const Where& where) {
  auto opened = dos_.OpenFile(full_name, platform::OpenAccess::kWrite);
  if (opened.ok()) return opened.value;
  if (opened.status.error() != de::kFileNotFound) {
    RaiseOpenFailure(opened.status, ChannelMode::kOutput, full_name, where);
  }
  auto created = dos_.CreateFile(full_name, 0);
  if (!created.ok()) RaiseCreateFailure(created.status, full_name, where);
  platform::DosStatus closed = dos_.CloseFile(created.value);
  if (closed.critical()) RaiseCreateFailure(closed, full_name, where);
  opened = dos_.OpenFile(full_name, platform::OpenAccess::kWrite);
  if (!opened.ok()) {
    RaiseOpenFailure(opened.status, ChannelMode::kOutput, full_name, where);
  }
  return opened.value;
}

void Frame::OpenTextFile(const Text& name, int channel, int record_length,
                         ChannelMode mode, Where where) {
  if (name.empty()) RaiseRuntimeError(error::kBadFileNameOrNumber, where);
  bool reserved_device = IsReservedDevice(name.view());
  FullName full;
  if (!reserved_device) {
    full = NormalizeFileName(name.view(), where);
    if (full.wildcard) RaiseRuntimeError(error::kBadFileName, where);
  }
  if (channel < 1 || channel > 255) {
    RaiseRuntimeError(error::kBadFileNameOrNumber, where);
  }
  if (FindChannel(channel) != nullptr) {
    RaiseRuntimeError(error::kFileAlreadyOpen, where);
  }
  if (record_length == 0 || (record_length < 0 && record_length != -1)) {
    RaiseRuntimeError(error::kIllegalFunctionCall, where);
  }
  if (reserved_device) RaiseRuntimeError(error::kDeviceUnavailable, where);
  if (mode == ChannelMode::kOutput) {
    for (const Channel& c : channels_) {
      if (c.full_name == full.path) {
        RaiseRuntimeError(error::kFileAlreadyOpen, where);
      }
    }
  }

  platform::DosHandle handle;
  if (mode == ChannelMode::kInput) {
    auto opened = dos_.OpenFile(full.path, platform::OpenAccess::kRead);
    if (!opened.ok()) RaiseOpenFailure(opened.status, mode, full.path, where);
    handle = opened.value;
  } else {
    handle = OpenForOutput(full.path, where);
  }

  Channel record;
  record.number = channel;
  record.mode = mode;
  record.handle = handle;
  record.full_name = full.path;
  record.buffer_size =
      record_length == -1 ? kDefaultBuffer : static_cast<std::size_t>(record_length);

  auto info = dos_.DeviceInformation(handle);
  if (info.ok() && (info.value & dev::kCharacterDevice)) {
    record.character_device = true;
    record.console_output = (info.value & dev::kConsoleOutput) != 0;
    std::uint16_t raw = static_cast<std::uint16_t>((info.value | dev::kRawMode) & 0xFF);
    platform::DosStatus set = dos_.SetDeviceInformation(handle, raw);
    if (!set.ok()) {
      dos_.CloseFile(handle);
      RaiseRuntimeError(error::kDeviceIoError, where);
    }
    record.buffer_size = 1;
  } else if (mode == ChannelMode::kOutput) {
    record.truncate_pending = true;
  }
  record.buffer.resize(record.buffer_size);
  channels_.push_back(std::move(record));
}

// Most calls find the byte in the buffer; only the rest go out of line.
inline std::optional<std::uint8_t> Frame::ReadByte(Channel& channel,
                                                   const Where& where) {
  if (channel.data_may_follow && channel.position < channel.fill) {
    std::uint8_t byte = channel.buffer[channel.position];
    if (byte != kEndOfData || channel.character_device) {
      ++channel.position;
      return byte;
    }
  }
  return ReadByteFromDos(channel, where);
}

std::optional<std::uint8_t> Frame::ReadByteFromDos(Channel& channel,
                                                   const Where& where) {
  if (!channel.data_may_follow) return std::nullopt;
  if (channel.position == channel.fill) {
    auto read = dos_.ReadFile(
        channel.handle, std::span(channel.buffer.data(), channel.buffer_size));
    if (!read.ok()) RaiseTransferFailure(channel, read.status, where);
    channel.fill = read.value;
    channel.position = 0;
    if (read.value == 0) {
      channel.data_may_follow = false;
      return std::nullopt;
    }
  }
  std::uint8_t byte = channel.buffer[channel.position];
  if (byte == kEndOfData && !channel.character_device) {
    channel.data_may_follow = false;
    return std::nullopt;
  }
  ++channel.position;
  return byte;
}

// A failed read or write: a device reports a device error; a disk file a
// sharing conflict or an access error.
void Frame::RaiseTransferFailure(Channel& channel,
                                 const platform::DosStatus& status,
                                 const Where& where) {
  NoteFailure(channel.mode == ChannelMode::kInput ? "read" : "write",
              channel.full_name, status, where);
  if (status.critical()) RaiseCritical(*status.critical(), where);
  if (channel.character_device) RaiseRuntimeError(error::kDeviceIoError, where);
  RaiseRuntimeError(
      SharingViolation() ? error::kPermissionDenied : error::kPathFileAccessError,
      where);
}

std::int16_t Frame::AtEndOfFile(int channel, Where where) {
  if (channel == 0 && stdin_redirected_) {
    auto ready = dos_.InputReady(platform::kStandardInput);
    if (ready.status.critical()) RaiseCritical(*ready.status.critical(), where);
    return (ready.ok() && ready.value) ? 0 : -1;
  }
  Channel& c = OpenChannel(channel, where);
  if (c.mode != ChannelMode::kInput) RaiseRuntimeError(error::kBadFileMode, where);
  if (!ReadByte(c, where)) return -1;
  --c.position;
  return 0;
}

Text Frame::ReadLine(int channel, Where where) {
  Channel& c = OpenChannel(channel, where);
  if (c.mode != ChannelMode::kInput) {
    RaiseRuntimeError(error::kInputPastEndOfFile, where);
  }
  if (!ReadByte(c, where)) RaiseRuntimeError(error::kInputPastEndOfFile, where);
  --c.position;

  // The line is collected in storage of the frame's own, which a failure
  // that leaves by a jump leaves behind intact, and handed to the text; the
  // room a line released before had is used again.
  std::string& line = line_;
  if (line.capacity() < kLinePiece) line = texts_.TakeStorage();
  line.clear();
  // The text storage is asked for room piece by piece as the line grows:
  // the first piece boundary past what is free fails, unless the line
  // reaches the longest text first.
  const std::size_t free = texts_.free();
  const std::size_t no_room = (free / kLinePiece + 1) * kLinePiece;
  auto add = [&](const std::uint8_t* bytes, std::size_t count) {
    std::size_t now = line.size() + count;
    std::size_t next_piece = (line.size() / kLinePiece + 1) * kLinePiece;
    std::size_t fails_at = std::max(next_piece, no_room);
    if (fails_at <= now && fails_at < kMaxTextLength) {
      RaiseRuntimeError(error::kOutOfStringSpace, where);
    }
    if (now >= kMaxTextLength) RaiseRuntimeError(error::kIllegalFunctionCall, where);
    line.append(reinterpret_cast<const char*>(bytes), count);
  };
  auto add_byte = [&](std::uint8_t b) { add(&b, 1); };
  for (;;) {
    if (c.position == c.fill) {
      if (!ReadByte(c, where)) break;
      --c.position;
    }
    const std::uint8_t* start = c.buffer.data() + c.position;
    const std::uint8_t* end = c.buffer.data() + c.fill;
    const std::uint8_t* at = FindStop(start, end);
    if (at != start) {
      add(start, static_cast<std::size_t>(at - start));
      c.position += static_cast<std::size_t>(at - start);
    }
    if (at == end) continue;
    std::uint8_t b = *at;
    if (b == kEndOfData) {
      if (!c.character_device) {
        c.data_may_follow = false;
        break;
      }
      add_byte(b);
      ++c.position;
      continue;
    }
    ++c.position;
    if (b == 0) continue;
    if (b == kCr) {
      std::optional<std::uint8_t> next = ReadByte(c, where);
      if (next && *next != kLf) --c.position;
      break;
    }
    // A line feed: further line feeds and one carriage return after them
    // belong to the line.
    add_byte(b);
    std::optional<std::uint8_t> next = ReadByte(c, where);
    while (next && *next == kLf) {
      add_byte(*next);
      next = ReadByte(c, where);
    }
    if (next && *next == kCr) {
      add_byte(*next);
      next = ReadByte(c, where);
    }
    if (!next) break;
    --c.position;
  }
  return Text::Adopt(texts_, std::move(line), where);
}

void Frame::FlushChannel(Channel& channel, const Where& where) {
  if (channel.truncate_pending) {
    channel.truncate_pending = false;
    auto cut = dos_.WriteFile(channel.handle, {});
    if (!cut.ok()) RaiseTransferFailure(channel, cut.status, where);
  }
  if (channel.position == 0) return;
  std::size_t count = channel.position;
  channel.position = 0;
  auto written =
      dos_.WriteFile(channel.handle, std::span(channel.buffer.data(), count));
  if (!written.ok()) RaiseTransferFailure(channel, written.status, where);
  if (written.value >= count) return;
  if (channel.character_device) {
    if (channel.console_output && written.value + 1 >= count) return;
    dos_.CloseFile(channel.handle);
    ReleaseChannel(channel);
    RaiseRuntimeError(error::kDeviceIoError, where);
  }
  NoteFailure("write", channel.full_name,
              platform::DosStatus::Error(de::kDiskFull), where);
  dos_.CloseFile(channel.handle);
  ReleaseChannel(channel);
  RaiseRuntimeError(error::kDiskFull, where);
}

void Frame::WriteLine(int channel, const Text& text, Where where) {
  Channel& c = OpenChannel(channel, where);
  if (c.mode != ChannelMode::kOutput) RaiseRuntimeError(error::kBadFileMode, where);
  auto put = [&](std::uint8_t b) {
    if (c.character_device && b == kEndOfData) return;
    if (c.position == c.buffer_size) FlushChannel(c, where);
    c.buffer[c.position++] = b;
  };
  for (char ch : text.view()) put(static_cast<std::uint8_t>(ch));
  put(kCr);
  put(kLf);
  if (c.character_device) FlushChannel(c, where);
}

// Any failure while a channel closes still closes its handle and releases
// it, so the next channel can be closed by the end sequence.
void Frame::CloseChannel(Channel& channel, const Where& where) {
  platform::DosHandle handle = channel.handle;
  int number = channel.number;
  if (channel.mode == ChannelMode::kOutput && !channel.character_device) {
    RunWithCleanUp(
        [&] {
          FlushChannel(channel, where);
          auto end = dos_.SeekFile(handle, platform::SeekOrigin::kEnd, 0);
          if (!end.ok()) RaiseTransferFailure(channel, end.status, where);
        },
        [&] {
          // A short write has released the channel already.
          if (Channel* still_open = FindChannel(number)) {
            dos_.CloseFile(handle);
            ReleaseChannel(*still_open);
          }
        });
  }
  platform::DosStatus closed = dos_.CloseFile(handle);
  if (closed.critical()) {
    NoteFailure(channel.mode == ChannelMode::kInput ? "read" : "write",
                channel.full_name, closed, where);
  }
  ReleaseChannel(channel);
  if (closed.critical()) RaiseCritical(*closed.critical(), where);
}

void Frame::CloseAllFiles(Where where) {
  while (!channels_.empty()) CloseChannel(channels_.front(), where);
}

void Frame::DeleteFiles(const Text& pattern, Where where) {
  FullName full = NormalizeFileName(pattern.view(), where);
  std::size_t cut = full.path.find_last_of("\\/");
  std::string directory = full.path.substr(0, cut + 1);

  dos_.SetTransferArea(&delete_search_area_);
  platform::DosStatus found = dos_.FindFirst(full.path, 0);
  if (!found.ok()) {
    // A search that finds nothing ends with "no more files".
    NoteFailure("delete", full.path,
                found.error() == de::kNoMoreFiles
                    ? platform::DosStatus::Error(de::kFileNotFound)
                    : found,
                where);
  }
  if (found.critical()) RaiseCritical(*found.critical(), where);
  if (!found.ok()) RaiseRuntimeError(error::kFileNotFound, where);
  while (found.ok()) {
    std::string match = directory + delete_search_area_.name.data();
    for (const Channel& c : channels_) {
      if (c.full_name == match) RaiseRuntimeError(error::kFileAlreadyOpen, where);
    }
    platform::DosStatus deleted = dos_.DeleteFile(match);
    if (!deleted.ok()) NoteFailure("delete", match, deleted, where);
    if (deleted.critical()) RaiseCritical(*deleted.critical(), where);
    if (!deleted.ok()) {
      RaiseRuntimeError(deleted.error() == de::kAccessDenied
                            ? error::kPathFileAccessError
                            : error::kFileNotFound,
                        where);
    }
    found = dos_.FindNext();
    if (found.critical()) {
      NoteFailure("delete", full.path, found, where);
      RaiseCritical(*found.critical(), where);
    }
  }
}

}  // namespace frame
