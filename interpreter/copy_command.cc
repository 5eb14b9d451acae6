// COPY source [target] [/A] [/B] [/V] [/Y] [/-Y]: a binary copy keeping the
// source's date and time and, on a host that has them, its permissions,
// owner, group and times to the nanosecond. The source may hold wildcards
// (or name a directory, meaning its *.*); each file it finds is named as it
// is copied. Into a directory, a drive or nothing (the current directory)
// each file keeps its name, the source's long name; into one file named,
// the files are combined. "A+B+C target" (or no target: into A) combines
// files too, as text: each read up to its first 1Ah, the result ended with
// one (/B reads and writes them whole). CON, NUL, PRN and AUX may be the
// source (read up to 1Ah) or the target. An existing target is overwritten
// only with /Y, or in a batch file without /-Y (and never when read-only);
// otherwise, as nobody answers whether to overwrite, the file fails with
// "File exists". /V is taken: every copy is read from the disk that holds
// it once it is committed. Each copy is written into a file that no name
// shows, committed and only then given the target's name, which it never
// takes from a file that appeared meanwhile and, with /Y, takes only from
// the file that stood there at the start: the name holds the old file or
// the whole new one, and a copy cut short leaves nothing. Reports "N
// file(s) copied" at the end.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/command_line.h"
#include "interpreter/commands.h"
#include "interpreter/file_copy.h"
#include "interpreter/file_search.h"
#include "interpreter/interpreter.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DeviceName;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::FileIdentity;
using platform::LastComponent;
using platform::OpenAccess;
namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;

// The most a DOS read can ask for is 65,535 bytes; whole 1 KiB blocks.
constexpr std::size_t kBlockSize = 63 * 1024;

constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kDestinationLost =
    "Content of destination lost before copy";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kCreationError = "File creation error";
// The target exists and was not to be overwritten, or a file took its name
// while the copy was written.
constexpr std::string_view kFileExists = "File exists";
constexpr std::string_view kOntoItself = "File cannot be copied onto itself";
constexpr std::string_view kDiskFull = "Insufficient disk space";
constexpr std::string_view kReadError = "Error reading file";
constexpr std::string_view kWriteError = "Error writing file";

// "File not found - NONE.TXT".
std::string NotFound(std::string_view name) {
  return std::string(kFileNotFound) + " - " + AsciiUpper(name);
}

class OpenHandle {
 public:
  OpenHandle(DosServices& dos, DosHandle handle) : dos_(dos), handle_(handle) {}
  ~OpenHandle() {
    if (open_) dos_.CloseFile(handle_);
  }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;

  DosHandle get() const { return handle_; }
  DosStatus Close() {
    open_ = false;
    return dos_.CloseFile(handle_);
  }

 private:
  DosServices& dos_;
  DosHandle handle_;
  bool open_ = true;
};

std::string CountLine(int copied) {
  std::string count = std::to_string(copied);
  if (count.size() < 9) count.insert(0, 9 - count.size(), ' ');
  return count + " file(s) copied";
}

enum class Sameness { kDifferent, kSame, kUnknown };

struct TargetCheck {
  Sameness sameness = Sameness::kUnknown;
  FileIdentity identity;  // the target's, when it is another file
};

TargetCheck CheckTarget(DosServices& dos, DosHandle source,
                        const std::string& target_path) {
  DosResult<DosHandle> opened = dos.OpenFile(target_path, OpenAccess::kRead);
  if (!opened.ok()) return {};
  OpenHandle target(dos, opened.value);
  DosResult<FileIdentity> a = dos.GetFileIdentity(source);
  DosResult<FileIdentity> b = dos.GetFileIdentity(target.get());
  if (!a.ok() || !b.ok()) return {};
  if (a.value == b.value) return {Sameness::kSame, b.value};
  return {Sameness::kDifferent, b.value};
}

