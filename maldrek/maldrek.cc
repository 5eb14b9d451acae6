#include "maldrek/maldrek.h"

#include <array>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "maldrek/directory_search.h"
#include "maldrek/field_array.h"
#include "maldrek/parsdlim.h"
#include "maldrek/text_value.h"

namespace maldrek {

namespace {

using frame::Text;
using platform::DosHandle;
using platform::DosServices;

constexpr std::int16_t kSearchAttributes = 4;
constexpr std::int16_t kTrimBoth = 3;

// Characters that the interpreter would read as a redirection or a pipe, or
// that its COPY would split the arguments at or read as a switch.
bool HoldsCommandCharacter(const Text& text) {
  return text.view().find_first_of("<>|\t,;=") != std::string_view::npos;
}

bool EndsWithSeparator(std::string_view path) {
  return !path.empty() &&
         (path.back() == '\\' || path.back() == '/' || path.back() == ':');
}

// The destination as a path to ask DOS about: "D:" is the current
// directory of D, a trailing separator below the root goes.
std::string DirectoryProbe(std::string_view destination) {
  std::string probe(destination);
  if (!probe.empty() && probe.back() == ':') return probe + ".";
  bool root = probe == "\\" || probe == "/" ||
              (probe.size() == 3 && probe[1] == ':');
  if (!root && probe.size() > 1 && (probe.back() == '\\' || probe.back() == '/')) {
    probe.pop_back();
  }
  return probe;
}

// Where the copy of an entry lands when the destination is a directory.
std::string FileInDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!EndsWithSeparator(path)) path += '\\';
  path += name;
  return path;
}

// Why DOS would not open a file, in words.
std::string OpenFailure(std::uint16_t error) {
  switch (error) {
    case platform::dos_error::kAccessDenied:
      return "access denied";
    case platform::dos_error::kSharingViolation:
      return "in use by another program";
    case platform::dos_error::kLockViolation:
      return "locked";
    case platform::dos_error::kFileNotFound:
    case platform::dos_error::kPathNotFound:
      return "no longer there";
    case platform::dos_error::kTooManyOpenFiles:
      return "too many files open";
    default:
      return "DOS error " + std::to_string(error);
  }
}

// The DOS calls of the checks around a copy. A critical error is raised as
// the frame raises it; any other failure answers the check with "no".
class FileCheck {
 public:
  explicit FileCheck(frame::Frame& f)
      : frame_(f),
        dos_(f.dos()),
        buffer_a_(BufferSize(dos_)),
        buffer_b_(BufferSize(dos_)) {}

  bool IsDirectory(const std::string& path) {
    auto attributes = dos_.GetFileAttributes(path);
    Check(attributes.status);
    return attributes.ok() &&
           (attributes.value & platform::attribute::kDirectory) != 0;
  }

  enum class Comparison {
    kUnreadable,  // the archive itself cannot be opened
    kMissing,
    kSameFile,
    kSameBytes,
    kDifferent
  };

  // Which file a name holds, as far as a check can tell.
  struct FileState {
    platform::FileIdentity identity;
    std::uint64_t size = 0;
    platform::FileDateTime stamp;
    bool operator==(const FileState&) const = default;
  };

  // Compares the destination's file with the archive. With `commit`, a
  // destination file that holds the same bytes is committed to disk, and
  // `verified` receives the state of the archive whose bytes were compared.
  Comparison Compare(const std::string& source, const std::string& target,
                     bool commit, FileState* verified = nullptr) {
    Handle a(*this, source);
    if (!a.open()) {
      source_error_ = a.error();
      return Comparison::kUnreadable;
    }
    Handle b(*this, target);
    if (!b.open()) return Comparison::kMissing;
    auto id_a = dos_.GetFileIdentity(a.handle());
    auto id_b = dos_.GetFileIdentity(b.handle());
    Check(id_a.status);
    Check(id_b.status);
    if (!id_a.ok() || !id_b.ok()) return Comparison::kDifferent;
    if (id_a.value == id_b.value) return Comparison::kSameFile;
    if (verified) {
      // Taken before the bytes are read, so that what grows meanwhile
      // shows as a change.
      std::optional<FileState> state = StateOf(a.handle());
      if (!state) return Comparison::kDifferent;
      auto start = dos_.SeekFile(a.handle(), platform::SeekOrigin::kStart, 0);
      Check(start.status);
      if (!start.ok()) return Comparison::kDifferent;
      *verified = *state;
    }
    if (!SameBytes(a.handle(), b.handle())) return Comparison::kDifferent;
    if (commit) {
      platform::DosStatus committed = dos_.CommitFile(b.handle());
      Check(committed);
      if (!committed.ok()) return Comparison::kDifferent;
    }
    return Comparison::kSameBytes;
  }

  // The state of the file that `path` names now; nothing when it names none.
  std::optional<FileState> StateAt(const std::string& path) {
    Handle h(*this, path);
    if (!h.open()) return std::nullopt;
    return StateOf(h.handle());
  }

