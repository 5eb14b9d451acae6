// The machine itself: its drives and their trees, what tests set and read
// from outside, power cuts and the screen.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/simulated/machine_parts.h"
#include "platform/simulated/simulated_dos.h"

namespace platform::simulated {

using namespace parts;

// --- The machine -------------------------------------------------------------

SimulatedMachine::SimulatedMachine() {
  SetClock(FileDateTime{PackDate(1995, 6, 15), PackTime(10, 0, 0)});
  for (int n = 0; n < 256; ++n) {
    values_.vectors[n] = InitialVector(static_cast<std::uint8_t>(n));
  }
  AddDrive('C');
}

SimulatedMachine::~SimulatedMachine() {
  // A process that outlives its machine must not reach back into it.
  for (SimulatedProcess* p : processes_) p->handles_.fill(nullptr);
}

InterruptVector SimulatedMachine::InitialVector(std::uint8_t number) {
  return (static_cast<InterruptVector>(0xC000u + number) << 16) |
         static_cast<InterruptVector>(number * 4u);
}

void SimulatedMachine::SetVersion(DosVersion version) { version_ = version; }

std::shared_ptr<SimulatedMachine::Node> SimulatedMachine::NewNode(
    bool directory, Node* parent) {
  auto node = std::make_shared<Node>();
  node->id = next_node_id_++;
  node->directory = directory;
  node->stamp = clock_;
  node->parent = parent;
  if (parent) node->drive = parent->drive;
  if (directory) {
    node->attributes = attribute::kDirectory;
    node->next_slot = parent ? kFirstSubdirectorySlot : 1;
    directories_[node->id] = node;
  }
  return node;
}

void SimulatedMachine::AddEntry(Node& directory, std::shared_ptr<Node> entry) {
  entry->slot = directory.next_slot++;
  entry->parent = &directory;
  entry->drive = directory.drive;
  directory.entries.push_back(std::move(entry));
}

void SimulatedMachine::RemoveEntry(Node& directory, const Node& entry) {
  std::erase_if(directory.entries,
                [&entry](const auto& e) { return e.get() == &entry; });
}

void SimulatedMachine::AddDrive(char letter) {
  letter = UpperLetter(letter);
  if (letter < 'A' || letter > 'Z') {
    throw std::invalid_argument("not a drive letter");
  }
  if (drives_.count(letter)) return;
  Drive drive;
  drive.root = NewNode(true, nullptr);
  drive.root->drive = letter;
  drives_[letter] = std::move(drive);
}

SimulatedMachine::Drive* SimulatedMachine::FindDrive(char letter) {
  auto it = drives_.find(UpperLetter(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

const SimulatedMachine::Drive* SimulatedMachine::FindDrive(char letter) const {
  auto it = drives_.find(UpperLetter(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

std::string SimulatedMachine::FullName(const Node& node) const {
  std::vector<const Node*> chain;
  for (const Node* n = &node; n && n->parent; n = n->parent) chain.push_back(n);
  std::string full = std::string(1, node.drive) + ":";
  if (chain.empty()) return full + "\\";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    full += "\\" + (*it)->name;
  }
  return full;
}

SimulatedMachine::Resolved SimulatedMachine::Resolve(
    const std::string& path) const {
  Resolved r;
  r.drive = DriveOf(path).value_or(current_drive_);
  const Drive* drive = FindDrive(r.drive);
  DosWalk walk = WalkDosPath(path, drive ? drive->current.size() : 0);
  if (!drive || !walk.ok()) {
    r.error = dos_error::kPathNotFound;
    return r;
  }
  std::vector<std::string> names = AbsoluteComponents(walk, drive->current);
  // A last "." or ".." names the directory it leads to, so every name left
  // is one to walk through.
  bool dotted = walk.names_directory;
  std::size_t walked =
      dotted || names.empty() ? names.size() : names.size() - 1;
  std::vector<std::shared_ptr<Node>> stack = {drive->root};
  for (std::size_t i = 0; i < walked; ++i) {
    std::string upper = AsciiUpper(names[i]);
    auto next = IsValidShortName(upper) ? stack.back()->Find(upper) : nullptr;
    if (!next || !next->directory) {
      r.error = dos_error::kPathNotFound;
      return r;
    }
    stack.push_back(next);
  }
  if (dotted || names.empty()) {
    r.node = stack.back();
    r.directory = stack.size() > 1 ? stack[stack.size() - 2] : nullptr;
    r.name = r.node->name;
    r.valid_name = true;
    r.full = FullName(*r.node);
    return r;
  }
  r.directory = stack.back();
  r.name = AsciiUpper(names.back());
  r.device = DeviceName(r.name);
  r.valid_name = IsValidShortName(r.name);
  if (r.valid_name && !r.device) r.node = r.directory->Find(r.name);
  std::string dir_name = FullName(*r.directory);
  if (dir_name.back() != '\\') dir_name += '\\';
  r.full = dir_name + r.name;
  return r;
}

SimulatedMachine::Resolved SimulatedMachine::ResolveOrThrow(
    const std::string& path) const {
  Resolved r = Resolve(path);
  if (r.error) throw std::invalid_argument("no such directory: " + path);
  return r;
}

SimulatedMachine::Drive& SimulatedMachine::DriveOrThrow(char letter) {
  Drive* d = FindDrive(letter);
  if (!d) throw std::invalid_argument("no such drive");
  return *d;
}

const SimulatedMachine::Node* SimulatedMachine::EntryAt(
    const std::string& path) const {
  Resolved r = Resolve(path);
  return r.error ? nullptr : r.node.get();
}

const SimulatedMachine::Node* SimulatedMachine::FileAt(
    const std::string& path) const {
  const Node* node = EntryAt(path);
  return node && !node->directory ? node : nullptr;
}

void SimulatedMachine::SetCurrentDirectory(char drive,
                                           const std::string& directory) {
  Drive& d = DriveOrThrow(drive);
  std::vector<std::string> parts;
  std::shared_ptr<Node> at = d.root;
  if (!directory.empty()) {
    for (const std::string& part : SplitComponents(directory)) {
      std::string upper = AsciiUpper(part);
      auto next = at->Find(upper);
      if (!next || !next->directory) {
        throw std::invalid_argument("no such directory: " + directory);
      }
      parts.push_back(upper);
      at = next;
    }
  }
  d.current = std::move(parts);
}

void SimulatedMachine::SetCurrentDrive(char drive) {
  DriveOrThrow(drive);
  current_drive_ = UpperLetter(drive);
}

void SimulatedMachine::MakeDirectory(const std::string& path) {
  std::string prefix;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') {
    prefix = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    prefix += '\\';
    rest.remove_prefix(1);
  }
  bool first = true;
  for (const std::string& part : SplitComponents(rest)) {
    if (part.empty()) continue;
    if (!first && prefix.back() != '\\') prefix += '\\';
    prefix += part;
    first = false;
    Resolved r = ResolveOrThrow(prefix);
    if (r.node) {
      if (!r.node->directory) {
        throw std::invalid_argument("a file is in the way: " + prefix);
      }
      continue;
    }
    if (!r.valid_name || r.device) {
      throw std::invalid_argument("not an 8.3 name: " + prefix);
    }
    auto dir = NewNode(true, r.directory.get());
    dir->name = r.name;
    AddEntry(*r.directory, dir);
  }
}

void SimulatedMachine::PutFile(const std::string& path, std::string_view bytes,
                               std::uint8_t attributes,
                               std::optional<FileDateTime> stamp) {
  Resolved r = ResolveOrThrow(path);
  if (!r.valid_name || r.device || !r.directory) {
    throw std::invalid_argument("not a file name: " + path);
  }
  std::shared_ptr<Node> node = r.node;
  if (node && node->directory) {
    throw std::invalid_argument("a directory is in the way: " + path);
  }
  if (!node) {
    node = NewNode(false, r.directory.get());
    node->name = r.name;
    AddEntry(*r.directory, node);
  }
  node->data = std::string(bytes);
  node->committed = node->data;
  node->attributes = attributes & ~attribute::kDirectory;
  node->stamp = stamp.value_or(clock_);
}

void SimulatedMachine::SetVideoMode(std::uint8_t mode) {
  values_.video_mode = mode;
}
void SimulatedMachine::SetBreakCheckingState(bool on) {
  values_.break_checking = on;
}

std::optional<std::string> SimulatedMachine::FileBytes(
    const std::string& path) const {
  const Node* file = FileAt(path);
  if (!file) return std::nullopt;
  return file->data;
}

std::optional<std::string> SimulatedMachine::CommittedBytes(
    const std::string& path) const {
  const Node* file = FileAt(path);
  if (!file) return std::nullopt;
  return file->committed;
}

bool SimulatedMachine::Durable(const std::string& path) const {
  const Node* file = FileAt(path);
  return file && file->data == file->committed;
}

std::optional<std::uint8_t> SimulatedMachine::Attributes(
    const std::string& path) const {
  const Node* entry = EntryAt(path);
  if (!entry) return std::nullopt;
  return entry->attributes;
}

std::optional<FileDateTime> SimulatedMachine::Stamp(
    const std::string& path) const {
  const Node* entry = EntryAt(path);
  if (!entry) return std::nullopt;
  return entry->stamp;
}

std::vector<std::string> SimulatedMachine::DirectoryOrder(
    const std::string& directory) const {
  Resolved r = ResolveOrThrow(directory);
  if (!r.node || !r.node->directory) {
    throw std::invalid_argument("no such directory: " + directory);
  }
  std::vector<std::string> names;
  for (const auto& e : r.node->entries) names.push_back(e->name);
  return names;
}

std::vector<std::string> SimulatedMachine::Names(
    const std::string& directory) const {
  std::vector<std::string> names = DirectoryOrder(directory);
  std::sort(names.begin(), names.end());
  return names;
}

bool SimulatedMachine::Exists(const std::string& path) const {
  return EntryAt(path) != nullptr;
}

void SimulatedMachine::TypeAhead(std::string keys) { type_ahead_ += keys; }
void SimulatedMachine::QueueKeyForWait(char key) { keys_for_wait_ += key; }
std::string SimulatedMachine::Screen() const { return screen_; }
int SimulatedMachine::KeyWaits() const { return key_waits_; }
int SimulatedMachine::EmptyKeyWaits() const { return empty_key_waits_; }

bool SimulatedMachine::BreakCheckingState() const {
  return values_.break_checking;
}
InterruptVector SimulatedMachine::Vector(std::uint8_t number) const {
  return values_.vectors[number];
}
CursorPosition SimulatedMachine::Cursor() const { return values_.cursor; }
CursorShape SimulatedMachine::Shape() const {
  return values_.cursor_shape;
}
const std::vector<CursorPosition>& SimulatedMachine::CursorPositionsSet()
    const {
  return positions_set_;
}
const std::vector<CursorShape>& SimulatedMachine::CursorShapesSet() const {
  return shapes_set_;
}
int SimulatedMachine::DiskResets() const { return disk_resets_; }
std::uint16_t SimulatedMachine::FreeMemory() const { return free_memory_; }

void SimulatedMachine::InstallProgram(const std::string& path, Program program,
                                      std::uint16_t paragraphs) {
  Resolved r = ResolveOrThrow(path);
  if (!r.node) {
    PutFile(path, "");
    r = Resolve(path);
  }
  programs_[r.full] = InstalledProgram{std::move(program), paragraphs};
}

const std::vector<SimulatedMachine::Execution>& SimulatedMachine::Executions()
    const {
  return executions_;
}

std::unique_ptr<SimulatedProcess> SimulatedMachine::StartProcess(
    ProcessOptions options) {
  return std::unique_ptr<SimulatedProcess>(new SimulatedProcess(
      *this, std::move(options), SimulatedProcess::kProgramParagraphs));
}

void SimulatedMachine::SetServicesDecorator(ServicesDecorator decorator) {
  decorator_ = std::move(decorator);
}

void SimulatedMachine::SetReturnCode(std::uint8_t code) {
  if (running_.empty()) {
    throw std::logic_error("no program that Execute started is running");
  }
  running_.back()->return_code_ = code;
}

void SimulatedMachine::PressBreak() { break_pending_ = true; }
void SimulatedMachine::PressBreakAfter(long calls) { break_after_ = calls; }

const std::vector<Service>& SimulatedMachine::CallLog() const {
  return call_log_;
}

std::uint64_t SimulatedMachine::DriveUsage(char letter) const {
  const Drive* d = FindDrive(letter);
  if (!d) return 0;
  std::uint64_t total = 0;
  d->root->ForEachFile([&total](Node& file) { total += file.data.size(); });
  for (const auto& weak : unnamed_) {
    auto node = weak.lock();
    if (node && node->drive == letter) total += node->data.size();
  }
  return total;
}

void SimulatedMachine::SetDiskFullAfter(char drive, std::uint64_t bytes) {
  DriveOrThrow(drive).capacity = DriveUsage(drive) + bytes;
}

void SimulatedMachine::SetWriteProtected(char drive, bool on) {
  DriveOrThrow(drive).write_protected = on;
}

void SimulatedMachine::SetNotReady(char drive, bool on) {
  DriveOrThrow(drive).not_ready = on;
}

void SimulatedMachine::SetInterpreterKind(InterpreterKind kind) {
  interpreter_kind_ = kind;
}

void SimulatedMachine::SetSharingViolation(const std::string& path, bool on) {
  Resolved r = ResolveOrThrow(path);
  if (on) {
    sharing_violations_[r.full] = true;
  } else {
    sharing_violations_.erase(r.full);
  }
}

void SimulatedMachine::SetFreeMemory(std::uint16_t paragraphs) {
  free_memory_ = paragraphs;
}

void SimulatedMachine::CutPower() {
  for (auto& [letter, drive] : drives_) {
    drive.root->ForEachFile([](Node& file) { file.data = file.committed; });
  }
  for (SimulatedProcess* p : processes_) p->handles_.fill(nullptr);
}

void SimulatedMachine::SetCallHook(CallHook hook) {
  call_hook_ = std::move(hook);
}

void SimulatedMachine::Enter(Service service) {
  if (call_hook_ && !in_hook_) {
    in_hook_ = true;
    call_hook_(service);
    in_hook_ = false;
  }
  call_log_.push_back(service);
  if (break_after_ > 0 && --break_after_ == 0) break_pending_ = true;
}

void SimulatedMachine::RecordFailure(const DosStatus& status,
                                     std::uint16_t extended) {
  if (status.ok()) return;
  if (extended == 0) extended = ExtendedErrorOf(status);
  extended_error_ = extended;
}

void SimulatedMachine::ConsoleWrite(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    screen_ += static_cast<char>(b);
    int row = values_.cursor.row;
    int column = values_.cursor.column;
    if (b == '\r') {
      column = 0;
    } else if (b == '\n') {
      ++row;
    } else if (b == '\b') {
      if (column > 0) --column;
    } else if (b == 7) {
      // The bell rings; the cursor stays.
    } else {
      if (++column >= kScreenColumns) {
        column = 0;
        ++row;
      }
    }
    // The screen scrolls up under the last row.
    if (row >= kScreenRows) row = kScreenRows - 1;
    values_.cursor = CursorPosition{static_cast<std::uint8_t>(row),
                             static_cast<std::uint8_t>(column)};
  }
}

}  // namespace platform::simulated
