#include "maldrek/maldrek.h"

#include <array>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <optional>
#include <algorithm>

#include "maldrek/directory_search.h"
#include "maldrek/field_array.h"
#include "maldrek/parsdlim.h"
#include "maldrek/text_value.h"
#include "platform/dos_names.h"
#include "platform/failure_words.h"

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

  // Whether the file at `piece` holds the first bytes of the file at
  // `whole`, and no more than it: what a copy of it gives that was cut short
  // or made while it grew.
  bool IsPieceOf(const std::string& piece, const std::string& whole) {
    Handle a(*this, piece);
    Handle b(*this, whole);
    return a.open() && b.open() &&
           SameBytes(a.handle(), b.handle(), /*a_may_be_shorter=*/true);
  }


  // The identity of the file that `path` names now.
  std::optional<platform::FileIdentity> IdentityAt(const std::string& path) {
    std::optional<FileState> state = StateAt(path);
    if (!state) return std::nullopt;
    return state->identity;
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

  // Whether the two files hold the same bytes, or with `a_may_be_shorter`
  // whether the first holds the first bytes of the second.
  bool SameBytes(DosHandle a, DosHandle b, bool a_may_be_shorter = false) {
    for (;;) {
      std::size_t got_a = Fill(a, buffer_a_);
      std::size_t got_b = Fill(b, buffer_b_);
      if (got_a == kFailed || got_b == kFailed || got_a > got_b ||
          (got_a < got_b && !a_may_be_shorter)) {
        return false;
      }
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


// The command line split into its fields. On a host whose users quote
// names, a field that opens with a double quote runs to the closing one,
// blanks and all, and loses its quotes; everything else is split at single
// spaces as PARSDLIM splits it.
void ParseCommandLine(frame::Frame& f, const Text& tail, const Text& delimiter,
                      FieldArray& fields, std::int16_t& field_count,
                      std::int16_t trim_flags) {
  if (!f.dos().QuotedNames() || tail.view().find('"') == std::string_view::npos) {
    ParseDelimited(tail, delimiter, fields, field_count, trim_flags);
    return;
  }
  // The first pass counts the fields, the second stores them; field 0
  // stays empty, as PARSDLIM leaves it.
  for (int pass = 0; pass < 2; ++pass) {
    int n = 0;
    int at = 1;  // 1-based position of the next field
    const int length = frame::TextLength(tail);
    for (bool more = true; more;) {
      Text rest = frame::TextMid(tail, at, frame::kMaxTextLength);
      Text field(f.texts());
      int next = 0;
      if (f.TakeQuotedPath(rest, field, next)) {
        at += next - 1;
        // The blank after the closing quote separates it from the next one.
        if (at <= length && tail.view()[at - 1] == ' ') ++at;
        more = at <= length;
      } else {
        int space = frame::TextFind(rest, delimiter);
        field = space == 0 ? rest : frame::TextLeft(rest, space - 1);
        at += space;
        more = space != 0;
      }
      ++n;
      if (pass == 1) fields.At(n) = field;
    }
    if (pass == 0) {
      field_count = static_cast<std::int16_t>(n);
      fields.Redimension(0, field_count);
    }
  }
}

// Where MALDREK keeps a copy that an interpreter's COPY writes before it
// is whole: names of its own in the destination, never "*.ZIP", made new
// by MALDREK and held by a lock for as long as the run has them, so that a
// run can tell a file another run is using from one a killed run left.
constexpr int kLastScratchNumber = 99;
constexpr std::uint32_t kHoldOffset = 0x7FFFFFF0;

std::string ScratchName(int n) {
  std::string stem = "MALDREK";
  if (n > 0) {
    std::string digits = std::to_string(n);
    stem = stem.substr(0, std::min<std::size_t>(stem.size(), 8 - digits.size())) + digits;
  }
  return stem + ".$$$";
}

// A file held by a lock of this run's own: the lock goes with the handle.
class HeldFile {
 public:
  HeldFile(frame::Frame& f) : frame_(f), dos_(f.dos()) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  enum class Outcome { kHeld, kHeldElsewhere, kBeingWritten, kFailed };

  // Opens an existing file and takes its lock.
  Outcome Open(const std::string& path) {
    Release();
    auto opened = dos_.OpenFile(path, platform::OpenAccess::kRead);
    Check(opened.status);
    if (!opened.ok()) {
      error_ = opened.status.error();
      return Outcome::kFailed;
    }
    return Take(opened.value, path);
  }
  // Makes a new file of that name and takes its lock; kFailed when the
  // name exists. A file made that cannot be held goes again at once: no
  // later run would know it for a scratch file of its own to remove unless
  // it had something to move.
  Outcome Create(const std::string& path) {
    Release();
    auto made = dos_.CreateNewFile(path, 0);
    Check(made.status);
    if (!made.ok()) {
      error_ = made.status.error();
      return Outcome::kFailed;
    }
    return Take(made.value, path, /*made=*/true);
  }
  // Opens an existing file so that no other program may write it or delete
  // it until Release, where the platform can keep them off; no lock.
  Outcome OpenDenyingWrites(const std::string& path) {
    Release();
    auto opened = dos_.OpenFileDenyingWrites(path);
    Check(opened.status);
    error_ = opened.status.error();
    if (!opened.ok()) {
      return error_ == platform::dos_error::kSharingViolation
                 ? Outcome::kBeingWritten
                 : Outcome::kFailed;
    }
    handle_ = opened.value;
    path_ = path;
    return Outcome::kHeld;
  }
  // Deletes the file while its lock keeps every other run off it.
  bool Delete() {
    if (!handle_) return false;
    platform::DosStatus deleted = dos_.DeleteFile(path_);
    Check(deleted);
    Release();
    return deleted.ok();
  }
  void Release() {
    if (!handle_) return;
    dos_.CloseFile(*handle_);
    handle_.reset();
  }
  std::uint16_t error() const { return error_; }

 private:
  Outcome Take(DosHandle handle, const std::string& path, bool made = false) {
    platform::DosStatus locked =
        dos_.LockFileRegion(handle, kHoldOffset, 1, true);
    // A DOS without file sharing runs one program at a time: there is no
    // other run to hold a file against.
    if (!locked.ok() && locked.error() != platform::dos_error::kInvalidFunction) {
      dos_.CloseFile(handle);
      if (made) Check(dos_.DeleteFile(path));
      Check(locked);
      error_ = locked.error();
      switch (locked.error()) {
        case platform::dos_error::kLockViolation:
          return Outcome::kHeldElsewhere;
        case platform::dos_error::kSharingViolation:
          return Outcome::kBeingWritten;
        default:
          return Outcome::kFailed;
      }
    }
    handle_ = handle;
    path_ = path;
    return Outcome::kHeld;
  }
  void Check(const platform::DosStatus& status) {
    if (status.critical()) frame_.RaiseCriticalError(*status.critical());
  }

  frame::Frame& frame_;
  DosServices& dos_;
  std::optional<DosHandle> handle_;
  std::string path_;
  std::uint16_t error_ = 0;
};

// Removes the scratch copies that killed runs left in the destination:
// those whose lock nobody holds.
void RemoveLeftScratchFiles(frame::Frame& f, const std::string& destination) {
  f.dos().RemoveLeftovers(destination);
  DirectorySearch search(f.dos());
  search.critical_error_handler = [&](const platform::CriticalError& c) {
    f.RaiseCriticalError(c);
  };
  std::int16_t result = 0;
  FindFirstEntry(search, f.MakeText(FileInDirectory(destination, "MALDR*.$$$")),
                 0, result);
  // A search goes on past the entries removed meanwhile.
  while (result == 0) {
    Text name = frame::TextSpaces(f.texts(), 12);
    std::int16_t length = 0;
    EntryName(search, name, length);
    std::string found(frame::TextLeft(name, length).view());
    // Only the names MALDREK makes: a file of someone else's that the
    // pattern takes in stays.
    bool own = false;
    for (int n = 0; n <= kLastScratchNumber && !own; ++n) {
      own = found == ScratchName(n);
    }
    HeldFile left(f);
    if (own && left.Open(FileInDirectory(destination, found)) ==
                   HeldFile::Outcome::kHeld) {
      left.Delete();
    }
    FindNextEntry(search, result);
  }
}


// One archive's copy into the destination, and the line it says when the
// archive stays. Each way answers true when a whole copy stands under the
// archive's name in the destination and is on the disk, with `verified` the
// archive's state whose bytes were compared and `placed` the copy's
// identity when this run placed it.
struct ArchiveCopy {
  frame::Frame& f;
  FileCheck& check;
  const std::string& source;
  const std::string& target;
  const std::string& destination;
  const std::string& name;

  void Say(std::string_view why) {
    f.ScreenWriteLine(f.MakeText("MALDREK: " + name + " " + std::string(why)));
  }
  void SayNotWhole() {
    f.ScreenWriteLine(f.MakeText("MALDREK: the copy of " + name +
                                 " did not arrive whole; it stays"));
  }
  void SayUnreadable(std::uint16_t error = 0) {
    Say("cannot be read (" +
        platform::FailureWords(platform::DosStatus::Error(
            error != 0 ? error : check.source_error())) +
        "); it stays");
  }

  // The interpreter's COPY never replaces and shows nothing under the
  // target's name until the copy is whole: it copies to the archive's name.
  bool InPlace(const Text& archive_word, const Text& destination_word,
               FileCheck::Comparison before, FileCheck::FileState& verified,
               std::optional<platform::FileIdentity>& placed) {
    std::optional<FileCheck::FileState> copied_from = check.StateAt(source);
    f.RunShellCommand("copy " + archive_word + " " + destination_word +
                      " >NUL");
    FileCheck::Comparison after =
        check.Compare(source, target, /*commit=*/true, &verified);
    // What a COPY placed while its source grew is a piece of the source:
    // that piece goes again, and a later run moves the archive whole. A
    // file under the name that is no such piece is left where it is.
    if (after == FileCheck::Comparison::kDifferent &&
        before == FileCheck::Comparison::kMissing && copied_from &&
        check.StateAt(source) != copied_from) {
      std::optional<platform::FileIdentity> piece = check.IdentityAt(target);
      if (piece && check.IsPieceOf(target, source) &&
          check.IdentityAt(target) == piece) {
        platform::DosStatus removed = f.dos().DeleteFile(target);
        if (removed.critical()) f.RaiseCriticalError(*removed.critical());
        Say("changed while it was copied; it stays");
        return false;
      }
    }
    switch (after) {
      case FileCheck::Comparison::kSameBytes:
        break;
      case FileCheck::Comparison::kUnreadable:
        SayUnreadable();
        return false;
      case FileCheck::Comparison::kMissing:
        // The interpreter's copy tells nobody why; these are the causes
        // that leave no file at all.
        Say("could not be copied into the destination (access denied or "
            "disk full); it stays");
        return false;
      case FileCheck::Comparison::kSameFile:
      case FileCheck::Comparison::kDifferent:
        SayNotWhole();
        return false;
    }
    if (before == FileCheck::Comparison::kMissing) {
      placed = check.IdentityAt(target);
    }
    return true;
  }

  // The interpreter's COPY replaces whatever it finds and leaves a partial
  // file when it is stopped: it writes a scratch file of this run's own,
  // which is put under the archive's name only when it is whole, by a
  // rename that never replaces.
  bool ThroughScratch(const Text& archive_word, FileCheck::Comparison before,
                      FileCheck::FileState& verified,
                      std::optional<platform::FileIdentity>& placed) {
    if (before == FileCheck::Comparison::kSameBytes) {
      // A whole copy stands there already (a run was stopped before its
      // del): this COPY would only write it again.
      if (check.Compare(source, target, /*commit=*/true, &verified) !=
          FileCheck::Comparison::kSameBytes) {
        SayNotWhole();
        return false;
      }
      return true;
    }
    HeldFile scratch(f);
    std::string scratch_path;
    for (int n = 0; n <= kLastScratchNumber && scratch_path.empty(); ++n) {
      std::string candidate = FileInDirectory(destination, ScratchName(n));
      if (scratch.Create(candidate) == HeldFile::Outcome::kHeld) {
        scratch_path = candidate;
      }
    }
    if (scratch_path.empty()) {
      Say("could not be copied into the destination (no scratch file could "
          "be made there); it stays");
      return false;
    }
    std::optional<Text> scratch_word = f.CommandName(
        f.MakeText(scratch_path), frame::Frame::NameOrigin::kGiven);
    // cmd.exe, and DOS's COPY from 6.20 on, ask before they replace a
    // file unless told not to; before 6.20 "/Y" is an invalid switch.
    platform::InterpreterKind kind = f.Interpreter();
    platform::DosVersion version = f.dos().Version();
    bool asks = kind == platform::InterpreterKind::kCmdExe ||
                (kind == platform::InterpreterKind::kDos &&
                 (version.major > 6 || (version.major == 6 && version.minor >= 20)));
    std::string overwrite = asks ? "/Y " : "";
    if (scratch_word) {
      f.RunShellCommand("copy " + overwrite + archive_word + " " +
                        *scratch_word + " >NUL");
    }
    FileCheck::Comparison copied =
        check.Compare(source, scratch_path, /*commit=*/true, &verified);
    platform::DosStatus renamed =
        platform::DosStatus::Error(platform::dos_error::kAccessDenied);
    if (copied == FileCheck::Comparison::kSameBytes) {
      renamed = f.dos().RenameFile(scratch_path, target);
      if (renamed.critical()) f.RaiseCriticalError(*renamed.critical());
    }
    if (!renamed.ok()) {
      scratch.Delete();
      if (copied == FileCheck::Comparison::kUnreadable) {
        SayUnreadable();
      } else if (copied != FileCheck::Comparison::kSameBytes) {
        SayNotWhole();
      } else if (renamed.error() == platform::dos_error::kFileExists ||
                 renamed.error() == platform::dos_error::kAccessDenied) {
        Say("was put in the destination by another run meanwhile; it stays");
      } else {
        Say("could not be copied into the destination (access denied or "
            "disk full); it stays");
      }
      return false;
    }
    scratch.Release();
    placed = check.IdentityAt(target);
    return true;
  }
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
  ParseCommandLine(f, tail, delimiter, fields, field_count, trim_flags);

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
  bool destination_cleared = false;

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
    std::optional<Text> source_word =
        f.CommandName(fields.At(1), frame::Frame::NameOrigin::kGiven);
    std::optional<Text> destination_word =
        f.CommandName(fields.At(3), frame::Frame::NameOrigin::kGiven);
    if (!source_word || !destination_word) {
      stop("MALDREK: the directory or the destination cannot be named safely "
           "to the command interpreter; the sweep stopped");
    }
    bool replacing_copy =
        f.Interpreter() != platform::DosServices::InterpreterKind::kSuite;
    if (!destination_cleared) {
      destination_cleared = true;
      RemoveLeftScratchFiles(f, destination);
    }
    std::string source = FileInDirectory(fields.At(1).view(), entry_name.view());
    // The very file that the copy command writes: the archive's own name in
    // the destination, as the interpreter's COPY keeps it.
    auto kept = f.dos().KeptNamePath(source, destination);
    std::string target = kept.ok() ? kept.value
                                   : FileInDirectory(destination, entry_name.view());
    std::string name(entry_name.view());
    ArchiveCopy copy{f, check, source, target, destination, name};
    auto say = [&](std::string_view why) { copy.Say(why); };
    // Every path that ends in AUX.ZIP names the device AUX, for DOS and
    // for any interpreter: such an archive cannot be named at all.
    if (platform::DeviceName(name)) {
      say("has the name of a device and cannot be named to the command "
          "interpreter; it stays");
      return;
    }
    // Where the host has no spelling of the archive's own name in the code
    // page, it gives "?" for what it lacks, and no file is made by that name.
    if (replacing_copy && target.find_first_of("?*") != std::string::npos) {
      say("has a name that cannot be written in the code page, so its copy "
          "could not keep it; it stays");
      return;
    }
    std::optional<Text> archive_word =
        f.CommandName(f.MakeText(source), frame::Frame::NameOrigin::kListed);
    if (!archive_word) {
      say("cannot be named safely to the command interpreter; it stays");
      return;
    }
    // What cannot leave the source is not copied.
    auto attributes = f.dos().GetFileAttributes(source);
    if (attributes.status.critical()) f.RaiseCriticalError(*attributes.status.critical());
    if (attributes.ok() && (attributes.value & platform::attribute::kReadOnly)) {
      say("is read-only and cannot leave the source; it is not copied");
      return;
    }
    platform::DosStatus deletable = f.dos().CheckDeletable(source);
    if (deletable.critical()) f.RaiseCriticalError(*deletable.critical());
    if (!deletable.ok()) {
      say("cannot be deleted from the source (" +
          platform::FailureWords(deletable) + "); it is not copied");
      return;
    }
    // Held for the whole move, so that another run leaves it alone.
    HeldFile archive(f);
    switch (archive.Open(source)) {
      case HeldFile::Outcome::kHeld:
        break;
      case HeldFile::Outcome::kHeldElsewhere:
        say("is being moved by another run; it stays");
        return;
      case HeldFile::Outcome::kBeingWritten:
        say("is still being written; it stays");
        return;
      case HeldFile::Outcome::kFailed:
        copy.SayUnreadable(archive.error());
        return;
    }
    // And no other program writes it or deletes it until the del.
    HeldFile unwritable(f);
    HeldFile::Outcome barred = unwritable.OpenDenyingWrites(source);
    if (barred == HeldFile::Outcome::kBeingWritten) {
      say("is still being written; it stays");
      return;
    }
    if (barred != HeldFile::Outcome::kHeld) {
      copy.SayUnreadable(unwritable.error());
      return;
    }
    FileCheck::Comparison before =
        check.Compare(source, target, /*commit=*/false);
    switch (before) {
      case FileCheck::Comparison::kUnreadable:
        copy.SayUnreadable();
        return;
      case FileCheck::Comparison::kSameFile:
        say("is its own destination; it stays");
        return;
      case FileCheck::Comparison::kDifferent:
        say("stands in the destination with other contents; it stays");
        return;
      case FileCheck::Comparison::kMissing:
        // The copy would go into that directory, not in its place.
        if (check.IsDirectory(target)) {
          say("clashes with a directory of that name in the destination; "
              "it stays");
          return;
        }
        break;
      case FileCheck::Comparison::kSameBytes:
        break;
    }

    // The copy this run placed, to take back if the archive cannot leave.
    std::optional<platform::FileIdentity> placed;
    FileCheck::FileState verified;
    bool whole = !replacing_copy
                     ? copy.InPlace(*archive_word, *destination_word, before,
                                    verified, placed)
                     : copy.ThroughScratch(*archive_word, before, verified,
                                           placed);
    if (!whole) return;
    // Another writer may have changed it since the bytes were compared:
    // then the copy this run placed goes again (only that file, known by
    // its identity) and the archive stays for a later run to move whole.
    std::optional<FileCheck::FileState> now = check.StateAt(source);
    if (!now) {
      say("is no longer in the source; its copy stays in the destination");
      return;
    }
    if (*now != verified) {
      if (placed && check.IdentityAt(target) == placed) {
        platform::DosStatus removed = f.dos().DeleteFile(target);
        if (removed.critical()) f.RaiseCriticalError(*removed.critical());
      }
      say("changed while it was copied; it stays");
      return;
    }
    // Counted as it is deleted, so that an error that ends the run inside
    // the del finds it counted; a del that leaves it takes the count back.
    moved = static_cast<std::int16_t>(moved + 1);
    unwritable.Release();
    // Still held, so that no other run takes it up between the check and
    // the del; a file deleted while it is open may stay until it is closed,
    // so the hold goes before the del is checked.
    f.RunShellCommand("del " + *archive_word + " >NUL");
    archive.Release();
    // A new file under the name is another producer's, not a failed del.
    if (check.StateAt(source) == verified) {
      moved = static_cast<std::int16_t>(moved - 1);
      // The interpreter's del tells nobody why; the platform may know.
      platform::DosStatus why = f.dos().CheckDeletable(source);
      if (why.critical()) f.RaiseCriticalError(*why.critical());
      say(why.ok() ? std::string("could not be deleted; it stays in the source")
                   : "could not be deleted (" + platform::FailureWords(why) +
                         "); it stays in the source");
      return;
    }
  };

  FindFirstEntry(search, pattern, attribute_mask, search_result);
  if (search_result != 0) {
    // A directory that no path of this system can reach is not one that
    // holds nothing.
    if (static_cast<std::size_t>(frame::TextLength(fields.At(1))) >
        f.dos().MaxFullNameLength()) {
      f.ScreenWriteLine(f.MakeText(
          "MALDREK: the directory is longer than a path may be here (" +
          std::to_string(f.dos().MaxFullNameLength()) +
          " characters); nothing was moved"));
    }
    f.EndProgram();
  }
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
      .failure_words = platform::FailureWords,
  };
  return kProgram;
}

}  // namespace maldrek