// Copies the source's bytes to `to` from where each stands. False (with the
// message written) when a read or write failed or the disk filled up.
bool CopyBytes(DosServices& dos, DosHandle from, DosHandle to) {
  std::vector<std::uint8_t> buffer(kBlockSize);
  while (true) {
    DosResult<std::size_t> read = dos.ReadFile(from, buffer);
    if (!read.ok()) {
      WriteLine(dos, kReadError);
      return false;
    }
    if (read.value == 0) return true;
    std::span<const std::uint8_t> data(buffer.data(),
                                       std::min(read.value, buffer.size()));
    DosResult<std::size_t> written = dos.WriteFile(to, data);
    if (!written.ok()) {
      WriteLine(dos, kWriteError);
      return false;
    }
    if (written.value < data.size()) {
      WriteLine(dos, kDiskFull);
      return false;
    }
  }
}

}  // namespace

// The copy is written into a file that no name shows and reaches the disk
// before it gets its name, so that the target's name holds the old file or
// the whole new one, and a copy cut short leaves nothing. It never takes the
// name of a file that appeared meanwhile. An existing target is replaced
// only with `overwrite`, and then only the file that stood there when the
// copy began: a /C command has nobody to answer DOS's question whether to
// overwrite, and a sweep that found no target must not replace the one that
// another sweep has put there since.
bool CopyOneFile(DosServices& dos, const std::string& source_path,
                 const std::string& target_path, bool overwrite) {
  DosResult<DosHandle> opened = dos.OpenFile(source_path, OpenAccess::kRead);
  if (!opened.ok()) {
    WriteLine(dos, opened.status.error() == dos_error::kAccessDenied
                       ? std::string(kAccessDenied)
                       : NotFound(source_path));
    return false;
  }
  OpenHandle source(dos, opened.value);

  std::string final_path = target_path;
  std::optional<FileIdentity> replacing;
  DosResult<std::uint8_t> existing = dos.GetFileAttributes(target_path);
  if (existing.ok()) {
    if (existing.value & attribute::kDirectory) {
      WriteLine(dos, kCreationError);
      return false;
    }
    TargetCheck check = CheckTarget(dos, source.get(), target_path);
    switch (check.sameness) {
      case Sameness::kSame:
        WriteLine(dos, kOntoItself);
        return false;
      case Sameness::kUnknown:
        // Copying a file over itself and then deleting the original (as
        // the callers do) would lose it: without proof, nothing is done.
        WriteLine(dos, kAccessDenied);
        return false;
      case Sameness::kDifferent:
        break;
    }
    if (!overwrite) {
      WriteLine(dos, kFileExists);
      return false;
    }
    if (existing.value & attribute::kReadOnly) {
      WriteLine(dos, kAccessDenied);
      return false;
    }
    replacing = check.identity;
    // The name the target has on the host, so that replacing it does not
    // change how it is spelled.
    DosResult<std::string> own_name =
        dos.KeptNamePath(target_path, DirectoryPart(target_path));
    if (own_name.ok()) final_path = own_name.value;
  }

  DosResult<DosHandle> created =
      dos.CreateUnnamedFile(DirectoryPart(target_path));
  if (!created.ok()) {
    WriteLine(dos, kCreationError);
    return false;
  }
  OpenHandle copy(dos, created.value);
  DosStatus copied = dos.CopyFileContents(source.get(), copy.get());
  if (!copied.ok()) {
    WriteLine(dos, copied.error() == dos_error::kDiskFull    ? kDiskFull
                   : copied.error() == dos_error::kReadFault ? kReadError
                                                             : kWriteError);
    return false;
  }
  if (!dos.CommitFile(copy.get()).ok()) {
    WriteLine(dos, kWriteError);
    return false;
  }
  source.Close();
  DosStatus placed = dos.PlaceFile(copy.get(), final_path, replacing);
  if (!placed.ok()) {
    WriteLine(dos, placed.error() == dos_error::kFileExists ? kFileExists
                   : placed.error() == dos_error::kAccessDenied
                       ? kAccessDenied
                       : kCreationError);
    return false;
  }
  if (!copy.Close().ok()) {
    WriteLine(dos, kWriteError);
    return false;
  }
  return true;
}

// The file in `directory` that a copy of the source goes to: the one of the
// source's own name, kept as one component whatever bytes it holds.
std::string TargetInDirectory(DosServices& dos, const std::string& source_path,
                              const std::string& directory) {
  DosResult<std::string> kept = dos.KeptNamePath(source_path, directory);
  if (kept.ok()) return kept.value;
  return JoinDosPath(directory, std::string(LastComponent(source_path)));
}

