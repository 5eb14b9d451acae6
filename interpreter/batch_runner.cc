#include "interpreter/batch_runner.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "interpreter/command_text.h"
#include "interpreter/expansion.h"
#include "interpreter/interpreter.h"
#include "interpreter/line_runner.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosHandle;
using platform::DosResult;
using platform::DosServices;
using platform::DosStatus;
using platform::OpenAccess;
using platform::SeekOrigin;
namespace dos_error = platform::dos_error;

// One DOS read moves at most this much; it holds the longest line a host
// allows.
constexpr std::size_t kChunk = 0xFFFF;
constexpr char kEndOfData = '\x1A';

enum class Read { kLine, kEnd, kFailed };

// Reads the bytes from `at` into the frame's cache; false (with the
// message said and every batch file ended) when the file cannot be read.
bool Fill(Session& session, BatchFrame& frame, std::uint64_t at) {
  DosServices& dos = session.dos;
  DosResult<DosHandle> opened = dos.OpenFile(frame.path, OpenAccess::kRead);
  DosStatus failure = opened.status;
  if (opened.ok()) {
    DosResult<std::uint64_t> sought = dos.SeekFile(
        opened.value, SeekOrigin::kStart, static_cast<std::int64_t>(at));
    failure = sought.status;
    if (sought.ok()) {
      // One buffer for every read of the run: a file read again after each
      // program costs no clearing of a fresh one.
      static std::vector<std::uint8_t> buffer(kChunk);
      DosResult<std::size_t> read = dos.ReadFile(opened.value, buffer);
      failure = read.status;
      if (read.ok()) {
        std::string_view bytes(reinterpret_cast<const char*>(buffer.data()),
                               std::min(read.value, kChunk));
        // The labels found stand while the text they were found in does:
        // a file read again unchanged after a program keeps them.
        if (at != frame.cache_start || bytes != frame.cache) {
          frame.labels_known = false;
          frame.labels.clear();
          frame.cache.assign(bytes);
        }
        frame.cache_start = at;
        frame.cache_whole = read.value < kChunk;
        frame.cache_valid = true;
      }
    }
    dos.CloseFile(opened.value);
  }
  if (failure.ok()) return true;
  frame.cache_valid = false;
  std::uint16_t code = failure.error();
  if (code == dos_error::kFileNotFound || code == dos_error::kPathNotFound) {
    WriteLine(dos, "Batch file missing");
  } else {
    WriteLine(dos, "Cannot read batch file " + frame.path);
  }
  session.abandon = true;
  return false;
}

// The line that starts at `at`, without its line end: at most `keep` of
// its characters go into `line`, and `cut` says whether it held more. A line
// ends at LF, at CR LF or at a lone CR; `next` is where the one after it
// starts, UINT64_MAX after a 1Ah, which ends the data.
Read LineAt(Session& session, BatchFrame& frame, std::uint64_t at,
            std::size_t keep, std::string& line, bool& cut,
            std::uint64_t& next) {
  line.clear();
  cut = false;
  std::uint64_t position = at;
  std::uint64_t length = 0;
  // A CR ended the bytes read: an LF right after it is part of its line end.
  bool after_cr = false;
  while (true) {
    std::uint64_t cache_end = frame.cache_start + frame.cache.size();
    if (!frame.cache_valid || position < frame.cache_start ||
        position > cache_end || (position == cache_end && !frame.cache_whole)) {
      // From the file's start while the position is within one read of it:
      // a GOTO then finds its label in the bytes read, not in another read.
      std::uint64_t from = position < kChunk / 2 ? 0 : position;
      if (!Fill(session, frame, from)) return Read::kFailed;
      cache_end = frame.cache_start + frame.cache.size();
    }
    std::string_view bytes = frame.cache;
    if (position > cache_end) {
      // The file was cut shorter than where its next line stood (a command
      // of the batch wrote it again): its data ends there.
      if (length == 0) return Read::kEnd;
      next = cache_end;
      return Read::kLine;
    }
    std::size_t offset = static_cast<std::size_t>(position - frame.cache_start);
    if (after_cr) {
      if (offset < bytes.size() && bytes[offset] == '\n') ++position;
      next = position;
      return Read::kLine;
    }
    std::size_t end = offset;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r' &&
           bytes[end] != kEndOfData) {
      ++end;
    }
    std::size_t stop = end;
    if (end == bytes.size()) end = std::string_view::npos;
    std::size_t taken = stop - offset;
    if (line.size() < keep) {
      line.append(bytes.substr(offset, std::min(taken, keep - line.size())));
    }
    length += taken;
    cut = length > keep;
    if (end == std::string_view::npos) {
      position = cache_end;
      if (!frame.cache_whole) continue;
      if (length == 0) return Read::kEnd;
      next = position;
      return Read::kLine;
    }
    std::uint64_t found = frame.cache_start + end;
    switch (bytes[end]) {
      case kEndOfData:
        if (length == 0) return Read::kEnd;
        next = UINT64_MAX;  // nothing after it counts
        return Read::kLine;
      case '\n':
        next = found + 1;
        return Read::kLine;
      default:  // CR
        if (end + 1 < bytes.size()) {
          next = found + 1 + (bytes[end + 1] == '\n' ? 1 : 0);
          return Read::kLine;
        }
        next = found + 1;
        if (frame.cache_whole) return Read::kLine;
        position = found + 1;
        after_cr = true;
    }
  }
}

void EndInnermost(Session& session) {
  session.echo = session.batches.back().echo_before;
  session.batches.pop_back();
}

