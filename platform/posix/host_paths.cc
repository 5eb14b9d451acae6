// Paths: host paths as text, how a DOS path finds its host entry, and the
// names kept for the suite's interpreter.
#include "platform/posix/host_paths.h"

#include <limits.h>

#include <algorithm>
#include <optional>
#include <string>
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

std::string Join(const std::string& directory, const std::string& name) {
  if (directory == "/") return "/" + name;
  return directory + "/" + name;
}

std::string ParentOf(const std::string& host_path) {
  std::size_t cut = host_path.rfind('/');
  if (cut == std::string::npos || cut == 0) return "/";
  return host_path.substr(0, cut);
}

std::vector<std::string> SplitHostPath(const std::string& host_path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : host_path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

Resolved PosixHost::State::Resolve(const std::string& dos_path) {
  Resolved r;
  // Nothing is cut to fit: a path the host cannot take names nothing.
  if (dos_path.size() > MaxFullName()) {
    r.status = PathNotFound();
    return r;
  }
  DosWalk walk = WalkDosPath(dos_path, working_names.size());
  if ((walk.drive && *walk.drive != 'C') || !walk.ok()) {
    r.status = PathNotFound();
    return r;
  }
  struct Part {
    std::string name;
    bool kept = false;  // a host name to be taken exactly as spelled
  };
  std::vector<Part> parts;
  for (std::size_t i = 0; i < walk.kept; ++i) {
    parts.push_back({working_names[i], true});
  }
  for (const std::string& piece : walk.components) {
    if (std::optional<std::string> kept = KeptNameOf(piece)) {
      if (kept->empty()) {
        r.status = PathNotFound();
        return r;
      }
      parts.push_back({std::move(*kept), true});
      continue;
    }
    parts.push_back({piece, false});
  }

  std::string host = "/";
  std::size_t first = 0;
  // A relative path that keeps the whole working directory is within it,
  // whether or not its path is known; an absolute one whose leading
  // components name it is too.
  bool within = !walk.absolute && walk.kept == working_names.size();
  if (!within && working_known && parts.size() >= working_names.size()) {
    within = true;
    for (std::size_t i = 0; i < working_names.size() && within; ++i) {
      within = parts[i].kept
                   ? parts[i].name == working_names[i]
                   : (EqualsIgnoringCase(parts[i].name, working_dos[i]) ||
                      EqualsIgnoringCase(parts[i].name, working_names[i]));
    }
  }
  if (!within && !walk.absolute && !working_known) {
    // Above a working directory of no known path there is nothing to name.
    r.status = PathNotFound();
    return r;
  }
  if (within) {
    // A working directory that has gone names nothing more, and no name in
    // it is looked for under its old path.
    if (!WorkingDirectoryUsable()) {
      r.status = PathNotFound();
      return r;
    }
    host = working_host;
    first = working_names.size();
  }
  if (parts.empty()) {
    r.exists = true;
    r.is_root = true;
    r.host_path = "/";
    r.parent = "/";
    return r;
  }
  auto look_up = [&](const std::string& directory,
                     const Part& part) -> std::optional<std::string> {
    if (part.kept) {
      if (Exists(Join(directory, part.name))) return part.name;
      return std::nullopt;
    }
    std::string upper = AsciiUpper(part.name);
    bool hashed = LooksHashed(upper);
    // A short name that keeps its spelling is found at once when the host
    // spells it so, one that looks hashed too; else a record of the file
    // that had it of late saves trying each of its spellings again.
    bool recorded = hashed || KeepsOwnSpelling(upper);
    bool upper_tried = recorded && !DeviceName(upper);
    if (upper_tried && Exists(Join(directory, upper))) return upper;
    if (recorded) {
      if (std::optional<std::string> known = KnownHostName(directory, upper)) {
        return known;
      }
    }
    std::optional<std::string> found =
        directories.LookUp(directory, part.name, upper_tried);
    if (found && recorded && *found != upper) {
      RememberHostName(directory, upper, *found);
    }
    return found;
  };
  for (std::size_t i = first; i + 1 < parts.size(); ++i) {
    std::optional<std::string> found = look_up(host, parts[i]);
    std::string next = found ? Join(host, *found) : std::string();
    if (!found || !IsDirectory(next)) {
      r.status = PathNotFound();
      return r;
    }
    host = next;
  }
  if (first == parts.size()) {
    // The path names the working directory itself.
    r.exists = true;
    r.host_path = working_host;
    r.parent =
        working_by_descriptor ? working_host + "/.." : ParentOf(working_host);
    r.name = working_names.empty() ? std::string() : working_names.back();
    return r;
  }
  r.parent = host;
  const Part& last = parts.back();
  if (!last.kept && !walk.names_directory) {
    r.device = DeviceName(last.name);
    if (r.device) {
      r.name = *r.device;
      return r;
    }
  }
  std::optional<std::string> found = look_up(host, last);
  r.exists = found.has_value();
  r.name = found ? *found : last.name;
  r.host_path = Join(host, r.name);
  if (r.host_path.size() >= PATH_MAX) {
    r = Resolved{};
    r.status = PathNotFound();
  }
  return r;
}

// A known name counts while its file is there and the name is its own: one
// of its hashed choices, or its spelling in upper case. No record can lead
// to another file or another directory.
std::optional<std::string> PosixHost::State::KnownHostName(
    const std::string& directory, const std::string& dos_name) {
  for (const KnownName& known : known_names) {
    if (known.directory != directory || known.dos_name != dos_name) continue;
    // A hashed name spelled like a host name there (made since the record)
    // is that name's.
    bool own = LooksHashed(dos_name)
                   ? IsChoiceOf(dos_name, known.host_name, hash_range) &&
                         !Exists(Join(directory, AsciiLower(dos_name)))
                   : KeepsOwnSpelling(known.host_name) &&
                         AsciiUpper(known.host_name) == dos_name;
    if (known.host_name.empty() ||
        known.host_name.find('/') != std::string::npos ||
        known.host_name == "." || known.host_name == ".." || !own ||
        !Exists(Join(directory, known.host_name))) {
      return std::nullopt;
    }
    return known.host_name;
  }
  return std::nullopt;
}

void PosixHost::State::RememberHostName(const std::string& directory,
                                        const std::string& dos_name,
                                        const std::string& host_name) {
  std::erase_if(known_names, [&](const KnownName& k) {
    return k.directory == directory && k.dos_name == dos_name;
  });
  known_names.insert(known_names.begin(), {directory, dos_name, host_name});
  if (known_names.size() > kKnownNamesHeld) known_names.pop_back();
}

void PosixHost::State::ForgetHostNames(const std::string& directory) {
  std::erase_if(known_names,
                [&](const KnownName& k) { return k.directory == directory; });
}

DosResult<std::string> PosixHost::KeptNamePath(const std::string& source,
                                               const std::string& directory) {
  Resolved r = state_->Resolve(source);
  if (!r.status.ok()) return state_->Fail<std::string>(r.status);
  if (r.device || r.is_root || !r.exists) {
    return state_->Fail<std::string>(FileNotFound());
  }
  return {DosStatus::Ok(), JoinDosPath(directory, MarkKeptName(r.name))};
}

DosResult<std::string> PosixHost::HostPathOf(const std::string& dos_path) {
  Resolved r = state_->Resolve(dos_path);
  if (!r.status.ok()) return state_->Fail<std::string>(r.status);
  if (r.device || !r.exists) {
    return state_->Fail<std::string>(FileNotFound());
  }
  return {DosStatus::Ok(), r.host_path};
}

}  // namespace platform::posix
