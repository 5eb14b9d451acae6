// COPY source [target] [/A] [/B] [/V] [/Y] [/-Y]: a binary copy keeping the
// source's date and time and, on a host that has them, its permissions,
// owner, group and times to the nanosecond. The source may hold wildcards
// (or name a directory, meaning its *.*) when the target is a directory, a
// drive or missing (the current directory). An existing target is
// overwritten only with /Y, or in a batch file without /-Y (and never when
// read-only); otherwise, as nobody answers whether to overwrite, the file
// fails with "File exists".
// Into a directory a file keeps the source's long name. Each copy is
// written into a file that no name shows, committed and only then given the
// target's name, which it never takes from a file that appeared meanwhile
// and, with /Y, takes only from the file that stood there at the start: the
// name holds the old file or the whole new one, and a copy cut short leaves
// nothing. Reports "N file(s) copied" at the end.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "interpreter/command_line.h"
#include "interpreter/file_search.h"
#include "interpreter/commands.h"
#include "interpreter/interpreter.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"

namespace interpreter {

namespace {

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
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kCreationError = "File creation error";
// The target exists and was not to be overwritten, or a file took its name
// while the copy was written.
constexpr std::string_view kFileExists = "File exists";
constexpr std::string_view kOntoItself = "File cannot be copied onto itself";
constexpr std::string_view kDiskFull = "Insufficient disk space";
constexpr std::string_view kReadError = "Error reading file";
constexpr std::string_view kWriteError = "Error writing file";
constexpr std::string_view kSeveralIntoOne =
    "Cannot copy several files into one file";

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
                       ? kAccessDenied
                       : kFileNotFound);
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

// A device takes the bytes as they come; there is no name to protect.
bool CopyToDevice(DosServices& dos, const std::string& source_path,
                  const std::string& device) {
  DosResult<DosHandle> opened = dos.OpenFile(source_path, OpenAccess::kRead);
  if (!opened.ok()) {
    WriteLine(dos, kFileNotFound);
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

// The file in `directory` that a copy of the source goes to: the one of the
// source's own name, kept as one component whatever bytes it holds.
std::string TargetInDirectory(DosServices& dos, const std::string& source_path,
                              const std::string& directory) {
  DosResult<std::string> kept = dos.KeptNamePath(source_path, directory);
  if (kept.ok()) return kept.value;
  return JoinDosPath(directory, std::string(LastComponent(source_path)));
}

bool IsDirectory(DosServices& dos, const std::string& path) {
  DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
  return attributes.ok() && (attributes.value & attribute::kDirectory);
}

enum class TargetKind { kDirectory, kFile, kDevice };

}  // namespace

int RunCopy(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  session.files_touched = true;
  const bool in_batch_file = !session.batches.empty();
  Arguments arguments = SplitArguments(call.words, kCopySwitches);
  const std::vector<std::string>& operands = arguments.operands;
  if (operands.empty()) {
    WriteLine(dos, "Required parameter missing");
    return kCommandFailed;
  }
  if (operands.size() > 2) {
    WriteLine(dos, "Too many parameters");
    return kCommandFailed;
  }
  const std::string& source = operands[0];
  const std::string target = operands.size() > 1 ? operands[1] : "";

  std::vector<std::string> sources;
  bool several = HasWildcard(source);
  std::string pattern = source;
  if (!several && IsDirectory(dos, source)) {
    several = true;
    pattern = JoinDosPath(source, "*.*");
  }
  if (several) {
    std::string directory = DirectoryPart(pattern);
    for (const std::string& name : FindNames(dos, pattern).names) {
      sources.push_back(directory + name);
    }
    if (sources.empty()) {
      WriteLine(dos, kFileNotFound);
      WriteLine(dos, CountLine(0));
      return kCommandFailed;
    }
  } else {
    sources.push_back(source);
  }

  TargetKind kind = TargetKind::kFile;
  if (target.empty() || IsDriveOnly(target) || target.back() == '\\' ||
      target.back() == '/') {
    kind = TargetKind::kDirectory;
  } else if (DeviceName(target)) {
    kind = TargetKind::kDevice;
  } else if (IsDirectory(dos, target)) {
    kind = TargetKind::kDirectory;
  }
  if (kind != TargetKind::kDevice && HasWildcard(target)) {
    WriteLine(dos, kCreationError);
    WriteLine(dos, CountLine(0));
    return kCommandFailed;
  }
  if (several && kind == TargetKind::kFile) {
    WriteLine(dos, kSeveralIntoOne);
    WriteLine(dos, CountLine(0));
    return kCommandFailed;
  }

  // As DOS's COPY, which asks before it overwrites unless told not to or
  // run from a batch file.
  bool overwrite = !arguments.Has("/-Y") &&
                   (arguments.Has("/Y") || in_batch_file);
  int copied = 0;
  bool failed = false;
  for (const std::string& path : sources) {
    bool done = false;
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
