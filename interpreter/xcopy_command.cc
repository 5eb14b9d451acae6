// XCOPY source [target] [/A | /M] [/D:date] [/P] [/S [/E]] [/V] [/W]
// [/Y | /-Y]: copies the files a name, a pattern or a directory (all of it)
// finds, each as COPY copies one, and with /S those of every directory
// below into the same directories under the target, made as needed (/E:
// the empty ones too). /A takes only files whose archive attribute is set,
// /M the same and clears it on the source once copied; /D:mm-dd-yy only
// files of that date or later; /P asks for each file; /W waits for a key
// first. Where the target does not exist it asks whether it names a file
// or a directory, unless it ends in "\". Says "Reading source file(s)...",
// each file copied, and "N File(s) copied". Returns 0 when files were
// copied, 1 when none was found, 2 when Ctrl-C ended it, 4 when the command
// could not start (written wrong, a source or drive that is not there) and
// 5 when a file could not be copied.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/file_copy.h"
#include "interpreter/file_search.h"
#include "interpreter/listing_text.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosResult;
using platform::DosServices;
namespace attribute = platform::attribute;

constexpr int kCopied = 0;
constexpr int kNoneFound = 1;
constexpr int kBroken = 2;
constexpr int kCannotStart = 4;
constexpr int kWriteFailed = 5;

struct XcopyOptions {
  bool archive_only = false;
  bool clear_archive = false;
  std::optional<std::uint16_t> since;  // DOS packed date
  bool ask_each = false;
  bool below = false;
  bool empty_too = false;
  bool wait_first = false;
  bool overwrite = false;
};

bool IsDirectory(DosServices& dos, const std::string& path) {
  DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
  return attributes.ok() && (attributes.value & attribute::kDirectory);
}

// The first letter of an answer among `letters`, asked until one comes;
// nothing when the input ends.
std::optional<char> Ask(DosServices& dos, const std::string& question,
                        std::string_view letters) {
  while (true) {
    WriteText(dos, question);
    std::optional<std::string> answer = ReadInputLine(dos);
    WriteText(dos, "\r\n");
    if (!answer) return std::nullopt;
    std::string_view text = TrimFront(*answer);
    if (text.empty()) continue;
    char c = AsciiUpper(text.substr(0, 1))[0];
    if (letters.find(c) != std::string_view::npos) return c;
  }
}

class Xcopy {
 public:
  Xcopy(Session& session, const XcopyOptions& options)
      : dos_(session.dos), options_(options) {}

  // Copies what `name` finds in `from` (a directory part) into `to` (a
  // directory, made when missing), or to the file `to` when `to_file`.
  bool Copy(const std::string& from, const std::string& name,
            const std::string& to, bool to_file) {
    std::vector<FoundEntry> files = FindEntries(dos_, JoinDosPath(from, name), 0);
    bool made = to_file || IsDirectory(dos_, to);
    if (!made && options_.empty_too && options_.below) {
      if (!MakeDirectory(to)) return false;
      made = true;
    }
    for (const FoundEntry& file : files) {
      if (options_.archive_only && !(file.attributes & attribute::kArchive)) {
        continue;
      }
      if (options_.since && file.date < *options_.since) continue;
      std::string source = JoinDosPath(from, file.name);
      if (options_.ask_each) {
        std::optional<char> answer =
            Ask(dos_, AsciiUpper(source) + " (Y/N)?", "YN");
        if (!answer) return Broken();
        if (*answer == 'N') continue;
      }
      if (!made) {
        if (!MakeDirectory(to)) return false;
        made = true;
      }
      if (!options_.ask_each) WriteLine(dos_, AsciiUpper(source));
      std::string target =
          to_file ? to : TargetInDirectory(dos_, source, JoinDosPath(to, ""));
      if (!CopyOneFile(dos_, source, target, options_.overwrite)) {
        code_ = kWriteFailed;
        return false;
      }
      if (options_.clear_archive) {
        dos_.SetFileAttributes(source, file.attributes & ~attribute::kArchive &
                                           ~attribute::kDirectory);
      }
      ++copied_;
      if (dos_.TakeBreak()) return Broken();
    }
    if (!options_.below || to_file) return true;
    for (const FoundEntry& entry :
         FindEntries(dos_, JoinDosPath(from, "*.*"), attribute::kDirectory)) {
      if (!(entry.attributes & attribute::kDirectory) || entry.name == "." ||
          entry.name == "..") {
        continue;
      }
      if (!Copy(JoinDosPath(from, entry.name) + "\\", name,
                JoinDosPath(to, entry.name), false)) {
        return false;
      }
    }
    return true;
  }

