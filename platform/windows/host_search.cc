// Directory searches: a sorted snapshot of the directory at find first,
// walked by find next.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/windows/host_entries.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {

DosStatus WindowsHost::FindFirst(const std::string& pattern,
                                 std::uint8_t attribute_mask) {
  DosPattern split = SplitDosPattern(pattern);
  if (split.error != 0) return Fail(DosStatus::Error(de::kPathNotFound));
  const std::string& last = split.name;
  Resolved where = Resolve(split.directory);
  if (!where.status.ok()) return Fail(where.status);
  if (!NamesDirectory(where)) {
    return Fail(DosStatus::Error(de::kPathNotFound));
  }
  // A root, "." or ".." names a directory rather than a pattern in one.
  if (split.names_directory) {
    return Fail(DosStatus::Error(de::kNoMoreFiles));
  }
  const std::uint8_t kChosen =
      attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  std::vector<FindRecord> snapshot;
  std::vector<FindRecord> dots;
  WIN32_FIND_DATAW data;
  HANDLE search =
      FindFirstFileExW(JoinWin32(where.path, L"*").c_str(), FindExInfoStandard,
                       &data, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring_view name = data.cFileName;
      if (IsUnplacedName(name)) continue;
      bool dot = name == L"." || name == L"..";
      if (dot && where.is_root) continue;
      std::string dos_name =
          dot ? OemOf(name) : DosNameOf(name, data.cAlternateFileName);
      if (!MatchesDosPattern(last, dos_name)) continue;
      std::uint8_t attributes = DosAttributesOf(data.dwFileAttributes);
      if ((attributes & kChosen & ~attribute_mask) != 0) continue;
      FindRecord record;
      record.attribute = attributes;
      FileDateTime stamp = DosStampOf(data.ftLastWriteTime);
      record.date = stamp.date;
      record.time = stamp.time;
      if ((attributes & attribute::kDirectory) == 0) {
        record.size = data.nFileSizeHigh != 0 ? 0xFFFFFFFFu : data.nFileSizeLow;
      }
      std::size_t n = std::min<std::size_t>(dos_name.size(), 12);
      std::copy_n(dos_name.begin(), n, record.name.begin());
      (dot ? dots : snapshot).push_back(record);
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  // "." and ".." come first, as DOS lists them.
  std::sort(dots.begin(), dots.end(),
            [](const FindRecord& a, const FindRecord& b) {
              return std::string_view(a.name.data()) <
                     std::string_view(b.name.data());
            });
  std::sort(snapshot.begin(), snapshot.end(),
            [](const FindRecord& a, const FindRecord& b) {
              return std::string_view(a.name.data()) <
                     std::string_view(b.name.data());
            });
  snapshot.insert(snapshot.begin(), dots.begin(), dots.end());
  if (snapshot.empty()) return Fail(DosStatus::Error(de::kNoMoreFiles));
  *transfer_area() = searches_.Hold(std::move(snapshot));
  return DosStatus::Ok();
}

DosStatus WindowsHost::FindNext() {
  std::optional<FindRecord> next = searches_.Next(*transfer_area());
  if (!next) return Fail(DosStatus::Error(de::kNoMoreFiles));
  *transfer_area() = *next;
  return DosStatus::Ok();
}

}  // namespace platform::windows
