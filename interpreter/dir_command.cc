// DIR [drive:][path][name] [/P] [/W] [/A[[:]attributes]] [/O[[:]order]]
// [/S] [/B] [/L]: lists the entries a name or pattern finds (all of a
// directory named; a name without an extension means every extension), as
// DOS lists them: the volume, "Directory of", a line for each entry with its
// size (or <DIR>), date and time, then the count, the bytes they hold and
// the bytes free. /W lists the names five to a line, /B the names alone
// (with /S their full paths), /L in lower case; /P waits for a key after
// each screenful; /S takes in every directory below; /A chooses entries by
// attribute (D R H S A, "-" before one for "not"; /A alone every entry,
// hidden and system files included, which DIR leaves out otherwise); /O
// sorts them (N name, E extension, D date and time, S size, G directories
// first, "-" before one to reverse it; /O alone: GN), otherwise they come
// in the directory's order. DIRCMD holds switches that come before the
// command's own, and "/-W" and the like turn one off.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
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
using platform::DosStatus;
namespace attribute = platform::attribute;
namespace dos_error = platform::dos_error;

// The lines of a screen less the two that the prompt to go on takes.
constexpr int kLinesPerScreen = 23;

struct Options {
  bool pause = false;
  bool wide = false;
  bool bare = false;
  bool lower = false;
  bool subdirectories = false;
  // Attributes an entry must have, and must not have.
  std::uint8_t required = 0;
  std::uint8_t refused = attribute::kHidden | attribute::kSystem;
  bool sorted = false;
  std::string order;  // letters of "NEDSG", each maybe after "-"
};

std::optional<std::uint8_t> AttributeOf(char letter) {
  switch (letter) {
    case 'D':
      return attribute::kDirectory;
    case 'R':
      return attribute::kReadOnly;
    case 'H':
      return attribute::kHidden;
    case 'S':
      return attribute::kSystem;
    case 'A':
      return attribute::kArchive;
    default:
      return std::nullopt;
  }
}

// Takes one switch ("W", "-P", "A:-D", "OGN") into the options; false when
// it is none of DIR's.
bool TakeSwitch(std::string_view text, Options& options) {
  bool off = !text.empty() && text[0] == '-';
  if (off) text.remove_prefix(1);
  if (text.empty()) return false;
  char letter = text[0];
  std::string_view rest = text.substr(1);
  if (letter != 'A' && letter != 'O' && !rest.empty()) return false;
  switch (letter) {
    case 'P':
      options.pause = !off;
      return true;
    case 'W':
      options.wide = !off;
      return true;
    case 'B':
      options.bare = !off;
      return true;
    case 'L':
      options.lower = !off;
      return true;
    case 'S':
      options.subdirectories = !off;
      return true;
    case 'A': {
      if (off) {
        options.required = 0;
        options.refused = attribute::kHidden | attribute::kSystem;
        return rest.empty();
      }
      if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
      options.required = 0;
      options.refused = 0;
      bool negate = false;
      for (char c : rest) {
        if (c == '-') {
          negate = true;
          continue;
        }
        std::optional<std::uint8_t> bit = AttributeOf(c);
        if (!bit) return false;
        (negate ? options.refused : options.required) |= *bit;
        negate = false;
      }
      return !negate;
    }
    case 'O': {
      if (off) {
        options.sorted = false;
        return rest.empty();
      }
      if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
      options.sorted = true;
      options.order = rest.empty() ? "GN" : std::string(rest);
      for (char c : options.order) {
        if (std::string_view("-NEDSG").find(c) == std::string_view::npos) {
          return false;
        }
      }
      return options.order.back() != '-';
    }
    default:
      return false;
  }
}

struct Split {
  std::string base;
  std::string extension;
};

