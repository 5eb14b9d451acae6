// Directory searches: a snapshot of the directory at find first, walked by
// find next.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/posix/directory_index.h"
#include "platform/posix/host_entries.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_paths.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {

// --- Directory searches ------------------------------------------------------

FindRecord* PosixHost::TransferArea() { return area_; }

void PosixHost::SetTransferArea(FindRecord* area) { area_ = area; }

DosStatus PosixHost::WriteSearchResult(std::uint32_t id, Snapshot& snapshot,
                                       std::uint32_t position) {
  FindRecord record = snapshot.entries[position];
  record.reserved.fill(0);
  PutLittleEndian32(&record.reserved[0], tag_);
  PutLittleEndian32(&record.reserved[4], id);
  PutLittleEndian32(&record.reserved[8], position + 1);
  record.reserved[12] = kSearchMark;
  snapshot.last_use = ++use_clock_;
  *area_ = record;
  return DosStatus::Ok();
}

DosStatus PosixHost::FindFirst(const std::string& pattern,
                               std::uint8_t attribute_mask) {
  if (pattern.size() > MaxFullNameLength() ||
      !NamesAnEntry(ParseDosPath(pattern))) {
    return Fail(PathNotFound());
  }
  std::string_view last = LastComponent(pattern);
  Resolved where =
      Resolve(DirectoryPath(pattern.substr(0, pattern.size() - last.size())));
  if (!where.status.ok()) return Fail(where.status);
  if (where.device || !where.exists || !IsDirectory(where.host_path)) {
    return Fail(PathNotFound());
  }
  // A root, "." or ".." names a directory rather than a pattern in one.
  if (last.empty() || last == "." || last == "..") {
    return Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  const std::uint8_t kChosen =
      attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  std::vector<std::pair<std::string, std::string>> candidates;  // DOS, host
  if (!where.is_root) {
    candidates.emplace_back(".", where.host_path);
    candidates.emplace_back("..", ParentOf(where.host_path));
  }
  NameMap names(ReadNames(where.host_path), hash_range_);
  for (const auto& [dos_name, host_name] : names.Listed()) {
    candidates.emplace_back(dos_name, Join(where.host_path, host_name));
  }
  Snapshot snapshot;
  for (const auto& [dos_name, host_path] : candidates) {
    if (!MatchesDosPattern(last, dos_name)) continue;
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0 || !IsVisible(st)) continue;
    std::uint8_t attributes = AttributesOf(host_path, st);
    if ((attributes & kChosen & ~attribute_mask) != 0) continue;
    FindRecord record;
    record.attribute = attributes;
    FileDateTime stamp = DosDateTimeOf(st.st_mtime);
    record.date = stamp.date;
    record.time = stamp.time;
    if (S_ISREG(st.st_mode)) {
      record.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
          static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
    }
    std::size_t n = std::min<std::size_t>(dos_name.size(), 12);
    std::copy_n(dos_name.begin(), n, record.name.begin());
    snapshot.entries.push_back(record);
  }
  if (snapshot.entries.empty()) {
    return Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  // "." and ".." come first as DOS lists them; the candidates hold them in
  // front already, and a stable sort of the rest keeps it so.
  std::size_t dots = 0;
  while (dots < snapshot.entries.size() &&
         snapshot.entries[dots].name[0] == '.') {
    ++dots;
  }
  std::stable_sort(snapshot.entries.begin() + static_cast<std::ptrdiff_t>(dots),
                   snapshot.entries.end(),
                   [](const FindRecord& a, const FindRecord& b) {
                     return std::string_view(a.name.data()) <
                            std::string_view(b.name.data());
                   });
  while (searches_.size() >= kMaxSearches) {
    auto oldest = std::min_element(
        searches_.begin(), searches_.end(), [](const auto& a, const auto& b) {
          return a.second.last_use < b.second.last_use;
        });
    searches_.erase(oldest);
  }
  std::uint32_t id = next_search_++;
  Snapshot& held = searches_[id] = std::move(snapshot);
  return WriteSearchResult(id, held, 0);
}

DosStatus PosixHost::FindNext() {
  const FindRecord& record = *area_;
  std::uint32_t id = GetLittleEndian32(&record.reserved[4]);
  std::uint32_t position = GetLittleEndian32(&record.reserved[8]);
  auto search = searches_.find(id);
  if (GetLittleEndian32(&record.reserved[0]) != tag_ ||
      record.reserved[12] != kSearchMark || search == searches_.end()) {
    return Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  if (position >= search->second.entries.size()) {
    searches_.erase(search);
    return Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  return WriteSearchResult(id, search->second, position);
}

}  // namespace platform::posix