  // The DOS error of the archive's open when Compare found it unreadable.
  std::uint16_t source_error() const { return source_error_; }

 private:
  class Handle {
   public:
    Handle(FileCheck& check, const std::string& path) : check_(check) {
      auto opened = check.dos_.OpenFile(path, platform::OpenAccess::kRead);
      check.Check(opened.status);
      if (opened.ok()) {
        handle_ = opened.value;
      } else {
        error_ = opened.status.error();
      }
    }
    ~Handle() {
      if (handle_) check_.dos_.CloseFile(*handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool open() const { return handle_.has_value(); }
    DosHandle handle() const { return *handle_; }
    std::uint16_t error() const { return error_; }

   private:
    FileCheck& check_;
    std::optional<DosHandle> handle_;
    std::uint16_t error_ = 0;
  };

  std::optional<FileState> StateOf(DosHandle handle) {
    auto identity = dos_.GetFileIdentity(handle);
    Check(identity.status);
    auto size = dos_.SeekFile(handle, platform::SeekOrigin::kEnd, 0);
    Check(size.status);
    auto stamp = dos_.GetFileDateTime(handle);
    Check(stamp.status);
    if (!identity.ok() || !size.ok() || !stamp.ok()) return std::nullopt;
    return FileState{identity.value, size.value, stamp.value};
  }

  void Check(const platform::DosStatus& status) {
    if (status.critical()) frame_.RaiseCriticalError(*status.critical());
  }

  bool SameBytes(DosHandle a, DosHandle b) {
    for (;;) {
      std::size_t got_a = Fill(a, buffer_a_);
      std::size_t got_b = Fill(b, buffer_b_);
      if (got_a == kFailed || got_b == kFailed || got_a != got_b) return false;
      if (!std::equal(buffer_a_.begin(), buffer_a_.begin() + got_a,
                      buffer_b_.begin())) {
        return false;
      }
      if (got_a < buffer_a_.size()) return true;
    }
  }

  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

  // Reads until the buffer is full or the file ends.
  std::size_t Fill(DosHandle handle, std::vector<std::uint8_t>& buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      auto read = dos_.ReadFile(
          handle, std::span(buffer.data() + filled, buffer.size() - filled));
      Check(read.status);
      if (!read.ok()) return kFailed;
      if (read.value == 0) break;
      filled += read.value;
    }
    return filled;
  }

  frame::Frame& frame_;
  DosServices& dos_;
  std::uint16_t source_error_ = 0;
  // A DOS read asks for at most 65,535 bytes; the platform may allow less.
  static std::size_t BufferSize(DosServices& dos) {
    return std::min<std::size_t>(63 * 1024, dos.LargestBuffer());
  }
  std::vector<std::uint8_t> buffer_a_;
  std::vector<std::uint8_t> buffer_b_;
};

}  // namespace