// Asks whether to end the batch files; an input that has ended says yes,
// so that nothing more runs that nobody can stop.
bool AskTerminate(Session& session) {
  while (true) {
    WriteText(session.dos, "Terminate batch job (Y/N)? ");
    std::optional<std::string> answer = ReadInputLine(session.dos);
    WriteText(session.dos, "\r\n");
    if (!answer) return true;
    std::size_t first = answer->find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    char c = (*answer)[first];
    if (c == 'Y' || c == 'y') return true;
    if (c == 'N' || c == 'n') return false;
  }
}

}  // namespace

void StartBatch(Session& session, std::string path,
                std::vector<std::string> arguments, bool call) {
  if (call && session.batches.size() >= kMaxBatchDepth) {
    WriteLine(session.dos, "Batch files nested too deeply: more than " +
                               std::to_string(kMaxBatchDepth) + " at once");
    session.abandon = true;
    return;
  }
  // From here on a Ctrl-C is asked about instead of ending the interpreter;
  // one pressed already is kept for the next line.
  if (session.dos.TakeBreak()) session.break_noted = true;
  BatchFrame frame;
  frame.path = FullPath(session.dos, std::move(path));
  frame.arguments = std::move(arguments);
  frame.echo_before = session.echo;
  if (!call) session.control_moved = true;
  if (!call && !session.batches.empty()) {
    frame.echo_before = session.batches.back().echo_before;
    session.batches.back() = std::move(frame);
    return;
  }
  std::size_t depth = session.batches.size();
  session.batches.push_back(std::move(frame));
  if (call) RunBatches(session, depth);
}

void RunBatches(Session& session, std::size_t depth) {
  DosServices& dos = session.dos;
  const std::size_t limit = dos.MaxCommandLength() + 3;
  std::string line;
  while (session.batches.size() > depth) {
    if (session.abandon) {
      while (session.batches.size() > depth) EndInnermost(session);
      return;
    }
    bool pressed = std::exchange(session.break_noted, false);
    if ((dos.TakeBreak() || pressed) && AskTerminate(session)) {
      session.abandon = true;
      continue;
    }
    BatchFrame& frame = session.batches.back();
    if (frame.position == UINT64_MAX) {
      EndInnermost(session);
      continue;
    }
    std::uint64_t next = 0;
    bool cut = false;
    Read read = LineAt(session, frame, frame.position, limit, line, cut, next);
    if (read == Read::kFailed) continue;
    if (read == Read::kEnd) {
      EndInnermost(session);
      continue;
    }
    frame.position = next;
    if (cut) {
      WriteLine(dos, "Batch line too long, cut at " + std::to_string(limit) +
                         " characters");
    }
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size() || line[start] == ':') continue;
    bool quiet = line[start] == '@';
    if (quiet) ++start;
    std::string expanded =
        ExpandBatchLine(session, frame, std::string_view(line).substr(start));
    if (session.echo && !quiet &&
        expanded.find_first_not_of(" \t") != std::string::npos) {
      WriteText(dos, "\r\n" + PromptText(session) + expanded + "\r\n");
    }
    RunLineInSession(session, expanded);
    if (session.files_touched) {
      for (BatchFrame& each : session.batches) each.cache_valid = false;
      session.files_touched = false;
    }
  }
}

void GoToLabel(Session& session, std::string_view label) {
  if (session.batches.empty()) return;
  while (!label.empty() && (IsBlank(label.front()) || label.front() == ':')) {
    label.remove_prefix(1);
  }
  std::size_t cut = label.find_first_of(" \t,;=+");
  std::string wanted =
      AsciiUpper(label.substr(0, std::min<std::size_t>(cut, 8)));
  BatchFrame& frame = session.batches.back();
  // A loop jumps back many times: the labels of a file read whole are
  // found in one pass and kept until the file is read again.
  if (frame.labels_known && frame.cache_valid) {
    auto found = frame.labels.find(wanted);
    if (found != frame.labels.end()) {
      frame.position = found->second;
      session.control_moved = true;
      return;
    }
  } else {
    std::unordered_map<std::string, std::uint64_t> labels;
    std::optional<std::uint64_t> target;
    std::uint64_t at = 0;
    std::string line;
    const std::size_t keep = session.dos.MaxCommandLength() + 3;
    while (at != UINT64_MAX) {
      std::uint64_t next = 0;
      bool longer = false;
      Read read = LineAt(session, frame, at, keep, line, longer, next);
      if (read == Read::kFailed) return;
      if (read == Read::kEnd) break;
      std::size_t start = line.find_first_not_of(" \t");
      if (start != std::string::npos && line[start] == ':') {
        std::string_view name = std::string_view(line).substr(start + 1);
        std::size_t end = name.find_first_of(" \t,;=+");
        std::string upper =
            AsciiUpper(name.substr(0, std::min<std::size_t>(end, 8)));
        if (!target && upper == wanted) target = next;
        labels.emplace(std::move(upper), next);
      }
      at = next;
    }
    // The pass read the file whole when its cache starts at its start.
    if (frame.cache_valid && frame.cache_whole && frame.cache_start == 0) {
      frame.labels = std::move(labels);
      frame.labels_known = true;
    }
    if (target) {
      frame.position = *target;
      session.control_moved = true;
      return;
    }
  }
  WriteLine(session.dos, "Label not found");
  EndInnermost(session);
  session.control_moved = true;
}

}  // namespace interpreter