Split SplitName(std::string_view name) {
  if (name == "." || name == "..") return {std::string(name), ""};
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::uint32_t Stamp(const FoundEntry& entry) {
  return static_cast<std::uint32_t>(entry.date) << 16 | entry.time;
}

// Whether `a` sorts before `b` by the order's letters.
bool Before(const FoundEntry& a, const FoundEntry& b, std::string_view order) {
  bool reverse = false;
  for (char c : order) {
    if (c == '-') {
      reverse = true;
      continue;
    }
    int compared = 0;
    switch (c) {
      case 'N':
        compared = SplitName(a.name).base.compare(SplitName(b.name).base);
        break;
      case 'E':
        compared =
            SplitName(a.name).extension.compare(SplitName(b.name).extension);
        break;
      case 'D':
        compared = Stamp(a) < Stamp(b) ? -1 : Stamp(a) > Stamp(b) ? 1 : 0;
        break;
      case 'S':
        compared = a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
        break;
      case 'G': {
        bool da = (a.attributes & attribute::kDirectory) != 0;
        bool db = (b.attributes & attribute::kDirectory) != 0;
        compared = da == db ? 0 : da ? -1 : 1;
        break;
      }
    }
    if (reverse) compared = -compared;
    reverse = false;
    if (compared != 0) return compared < 0;
  }
  return false;
}

// Writes the listing's lines, waiting for a key after each screenful with
// /P.
class Pager {
 public:
  Pager(DosServices& dos, const Options& options)
      : dos_(dos), pause_(options.pause) {}

  void Line(std::string_view text, const std::string& directory) {
    WriteLine(dos_, text);
    if (!pause_ || ++lines_ < kLinesPerScreen) return;
    lines_ = 0;
    WriteText(dos_, "Press any key to continue . . .");
    std::uint8_t key = 0;
    dos_.ReadFile(platform::kStandardInput, std::span(&key, 1));
    WriteText(dos_, "\r\n");
    WriteLine(dos_, "(continuing " + directory + ")");
    ++lines_;
  }

 private:
  DosServices& dos_;
  bool pause_;
  int lines_ = 0;
};

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

std::string Shown(std::string text, const Options& options) {
  if (!options.lower) return text;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The directory's name as its heading shows it: "C:\WORK", "C:\".
std::string Heading(DosServices& dos, const std::string& directory_part) {
  std::string full = FullPath(dos, directory_part);
  if (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) {
    full.pop_back();
  }
  return full;
}

std::string CountLine(const Totals& totals) {
  return Right(std::to_string(totals.files), 9) + " file(s)" +
         Right(WithThousands(totals.bytes), 15) + " bytes";
}

class Lister {
 public:
  Lister(Session& session, const Options& options)
      : dos_(session.dos), options_(options), pager_(dos_, options) {}

  // Lists what `name` finds in `directory` (a directory part, "" or ending
  // in a separator or colon); with /S, then in every directory below.
  void List(const std::string& directory, const std::string& name) {
    std::string heading = Heading(dos_, directory);
    std::vector<FoundEntry> entries = FindEntries(
        dos_, JoinDosPath(directory, name),
        attribute::kDirectory | attribute::kHidden | attribute::kSystem);
    std::erase_if(entries, [this](const FoundEntry& e) {
      return (e.attributes & options_.required) != options_.required ||
             (e.attributes & options_.refused) != 0 ||
             (options_.bare && (e.name == "." || e.name == ".."));
    });
    if (options_.sorted) {
      std::stable_sort(entries.begin(), entries.end(),
                       [this](const FoundEntry& a, const FoundEntry& b) {
                         return Before(a, b, options_.order);
                       });
    }
    if (!entries.empty()) Show(heading, directory, entries);
    if (!options_.subdirectories) return;
    std::vector<FoundEntry> below = FindEntries(
        dos_, JoinDosPath(directory, "*.*"),
        attribute::kDirectory | attribute::kHidden | attribute::kSystem);
    for (const FoundEntry& entry : below) {
      if (!(entry.attributes & attribute::kDirectory) || entry.name == "." ||
          entry.name == "..") {
        continue;
      }
      List(JoinDosPath(directory, entry.name) + "\\", name);
    }
  }

  const Totals& totals() const { return all_; }
  int directories_shown() const { return directories_shown_; }

 private:
  void Show(const std::string& heading, const std::string& directory,
            const std::vector<FoundEntry>& entries) {
    ++directories_shown_;
    Totals here;
    for (const FoundEntry& e : entries) {
      ++here.files;
      if (!(e.attributes & attribute::kDirectory)) here.bytes += e.size;
    }
    all_.files += here.files;
    all_.bytes += here.bytes;
    if (options_.bare) {
      for (const FoundEntry& e : entries) {
        std::string shown = options_.subdirectories
                                ? Heading(dos_, JoinDosPath(directory, e.name))
                                : e.name;
        pager_.Line(Shown(shown, options_), heading);
      }
      return;
    }
    if (options_.subdirectories || directories_shown_ == 1) {
      if (directories_shown_ > 1) WriteText(dos_, "\r\n");
      pager_.Line(" Directory of " + heading, heading);
      pager_.Line("", heading);
    }
    if (options_.wide) {
      std::string line;
      int column = 0;
      for (const FoundEntry& e : entries) {
        std::string shown =
            e.attributes & attribute::kDirectory ? "[" + e.name + "]" : e.name;
        line += Left(Shown(shown, options_), 16);
        if (++column == 5) {
          pager_.Line(TrimBack(line), heading);
          line.clear();
          column = 0;
        }
      }
      if (column != 0) pager_.Line(TrimBack(line), heading);
    } else {
      for (const FoundEntry& e : entries) {
        Split split = SplitName(e.name);
        std::string size = e.attributes & attribute::kDirectory
                               ? Left(" <DIR>", 14)
                               : Right(WithThousands(e.size), 14);
        pager_.Line(Shown(Left(split.base, 8) + " " + Left(split.extension, 3),
                          options_) +
                        size + " " + ListingDate(e.date) + "  " +
                        ListingTime(e.time),
                    heading);
      }
    }
    pager_.Line(CountLine(here), heading);
  }

  DosServices& dos_;
  const Options& options_;
  Pager pager_;
  Totals all_;
  int directories_shown_ = 0;
};

}  // namespace

int RunDir(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  // DIRCMD's switches first, then the command's own.
  std::vector<std::string> words;
  if (auto preset = session.Variable("DIRCMD")) {
    std::string_view text = *preset;
    while (true) {
      std::string_view word = TakeWord(text);
      if (word.empty()) break;
      words.emplace_back(word);
    }
  }
  words.insert(words.end(), call.words.begin(), call.words.end());

  Options options;
  std::optional<std::string> target;
  for (const std::string& word : words) {
    std::string_view rest = word;
    if (rest.empty() || rest[0] != '/') {
      std::size_t slash = rest.find('/');
      std::string_view name = rest.substr(0, slash);
      if (target) {
        WriteLine(dos, "Too many parameters - " + std::string(name));
        return kCommandFailed;
      }
      target = std::string(name);
      rest.remove_prefix(name.size());
    }
    // "/W/P": each "/" starts a switch.
    while (!rest.empty()) {
      std::size_t next = rest.find('/', 1);
      std::string_view one =
          rest.substr(1, next == std::string_view::npos ? std::string_view::npos
                                                        : next - 1);
      if (!TakeSwitch(AsciiUpper(one), options)) {
        WriteLine(dos, "Invalid switch - /" + AsciiUpper(one));
        return kCommandFailed;
      }
      rest = next == std::string_view::npos ? "" : rest.substr(next);
    }
  }

  // What to list: a directory named means all of it, and a name without
  // an extension every extension of that name.
  std::string path = target.value_or("");
  std::string directory = DirectoryPart(path);
  std::string name = path.substr(directory.size());
  if (name.empty() || name == "." || name == "..") {
    directory = path.empty() ? "" : JoinDosPath(path, "");
    if (!directory.empty() && directory.back() != '\\' &&
        directory.back() != '/' && directory.back() != ':') {
      directory += '\\';
    }
    name = "*.*";
  } else if (!HasWildcard(name)) {
    DosResult<std::uint8_t> attributes = dos.GetFileAttributes(path);
    if (attributes.ok() && (attributes.value & attribute::kDirectory)) {
      directory = path + "\\";
      name = "*.*";
    } else if (name.find('.') == std::string::npos) {
      name += ".*";
    }
  } else if (name.find('.') == std::string::npos) {
    name += ".*";
  }

  char drive = static_cast<char>('A' + dos.CurrentDrive());
  if (directory.size() >= 2 && directory[1] == ':') {
    drive = AsciiUpper(directory.substr(0, 1))[0];
  }
  std::string drive_path = directory.size() >= 2 && directory[1] == ':'
                               ? directory.substr(0, 2)
                               : std::string();
  DosResult<platform::VolumeInfo> volume = dos.GetVolumeInfo(drive_path);
  if (!volume.ok()) {
    WriteLine(dos, "Invalid drive specification");
    return kCommandFailed;
  }
  if (!options.bare) {
    WriteText(dos, "\r\n");
    WriteLine(dos, VolumeLines(drive, volume.value));
  }
  Lister lister(session, options);
  lister.List(directory, name);
  if (lister.directories_shown() == 0) {
    if (!options.bare) {
      WriteLine(dos, " Directory of " + Heading(dos, directory));
      WriteText(dos, "\r\n");
    }
    WriteLine(dos, "File not found");
    return kCommandFailed;
  }
  if (options.bare) return kCommandSucceeded;
  if (options.subdirectories) {
    WriteText(dos, "\r\n");
    WriteLine(dos, "Total files listed:");
    WriteLine(dos, CountLine(lister.totals()));
  }
  DosResult<platform::DiskSpace> space = dos.DiskFreeSpace(
      directory.empty() ? drive_path : Heading(dos, directory));
  std::uint64_t free = space.ok() ? space.value.free_bytes : 0;
  WriteLine(dos, Right(WithThousands(free), 32) + " bytes free");
  return kCommandSucceeded;
}

}  // namespace interpreter
