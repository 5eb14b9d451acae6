#include "interpreter/batch_runner.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/dos_names.h"
#include "interpreter/command_text.h"
#include "interpreter/expansion.h"
#include "interpreter/line_runner.h"
#include "interpreter/interpreter.h"
#include "interpreter/path_parts.h"
#include "interpreter/standard_io.h"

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
      frame.cache.resize(kChunk);
      auto buffer = std::span(
          reinterpret_cast<std::uint8_t*>(frame.cache.data()), kChunk);
      DosResult<std::size_t> read = dos.ReadFile(opened.value, buffer);
      failure = read.status;
      if (read.ok()) {
        frame.labels_known = false;
        frame.labels.clear();
        frame.cache.resize(std::min(read.value, kChunk));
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

// The line that starts at `at`, without its line end; `next` is where the
// one after it starts.
Read LineAt(Session& session, BatchFrame& frame, std::uint64_t at,
            std::string& line, std::uint64_t& next) {
  bool refilled = false;
  while (true) {
    if (!frame.cache_valid || at < frame.cache_start ||
        at > frame.cache_start + frame.cache.size()) {
      if (!Fill(session, frame, at)) return Read::kFailed;
      refilled = true;
    }
    std::size_t offset = static_cast<std::size_t>(at - frame.cache_start);
    std::string_view bytes = frame.cache;
    std::size_t end = bytes.find_first_of("\n\x1A", offset);
    if (end == std::string_view::npos && !frame.cache_whole) {
      if (!refilled || offset > 0) {
        frame.cache_valid = false;
        continue;
      }
      // A line longer than one read: the rest of it is skipped.
      line.assign(bytes.substr(offset));
      std::uint64_t skip = frame.cache_start + frame.cache.size();
      while (true) {
        if (!Fill(session, frame, skip)) return Read::kFailed;
        std::size_t lf = frame.cache.find_first_of("\n\x1A");
        if (lf != std::string::npos) {
          next = skip + lf + (frame.cache[lf] == '\n' ? 1 : 0);
          if (frame.cache[lf] == kEndOfData) next = UINT64_MAX;
          return Read::kLine;
        }
        if (frame.cache_whole) {
          next = skip + frame.cache.size();
          return Read::kLine;
        }
        skip += frame.cache.size();
      }
    }
    if (end == std::string_view::npos) end = bytes.size();
    if (end == offset && (end == bytes.size() || bytes[end] == kEndOfData)) {
      return Read::kEnd;
    }
    line.assign(bytes.substr(offset, end - offset));
    if (end < bytes.size() && bytes[end] == '\n') {
      next = frame.cache_start + end + 1;
    } else if (end < bytes.size()) {
      next = UINT64_MAX;  // 1Ah: nothing after it counts
    } else {
      next = frame.cache_start + end;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Read::kLine;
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
    Read read = LineAt(session, frame, frame.position, line, next);
    if (read == Read::kFailed) continue;
    if (read == Read::kEnd) {
      EndInnermost(session);
      continue;
    }
    frame.position = next;
    if (line.size() > limit) {
      line.resize(limit);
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
    while (at != UINT64_MAX) {
      std::uint64_t next = 0;
      Read read = LineAt(session, frame, at, line, next);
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