void MaldrekMain(frame::Frame& f) {
  // The count outlives the routine's own scope, which an error leaves
  // before the trap handler runs.
  auto moved_so_far = std::make_shared<std::int16_t>(0);
  std::int16_t& moved = *moved_so_far;
  f.SetErrorTrap([&f, moved_so_far] {
    f.ScreenWriteLine(f.MakeText(
        "Got an error while running MALDREK, Check your command line!"));
    f.SetExitCode(*moved_so_far);
    f.EndProgram();
  });
  auto stop = [&](std::string_view why) {
    f.ScreenWriteLine(f.MakeText(why));
    f.SetExitCode(moved);
    f.EndProgram();
  };

  FieldArray fields(f.texts());
  fields.Redimension(0, 5);
  Text tail = frame::TextUpper(f.CommandTail());
  Text delimiter = f.MakeText(" ");
  std::int16_t trim_flags = kTrimBoth;
  std::int16_t field_count = 0;
  ParseDelimited(tail, delimiter, fields, field_count, trim_flags);

  Text pattern = fields.At(1) + "\\*.ZIP";
  std::int16_t attribute_mask = kSearchAttributes;
  std::int16_t search_result = 0;
  DirectorySearch search(f.dos());
  search.critical_error_handler = [&](const platform::CriticalError& c) {
    f.RaiseCriticalError(c);
  };
  Text entry_name(f.texts());
  std::int16_t name_length = 0;
  std::int16_t month = 0, day = 0, year = 0;
  FileCheck check(f);

  auto treat_current_entry = [&] {
    entry_name = frame::TextSpaces(f.texts(), 12);
    EntryName(search, entry_name, name_length);
    entry_name = frame::TextLeft(entry_name, name_length);
    EntryDate(search, month, day, year);
    double limit = TextValue(fields.At(2));
    if (!(static_cast<double>(year) < limit)) return;

    if (HoldsCommandCharacter(fields.At(1)) ||
        HoldsCommandCharacter(fields.At(3))) {
      stop("MALDREK: the directory or the destination holds <, >, |, a tab, "
           "a comma, a semicolon or =; the sweep stopped");
    }
    std::string destination(fields.At(3).view());
    if (destination.empty() || !check.IsDirectory(DirectoryProbe(destination))) {
      stop("MALDREK: the destination is not an existing directory; "
           "the sweep stopped");
    }
    std::string source = FileInDirectory(fields.At(1).view(), entry_name.view());
    // The very file that the copy command writes: the archive's own name in
    // the destination, as the interpreter's COPY keeps it.
    auto kept = f.dos().KeptNamePath(source, destination);
    std::string target = kept.ok() ? kept.value
                                   : FileInDirectory(destination, entry_name.view());
    std::string name(entry_name.view());
    auto unreadable = [&] {
      f.ScreenWriteLine(f.MakeText("MALDREK: " + name + " cannot be read (" +
                                   OpenFailure(check.source_error()) +
                                   "); it stays"));
    };
    FileCheck::Comparison before =
        check.Compare(source, target, /*commit=*/false);
    switch (before) {
      case FileCheck::Comparison::kUnreadable:
        unreadable();
        return;
      case FileCheck::Comparison::kSameFile:
        f.ScreenWriteLine(f.MakeText("MALDREK: " + name +
                                     " is its own destination; it stays"));
        return;
      case FileCheck::Comparison::kDifferent:
        f.ScreenWriteLine(f.MakeText(
            "MALDREK: " + name +
            " stands in the destination with other contents; it stays"));
        return;
      case FileCheck::Comparison::kMissing:
        // The copy would go into that directory, not in its place.
        if (check.IsDirectory(target)) {
          f.ScreenWriteLine(f.MakeText(
              "MALDREK: " + name +
              " clashes with a directory of that name in the destination; "
              "it stays"));
          return;
        }
        break;
      case FileCheck::Comparison::kSameBytes:
        break;
    }

    f.RunShellCommand("copy " + fields.At(1) + "\\" + entry_name + " " +
                      fields.At(3) + " >NUL");
    FileCheck::FileState verified;
    switch (check.Compare(source, target, /*commit=*/true, &verified)) {
      case FileCheck::Comparison::kSameBytes:
        break;
      case FileCheck::Comparison::kUnreadable:
        unreadable();
        return;
      case FileCheck::Comparison::kMissing:
        // The interpreter's copy tells nobody why; these are the causes
        // that leave no file at all.
        f.ScreenWriteLine(f.MakeText(
            "MALDREK: " + name +
            " could not be copied into the destination (access denied or "
            "disk full); it stays"));
        return;
      case FileCheck::Comparison::kSameFile:
      case FileCheck::Comparison::kDifferent:
        f.ScreenWriteLine(f.MakeText("MALDREK: the copy of " + name +
                                     " did not arrive whole; it stays"));
        return;
    }
    moved = static_cast<std::int16_t>(moved + 1);
    // Another writer may have put a new version under the name since the
    // bytes were compared; only the file that was copied is deleted.
    if (check.StateAt(source) != verified) {
      f.ScreenWriteLine(f.MakeText("MALDREK: " + name +
                                   " is no longer the file that was copied; "
                                   "it is not deleted"));
      return;
    }
    f.RunShellCommand("del " + fields.At(1) + "\\" + entry_name + " >NUL");
    // A new file under the name is another producer's, not a failed del.
    if (check.StateAt(source) == verified) {
      f.ScreenWriteLine(f.MakeText("MALDREK: " + name +
                                   " could not be deleted; it stays in the "
                                   "source"));
      // Its copy stood in the destination before this run: an earlier run
      // has counted it.
      if (before == FileCheck::Comparison::kSameBytes) {
        moved = static_cast<std::int16_t>(moved - 1);
      }
    }
  };

  FindFirstEntry(search, pattern, attribute_mask, search_result);
  if (search_result != 0) f.EndProgram();
  treat_current_entry();
  for (;;) {
    FindNextEntry(search, search_result);
    if (search_result != 0) break;
    treat_current_entry();
  }
  f.SetExitCode(moved);
  f.EndProgram();
}

namespace {

constexpr std::string_view kUsage =
    "Usage: maldrek SOURCE YEAR DESTINATION\n"
    "Moves every *.ZIP file of the directory SOURCE whose DOS date lies in a\n"
    "year before YEAR into the directory DESTINATION, with the command\n"
    "interpreter's \"copy\" and \"del\"; an archive is deleted only once a whole\n"
    "copy of it is on the destination's disk. Single spaces between the three;\n"
    "names are DOS names (a long host name by its short name).\n"
    "Exit code: the number of archives moved, modulo 256.\n"
    "Errors give one line on standard output.\n";

}  // namespace

const frame::ProgramDefinition& MaldrekProgram() {
  static const frame::ProgramDefinition kProgram{
      .main_module = "MALDREK ",
      .modules = {{"PARSDLIM", "maldrek/parsdlim.cc"}},
      .main_routine = MaldrekMain,
      .uses_text_files = false,
      .usage = kUsage,
  };
  return kProgram;
}

}  // namespace maldrek