namespace {

// A device takes the bytes as they come; there is no name to protect.
bool CopyToDevice(DosServices& dos, const std::string& source_path,
                  const std::string& device) {
  DosResult<DosHandle> opened = dos.OpenFile(source_path, OpenAccess::kRead);
  if (!opened.ok()) {
    WriteLine(dos, NotFound(source_path));
    return false;
  }
  OpenHandle source(dos, opened.value);
  DosResult<DosHandle> output = dos.OpenFile(device, OpenAccess::kWrite);
  if (!output.ok()) {
    WriteLine(dos, kCreationError);
    return false;
  }
  OpenHandle target(dos, output.value);
  return CopyBytes(dos, source.get(), target.get());
}

bool IsDirectory(DosServices& dos, const std::string& path) {
  DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
  return attributes.ok() && (attributes.value & attribute::kDirectory);
}

enum class TargetKind { kDirectory, kFile, kDevice };

// Reads the open file (a device: up to a 1Ah; with `text`, a file too) into
// `to`; false (said) when a read or write failed or the disk filled up.
bool AppendInto(DosServices& dos, DosHandle from, DosHandle to, bool text) {
  std::vector<std::uint8_t> buffer(kBlockSize);
  while (true) {
    DosResult<std::size_t> read = dos.ReadFile(from, buffer);
    if (!read.ok()) {
      WriteLine(dos, kReadError);
      return false;
    }
    if (read.value == 0) return true;
    std::size_t size = std::min(read.value, buffer.size());
    bool end = false;
    if (text) {
      auto stop = std::find(buffer.begin(), buffer.begin() + size, 0x1A);
      end = stop != buffer.begin() + size;
      size = static_cast<std::size_t>(stop - buffer.begin());
    }
    std::span<const std::uint8_t> data(buffer.data(), size);
    DosResult<std::size_t> written = dos.WriteFile(to, data);
    if (!written.ok()) {
      WriteLine(dos, kWriteError);
      return false;
    }
    if (written.value < data.size()) {
      WriteLine(dos, kDiskFull);
      return false;
    }
    if (end) return true;
  }
}

// The sources one after another into the target: a device takes them as
// they come; a file's name gets a new file that holds them all, made as
// CopyOneFile makes one. A source that is the target stands first (COPY
// A+B A adds B to A); found later, it is left out, as its bytes would be
// gone by then. With `name_each`, each source is named as it is read.
bool CombineFiles(DosServices& dos, const std::vector<std::string>& sources,
                  const std::string& target_path, TargetKind kind,
                  bool overwrite, bool text, bool name_each) {
  std::optional<OpenHandle> device;
  std::optional<OpenHandle> copy;
  std::string final_path = target_path;
  std::optional<FileIdentity> target_identity;
  std::optional<FileIdentity> replacing;
  if (kind == TargetKind::kDevice) {
    DosResult<DosHandle> output = dos.OpenFile(target_path, OpenAccess::kWrite);
    if (!output.ok()) {
      WriteLine(dos, kCreationError);
      return false;
    }
    device.emplace(dos, output.value);
  } else {
    DosResult<std::uint8_t> existing = dos.GetFileAttributes(target_path);
    if (existing.ok()) {
      if (existing.value & attribute::kDirectory) {
        WriteLine(dos, kCreationError);
        return false;
      }
      DosResult<DosHandle> opened =
          dos.OpenFile(target_path, OpenAccess::kRead);
      if (!opened.ok()) {
        WriteLine(dos, kAccessDenied);
        return false;
      }
      OpenHandle target(dos, opened.value);
      DosResult<FileIdentity> identity = dos.GetFileIdentity(target.get());
      if (!identity.ok()) {
        WriteLine(dos, kAccessDenied);
        return false;
      }
      target_identity = identity.value;
      if (existing.value & attribute::kReadOnly) {
        WriteLine(dos, kAccessDenied);
        return false;
      }
      DosResult<std::string> own_name =
          dos.KeptNamePath(target_path, DirectoryPart(target_path));
      if (own_name.ok()) final_path = own_name.value;
    }
    DosResult<DosHandle> created =
        dos.CreateUnnamedFile(DirectoryPart(target_path));
    if (!created.ok()) {
      WriteLine(dos, kCreationError);
      return false;
    }
    copy.emplace(dos, created.value);
  }
  DosHandle to = device ? device->get() : copy->get();
  bool first = true;
  for (const std::string& path : sources) {
    if (name_each) WriteLine(dos, AsciiUpper(path));
    bool from_device = DeviceName(LastComponent(path)).has_value();
    DosResult<DosHandle> opened = dos.OpenFile(path, OpenAccess::kRead);
    if (!opened.ok()) {
      WriteLine(dos, opened.status.error() == dos_error::kAccessDenied
                         ? std::string(kAccessDenied)
                         : NotFound(path));
      return false;
    }
    OpenHandle source(dos, opened.value);
    if (target_identity && !from_device) {
      DosResult<FileIdentity> identity = dos.GetFileIdentity(source.get());
      if (!identity.ok()) {
        WriteLine(dos, kAccessDenied);
        return false;
      }
      if (identity.value == *target_identity) {
        if (!first) {
          WriteLine(dos, kDestinationLost);
          continue;
        }
        // The target is added to, which needs nobody's leave.
        replacing = *target_identity;
      }
    }
    first = false;
    if (!AppendInto(dos, source.get(), to, text || from_device)) return false;
  }
  if (text) {
    const std::uint8_t end = 0x1A;
    DosResult<std::size_t> written = dos.WriteFile(to, std::span(&end, 1));
    if (!written.ok() || written.value != 1) {
      WriteLine(dos, kWriteError);
      return false;
    }
  }
  if (device) return true;
  if (target_identity && !replacing) {
    if (!overwrite) {
      WriteLine(dos, kFileExists);
      return false;
    }
    replacing = *target_identity;
  }
  if (!dos.CommitFile(copy->get()).ok()) {
    WriteLine(dos, kWriteError);
    return false;
  }
  DosStatus placed = dos.PlaceFile(copy->get(), final_path, replacing);
  if (!placed.ok()) {
    WriteLine(dos, placed.error() == dos_error::kFileExists ? kFileExists
                   : placed.error() == dos_error::kAccessDenied
                       ? kAccessDenied
                       : kCreationError);
    return false;
  }
  if (!copy->Close().ok()) {
    WriteLine(dos, kWriteError);
    return false;
  }
  return true;
}

// The operands taken apart: the sources joined by "+" (written with or
// without blanks around it), then at most one target.
struct Operands {
  std::vector<std::string> sources;
  std::optional<std::string> target;
  bool too_many = false;
};

Operands ParseOperands(const std::vector<std::string>& words) {
  std::vector<std::string> items;
  for (const std::string& word : words) {
    std::size_t at = 0;
    while (at <= word.size()) {
      std::size_t plus = word.find('+', at);
      std::string part = word.substr(
          at, plus == std::string::npos ? std::string::npos : plus - at);
      if (!part.empty()) items.push_back(part);
      if (plus == std::string::npos) break;
      items.emplace_back("+");
      at = plus + 1;
    }
  }
  Operands parsed;
  std::size_t i = 0;
  bool joined = true;
  while (i < items.size() && joined) {
    if (items[i] != "+") parsed.sources.push_back(items[i]);
    joined = false;
    ++i;
    while (i < items.size() && items[i] == "+") {
      joined = true;
      ++i;
    }
  }
  if (i < items.size()) parsed.target = items[i++];
  parsed.too_many = i < items.size();
  return parsed;
}

// The files a source stands for: those its pattern finds (all of a
// directory named), itself otherwise.
std::vector<std::string> Expand(DosServices& dos, const std::string& source,
                                bool& several) {
  std::string pattern = source;
  several = HasWildcard(source);
  if (!several && !DeviceName(LastComponent(source)) &&
      IsDirectory(dos, source)) {
    several = true;
    pattern = JoinDosPath(source, "*.*");
  }
  if (!several) return {source};
  std::vector<std::string> files;
  std::string directory = DirectoryPart(pattern);
  for (const std::string& name : FindNames(dos, pattern).names) {
    files.push_back(directory + name);
  }
  return files;
}

}  // namespace