  int copied() const { return copied_; }
  int code() const { return code_; }

 private:
  bool MakeDirectory(const std::string& path) {
    if (dos_.MakeDirectory(path).ok() || IsDirectory(dos_, path)) return true;
    WriteLine(dos_, "Unable to create directory");
    code_ = kCannotStart;
    return false;
  }

  bool Broken() {
    code_ = kBroken;
    return false;
  }

  DosServices& dos_;
  const XcopyOptions& options_;
  int copied_ = 0;
  int code_ = kCopied;
};

}  // namespace

int RunXcopy(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  session.files_touched = true;
  XcopyOptions options;
  bool yes = false, no = false;
  std::vector<std::string> operands;
  for (const std::string& word : call.words) {
    if (word.empty() || word[0] != '/') {
      operands.push_back(word);
      continue;
    }
    std::string upper = AsciiUpper(word);
    if (upper == "/A") {
      options.archive_only = true;
    } else if (upper == "/M") {
      options.archive_only = options.clear_archive = true;
    } else if (upper == "/P") {
      options.ask_each = true;
    } else if (upper == "/S") {
      options.below = true;
    } else if (upper == "/E") {
      options.empty_too = true;
    } else if (upper == "/V") {
      // Every copy is committed and read back from the disk that holds it.
    } else if (upper == "/W") {
      options.wait_first = true;
    } else if (upper == "/Y") {
      yes = true;
    } else if (upper == "/-Y") {
      no = true;
    } else if (upper.starts_with("/D:")) {
      std::optional<platform::SystemDate> date = ParseDate(upper.substr(3));
      if (!date || date->month < 1 || date->month > 12 || date->day < 1 ||
          date->day > 31) {
        WriteLine(dos, "Invalid date");
        return kCannotStart;
      }
      options.since = platform::PackDate(date->year, date->month, date->day);
    } else {
      WriteLine(dos, "Invalid switch - " + upper);
      return kCannotStart;
    }
  }
  if (operands.empty()) {
    WriteLine(dos, "Invalid number of parameters");
    return kCannotStart;
  }
  if (operands.size() > 2) {
    WriteLine(dos, "Too many parameters - " + AsciiUpper(operands[2]));
    return kCannotStart;
  }
  options.overwrite = !no && (yes || !session.batches.empty());

  std::string source = operands[0];
  std::string from = DirectoryPart(source);
  std::string name = source.substr(from.size());
  if (name.empty() || (!HasWildcard(name) && IsDirectory(dos, source))) {
    from = name.empty() ? from : source + "\\";
    name = "*.*";
  }
  if (!HasWildcard(name) && !dos.GetFileAttributes(source).ok()) {
    WriteLine(dos, "File not found - " + AsciiUpper(source));
    return kCannotStart;
  }
  std::string target = operands.size() > 1 ? operands[1] : "";
  bool to_file = false;
  if (!target.empty() && !IsDriveOnly(target) && target.back() != '\\' &&
      target.back() != '/' && !IsDirectory(dos, target)) {
    if (dos.GetFileAttributes(target).ok()) {
      to_file = true;
    } else {
      std::optional<char> answer =
          Ask(dos,
              "Does " + AsciiUpper(target) +
                  " specify a file name\r\nor directory name on the target\r\n"
                  "(F = file, D = directory)?",
              "FD");
      if (!answer) return kCannotStart;
      to_file = *answer == 'F';
    }
  }
  if (to_file && options.below) to_file = false;
  if (target.empty() || IsDriveOnly(target)) target += ".";
  while (target.size() > 1 && (target.back() == '\\' || target.back() == '/') &&
         target[target.size() - 2] != ':') {
    target.pop_back();
  }
  if (options.wait_first) {
    WriteText(dos, "Press any key to begin copying file(s)");
    std::uint8_t key = 0;
    dos.ReadFile(platform::kStandardInput, std::span(&key, 1));
    WriteText(dos, "\r\n");
  }
  WriteLine(dos, "Reading source file(s)...");
  Xcopy xcopy(session, options);
  bool whole = xcopy.Copy(from, name, target, to_file);
  if (whole && xcopy.copied() == 0) {
    WriteLine(dos, "File not found - " + AsciiUpper(source));
  }
  WriteLine(dos, Right(std::to_string(xcopy.copied()), 9) + " File(s) copied");
  if (!whole) return xcopy.code();
  return xcopy.copied() > 0 ? kCopied : kNoneFound;
}

}  // namespace interpreter
