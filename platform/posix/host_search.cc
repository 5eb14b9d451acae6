// Directory searches: a snapshot of the directory at find first, walked by
// find next.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/posix/directory_index.h"
#include "platform/posix/host_entries.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_names.h"
#include "platform/posix/host_state.h"
#include "platform/posix/posix_host.h"

namespace platform::posix {

// --- Directory searches ------------------------------------------------------

DosStatus PosixHost::FindFirst(const std::string& pattern,
                               std::uint8_t attribute_mask) {
  DosPattern split = SplitDosPattern(pattern);
  if (pattern.size() > MaxFullNameLength() || split.error != 0) {
    return state_->Fail(PathNotFound());
  }
  const std::string& last = split.name;
  Resolved where = state_->Resolve(split.directory);
  if (!where.status.ok()) return state_->Fail(where.status);
  if (where.device || !where.exists || !IsDirectory(where.host_path)) {
    return state_->Fail(PathNotFound());
  }
  // A root, "." or ".." names a directory rather than a pattern in one.
  if (split.names_directory) {
    return state_->Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  const std::uint8_t kChosen =
      attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  // The snapshot is all that is kept of each entry chosen, and all that is
  // made for it while the directory is read: a directory of 100,000 files
  // is searched in a few megabytes.
  std::vector<FindRecord> snapshot;
  SearchSnapshots::Notes host_names{where.host_path, {}};
  std::string host_path;
  auto consider = [&](const std::string& dos_name, const std::string& path,
                      std::string_view host_name) {
    if (!MatchesDosPattern(last, dos_name)) return;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !IsVisible(st)) return;
    std::uint8_t attributes = AttributesOf(path, st);
    if ((attributes & kChosen & ~attribute_mask) != 0) return;
    FindRecord& record = snapshot.emplace_back();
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
    host_names.entries.emplace_back(host_name);
  };
  // "." and ".." come first as DOS lists them, then the names in the order
  // of their DOS names, which is the listing's.
  auto last_part = [](const std::string& path) {
    return std::string_view(path).substr(path.rfind('/') + 1);
  };
  if (!where.is_root) {
    consider(".", where.host_path, last_part(where.host_path));
    std::string parent = ParentOf(where.host_path);
    consider("..", parent, last_part(parent));
  }
  std::vector<std::string> host = ReadNames(where.host_path);
  snapshot.reserve(host.size() + 2);
  host_names.entries.reserve(host.size() + 2);
  // Where every name keeps its own spelling and no two are spelled alike
  // in upper case, each one's DOS name is that spelling (NameMap): the
  // names sorted by it are the listing, without a map of them.
  auto upper = [](char c) {
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  };
  auto upper_less = [&upper](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [&upper](char x, char y) { return upper(x) < upper(y); });
  };
  bool own_spellings = std::all_of(
      host.begin(), host.end(),
      [](const std::string& name) { return KeepsOwnSpelling(name); });
  if (own_spellings) {
    std::sort(host.begin(), host.end(), upper_less);
    for (std::size_t i = 1; i < host.size() && own_spellings; ++i) {
      own_spellings = upper_less(host[i - 1], host[i]);
    }
  }
  if (own_spellings) {
    for (const std::string& host_name : host) {
      host_path = Join(where.host_path, host_name);
      consider(AsciiUpper(host_name), host_path, host_name);
    }
  } else {
    NameMap names(std::move(host), state_->hash_range);
    for (const auto& [dos_name, host_name] : names.Listed()) {
      host_path = Join(where.host_path, host_name);
      consider(dos_name, host_path, host_name);
    }
  }
  if (snapshot.empty()) {
    return state_->Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  }
  *transfer_area() =
      state_->searches.Hold(std::move(snapshot), std::move(host_names));
  state_->RememberListedName(*transfer_area());
  return DosStatus::Ok();
}

DosStatus PosixHost::FindNext() {
  std::optional<FindRecord> next = state_->searches.Next(*transfer_area());
  if (!next) return state_->Fail(DosStatus::Error(dos_error::kNoMoreFiles));
  *transfer_area() = *next;
  state_->RememberListedName(*transfer_area());
  return DosStatus::Ok();
}

// A program that lists a name goes on to use it, most often: the file the
// search listed is recorded under it, which spares the look-up trying each
// spelling of the name.
void PosixHost::State::RememberListedName(const FindRecord& area) {
  std::optional<SearchSnapshots::NotesFound> listed = searches.NotesOf(area);
  std::string dos_name(area.name.data(),
                       strnlen(area.name.data(), area.name.size()));
  if (!listed || dos_name.empty() || dos_name[0] == '.') return;
  if (*listed->entry != dos_name) {
    RememberHostName(*listed->search, dos_name, *listed->entry);
  }
}

}  // namespace platform::posix