int RunCopy(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  session.files_touched = true;
  const bool in_batch_file = !session.batches.empty();
  Arguments arguments = SplitArguments(call.words, kCopySwitches);
  Operands operands = ParseOperands(arguments.operands);
  if (operands.sources.empty()) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  if (operands.too_many) {
    WriteLine(dos, "Too many parameters");
    return kCommandFailed;
  }
  const bool combining = operands.sources.size() > 1;
  // Combined files are text unless /B says otherwise; a copy is binary
  // unless /A says otherwise.
  const bool text = combining ? !arguments.Has("/B") : arguments.Has("/A");
  bool several = false;
  std::vector<std::string> sources;
  for (const std::string& source : operands.sources) {
    bool wild = false;
    std::vector<std::string> found = Expand(dos, source, wild);
    several = several || wild;
    if (found.empty() && !combining) {
      WriteLine(dos, NotFound(source));
      WriteLine(dos, CountLine(0));
      return kCommandFailed;
    }
    sources.insert(sources.end(), found.begin(), found.end());
  }
  if (sources.empty()) {
    WriteLine(dos, NotFound(operands.sources.front()));
    WriteLine(dos, CountLine(0));
    return kCommandFailed;
  }

  // Combining with no target adds to the first source.
  std::string target = operands.target.value_or(
      combining ? operands.sources.front() : std::string());
  TargetKind kind = TargetKind::kFile;
  if (target.empty() || IsDriveOnly(target) || target.back() == '\\' ||
      target.back() == '/') {
    kind = TargetKind::kDirectory;
  } else if (DeviceName(LastComponent(target))) {
    kind = TargetKind::kDevice;
  } else if (IsDirectory(dos, target)) {
    kind = TargetKind::kDirectory;
  }
  if (kind != TargetKind::kDevice && HasWildcard(target)) {
    WriteLine(dos, kCreationError);
    WriteLine(dos, CountLine(0));
    return kCommandFailed;
  }

  // As DOS's COPY, which asks before it overwrites unless told not to or
  // run from a batch file.
  bool overwrite =
      !arguments.Has("/-Y") && (arguments.Has("/Y") || in_batch_file);
  if (combining || (several && kind == TargetKind::kFile)) {
    if (kind == TargetKind::kDirectory) {
      target = TargetInDirectory(dos, sources.front(), target);
      kind = TargetKind::kFile;
    }
    bool done = CombineFiles(dos, sources, target, kind, overwrite,
                             combining ? text : !arguments.Has("/B"),
                             /*name_each=*/true);
    WriteLine(dos, CountLine(done ? 1 : 0));
    return done ? kCommandSucceeded : kCommandFailed;
  }

  int copied = 0;
  bool failed = false;
  for (const std::string& path : sources) {
    if (several) WriteLine(dos, AsciiUpper(path));
    bool done = false;
    if (DeviceName(LastComponent(path))) {
      // A device is read up to its 1Ah, as text.
      done = CombineFiles(
          dos, {path},
          kind == TargetKind::kDirectory ? JoinDosPath(target, LastComponent(path))
                                         : target,
          kind == TargetKind::kDevice ? kind : TargetKind::kFile, overwrite,
          text, /*name_each=*/false);
    } else {
      switch (kind) {
        case TargetKind::kDevice:
          done = CopyToDevice(dos, path, target);
          break;
        case TargetKind::kFile:
          done = CopyOneFile(dos, path, target, overwrite);
          break;
        case TargetKind::kDirectory:
          done = CopyOneFile(dos, path, TargetInDirectory(dos, path, target),
                             overwrite);
          break;
      }
    }
    if (!done) {
      // As DOS's copy does, the first failure ends the command.
      failed = true;
      break;
    }
    ++copied;
  }
  WriteLine(dos, CountLine(copied));
  return failed ? kCommandFailed : kCommandSucceeded;
}

}  // namespace interpreter
