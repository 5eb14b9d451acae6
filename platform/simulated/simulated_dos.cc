#include "platform/simulated/simulated_dos.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/dos_names.h"

namespace platform::simulated {

namespace {

// Every drive of the machine has room for this much before a disk-full rule;
// a write far beyond the end of a file finds the disk full instead of
// filling memory with zeros.
constexpr std::uint64_t kLargestFile = 64ull << 20;

// The directory slots of a subdirectory's "." and ".." entries; a root has
// none, so its first entry takes slot 1.
constexpr std::uint32_t kDotSlot = 1;
constexpr std::uint32_t kDotDotSlot = 2;
constexpr std::uint32_t kFirstSubdirectorySlot = 3;

// Where the search state lives in a find record's reserved bytes: the drive
// (1 = A; 0 means no search), the pattern in its 11-character form, the
// attribute mask, the directory's node number and the slot of the entry last
// reported.
constexpr std::size_t kStateDrive = 0;
constexpr std::size_t kStateTemplate = 1;
constexpr std::size_t kStateMask = 12;
constexpr std::size_t kStateDirectory = 13;
constexpr std::size_t kStateSlot = 17;

constexpr std::uint8_t kExcludableAttributes =
    attribute::kHidden | attribute::kSystem | attribute::kDirectory;

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

DosStatus Error(std::uint16_t code) { return DosStatus::Error(code); }

DosStatus DiskCritical(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, true});
}

DosStatus DeviceCritical(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, false});
}

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

void PutWord32(std::array<std::uint8_t, 21>& bytes, std::size_t at,
               std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t GetWord32(const std::array<std::uint8_t, 21>& bytes,
                        std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  }
  return value;
}

// The pattern back from its 11-character form, in a shape that
// MatchesDosPattern turns into the same form again.
std::string PatternFromTemplate(std::string_view eleven) {
  auto trim = [](std::string_view part) {
    std::size_t end = part.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view()
                                         : part.substr(0, end + 1);
  };
  std::string_view base = trim(eleven.substr(0, 8));
  std::string_view ext = trim(eleven.substr(8, 3));
  std::string pattern(base);
  if (!ext.empty()) {
    pattern += '.';
    pattern += ext;
  }
  return pattern;
}

std::vector<std::string> SplitComponents(std::string_view rest) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

std::uint16_t DeviceWord(const std::string& device) {
  if (device == "CON") {
    return device_info::kCharacterDevice | device_info::kConsoleInput |
           device_info::kConsoleOutput;
  }
  if (device == "NUL") {
    return device_info::kCharacterDevice | device_info::kNullDevice;
  }
  if (device == "CLOCK$") {
    return device_info::kCharacterDevice | device_info::kClockDevice;
  }
  return device_info::kCharacterDevice;
}

// Devices that accept everything and deliver nothing.
bool IsSink(const std::string& device) {
  return device == "NUL" || device == "CLOCK$";
}

}  // namespace

struct SimulatedMachine::Node {
  std::uint64_t id = 0;
  bool directory = false;
  std::string name;  // "" for a root
  std::uint8_t attributes = 0;
  FileDateTime stamp;
  std::string data;
  std::string committed;
  std::uint32_t slot = 0;
  Node* parent = nullptr;  // directories are never removed
  char drive = 'C';
  std::vector<std::shared_ptr<Node>> entries;  // in slot order
  std::uint32_t next_slot = 1;

  std::shared_ptr<Node> Find(std::string_view entry_name) const {
    for (const auto& e : entries) {
      if (e->name == entry_name) return e;
    }
    return nullptr;
  }
};

struct SimulatedMachine::SharedFile {
  std::shared_ptr<Node> node;  // null for a device
  std::string device;
  char drive = 'C';
  OpenAccess access = OpenAccess::kRead;
  std::uint64_t position = 0;
  bool written = false;
  bool raw = false;
  bool unnamed = false;
  std::string full_name;
};

struct SimulatedMachine::Drive {
  std::shared_ptr<Node> root;
  std::vector<std::string> current;
  std::optional<std::uint64_t> capacity;
  bool write_protected = false;
  bool not_ready = false;
};

struct SimulatedMachine::Resolved {
  std::uint16_t error = 0;  // set when the path cannot lead anywhere
  char drive = 'C';
  std::shared_ptr<Node> directory;  // holds the last component
  std::string name;                 // the last component, upper case
  bool valid_name = false;
  std::shared_ptr<Node> node;  // what the path names, when it exists
  std::optional<std::string> device;
  std::string full;
};

// --- The machine -------------------------------------------------------------

SimulatedMachine::SimulatedMachine() {
  clock_ = FileDateTime{PackDate(1995, 6, 15), PackTime(10, 0, 0)};
  for (int n = 0; n < 256; ++n) {
    vectors_[n] = InitialVector(static_cast<std::uint8_t>(n));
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
  std::string_view rest = path;
  r.drive = current_drive_;
  if (rest.size() >= 2 && rest[1] == ':') {
    r.drive = UpperLetter(rest[0]);
    rest.remove_prefix(2);
  }
  const Drive* drive = FindDrive(r.drive);
  if (!drive) {
    r.error = dos_error::kPathNotFound;
    return r;
  }
  std::vector<std::shared_ptr<Node>> stack = {drive->root};
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (absolute) {
    rest.remove_prefix(1);
  } else {
    for (const std::string& dir : drive->current) {
      auto next = stack.back()->Find(dir);
      if (!next || !next->directory) {
        r.error = dos_error::kPathNotFound;
        return r;
      }
      stack.push_back(next);
    }
  }
  std::vector<std::string> parts = SplitComponents(rest);
  if (absolute && parts.size() == 1 && parts[0].empty()) {
    r.node = drive->root;
    r.valid_name = true;
    r.full = FullName(*drive->root);
    return r;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (stack.size() == 1) {
        r.error = dos_error::kPathNotFound;
        return r;
      }
      stack.pop_back();
      continue;
    }
    std::string upper = AsciiUpper(part);
    auto next = IsValidShortName(upper) ? stack.back()->Find(upper) : nullptr;
    if (!next || !next->directory) {
      r.error = dos_error::kPathNotFound;
      return r;
    }
    stack.push_back(next);
  }
  const std::string& last = parts.back();
  if (last == "." || last == "..") {
    if (last == "..") {
      if (stack.size() == 1) {
        r.error = dos_error::kPathNotFound;
        return r;
      }
      stack.pop_back();
    }
    r.node = stack.back();
    r.directory = stack.size() > 1 ? stack[stack.size() - 2] : nullptr;
    r.name = r.node->name;
    r.valid_name = true;
    r.full = FullName(*r.node);
    return r;
  }
  if (last.empty()) {
    r.error = dos_error::kPathNotFound;
    return r;
  }
  r.directory = stack.back();
  r.name = AsciiUpper(last);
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

void SimulatedMachine::SetCurrentDirectory(char drive,
                                           const std::string& directory) {
  Drive* d = FindDrive(drive);
  if (!d) throw std::invalid_argument("no such drive");
  std::vector<std::string> parts;
  std::shared_ptr<Node> at = d->root;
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
  d->current = std::move(parts);
}

void SimulatedMachine::SetCurrentDrive(char drive) {
  if (!FindDrive(drive)) throw std::invalid_argument("no such drive");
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

void SimulatedMachine::SetClock(FileDateTime now) { clock_ = now; }
void SimulatedMachine::SetVideoMode(std::uint8_t mode) { video_mode_ = mode; }
void SimulatedMachine::SetBreakCheckingState(bool on) { break_checking_ = on; }

std::optional<std::string> SimulatedMachine::FileBytes(
    const std::string& path) const {
  Resolved r = Resolve(path);
  if (r.error || !r.node || r.node->directory) return std::nullopt;
  return r.node->data;
}

std::optional<std::string> SimulatedMachine::CommittedBytes(
    const std::string& path) const {
  Resolved r = Resolve(path);
  if (r.error || !r.node || r.node->directory) return std::nullopt;
  return r.node->committed;
}

bool SimulatedMachine::Durable(const std::string& path) const {
  Resolved r = Resolve(path);
  if (r.error || !r.node || r.node->directory) return false;
  return r.node->data == r.node->committed;
}

std::optional<std::uint8_t> SimulatedMachine::Attributes(
    const std::string& path) const {
  Resolved r = Resolve(path);
  if (r.error || !r.node) return std::nullopt;
  return r.node->attributes;
}

std::optional<FileDateTime> SimulatedMachine::Stamp(
    const std::string& path) const {
  Resolved r = Resolve(path);
  if (r.error || !r.node) return std::nullopt;
  return r.node->stamp;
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
  Resolved r = Resolve(path);
  return !r.error && r.node != nullptr;
}

void SimulatedMachine::TypeAhead(std::string keys) { type_ahead_ += keys; }
void SimulatedMachine::QueueKeyForWait(char key) { keys_for_wait_ += key; }
std::string SimulatedMachine::Screen() const { return screen_; }
int SimulatedMachine::KeyWaits() const { return key_waits_; }
int SimulatedMachine::EmptyKeyWaits() const { return empty_key_waits_; }

bool SimulatedMachine::BreakCheckingState() const { return break_checking_; }
InterruptVector SimulatedMachine::Vector(std::uint8_t number) const {
  return vectors_[number];
}
CursorPosition SimulatedMachine::Cursor() const { return cursor_; }
CursorShape SimulatedMachine::Shape() const { return shape_; }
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

void SimulatedMachine::PressBreak() { break_pending_ = true; }
void SimulatedMachine::PressBreakAfter(long calls) { break_after_ = calls; }

const std::vector<std::string>& SimulatedMachine::CallLog() const {
  return call_log_;
}

void SimulatedMachine::AddFault(FaultRule rule) {
  rules_.push_back(ActiveRule{std::move(rule), 0});
}
void SimulatedMachine::ClearFaults() { rules_.clear(); }
int SimulatedMachine::FaultsFired() const { return faults_fired_; }

std::uint64_t SimulatedMachine::DriveUsage(char letter) const {
  const Drive* d = FindDrive(letter);
  if (!d) return 0;
  std::uint64_t total = 0;
  std::vector<const Node*> pending = {d->root.get()};
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    for (const auto& e : n->entries) {
      if (e->directory) {
        pending.push_back(e.get());
      } else {
        total += e->data.size();
      }
    }
  }
  for (const auto& weak : unnamed_) {
    auto node = weak.lock();
    if (node && node->drive == letter) total += node->data.size();
  }
  return total;
}

void SimulatedMachine::SetDiskFullAfter(char drive, std::uint64_t bytes) {
  Drive* d = FindDrive(drive);
  if (!d) throw std::invalid_argument("no such drive");
  d->capacity = DriveUsage(drive) + bytes;
}

void SimulatedMachine::SetWriteProtected(char drive, bool on) {
  Drive* d = FindDrive(drive);
  if (!d) throw std::invalid_argument("no such drive");
  d->write_protected = on;
}

void SimulatedMachine::SetNotReady(char drive, bool on) {
  Drive* d = FindDrive(drive);
  if (!d) throw std::invalid_argument("no such drive");
  d->not_ready = on;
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
  std::vector<Node*> pending;
  for (auto& [letter, drive] : drives_) pending.push_back(drive.root.get());
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    for (const auto& e : n->entries) {
      if (e->directory) {
        pending.push_back(e.get());
      } else {
        e->data = e->committed;
      }
    }
  }
  for (SimulatedProcess* p : processes_) p->handles_.fill(nullptr);
}

void SimulatedMachine::SetCallHook(CallHook hook) {
  call_hook_ = std::move(hook);
}

std::optional<FaultRule> SimulatedMachine::Enter(const char* service,
                                                 bool can_fail) {
  if (call_hook_ && !in_hook_) {
    in_hook_ = true;
    call_hook_(service);
    in_hook_ = false;
  }
  call_log_.emplace_back(service);
  if (break_after_ > 0 && --break_after_ == 0) break_pending_ = true;
  if (!can_fail) return std::nullopt;
  std::optional<FaultRule> fired;
  for (ActiveRule& active : rules_) {
    const FaultRule& rule = active.rule;
    if (!rule.service.empty() && rule.service != service) continue;
    ++active.seen;
    bool hit =
        active.seen == rule.nth || (rule.persistent && active.seen >= rule.nth);
    if (hit && !fired) fired = rule;
  }
  if (fired) ++faults_fired_;
  return fired;
}

void SimulatedMachine::RecordFailure(const DosStatus& status,
                                     std::uint16_t extended) {
  if (status.ok()) return;
  if (extended == 0) {
    extended = status.critical()
                   ? static_cast<std::uint16_t>(0x13 + status.critical()->code)
                   : status.error();
  }
  extended_error_ = extended;
}

void SimulatedMachine::ConsoleWrite(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    screen_ += static_cast<char>(b);
    int row = cursor_.row;
    int column = cursor_.column;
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
    cursor_ = CursorPosition{static_cast<std::uint8_t>(row),
                             static_cast<std::uint8_t>(column)};
  }
}

// --- A process
// -----------------------------------------------------------------

SimulatedProcess::SimulatedProcess(SimulatedMachine& machine,
                                   ProcessOptions options,
                                   std::uint16_t paragraphs)
    : machine_(machine), options_(std::move(options)), memory_(paragraphs) {
  auto device = [](const char* name) {
    auto file = std::make_shared<SharedFile>();
    file->device = name;
    file->access = OpenAccess::kReadWrite;
    file->full_name = name;
    return file;
  };
  auto console = device("CON");
  handles_[0] = console;
  handles_[1] = console;
  handles_[2] = console;
  handles_[3] = device("AUX");
  handles_[4] = device("PRN");
  // Redirection is set up the way the interpreter does it: open, then move
  // the new handle onto the standard one.
  auto redirect = [this](DosResult<DosHandle> opened, DosHandle target,
                         const std::string& path) {
    if (!opened.ok()) {
      throw std::invalid_argument("cannot redirect to " + path);
    }
    handles_[target] = handles_[opened.value];
    handles_[opened.value] = nullptr;
  };
  if (options_.standard_input_file) {
    redirect(DoOpen(*options_.standard_input_file, OpenAccess::kRead),
             kStandardInput, *options_.standard_input_file);
  }
  if (options_.standard_output_file) {
    redirect(DoCreate(*options_.standard_output_file, 0), kStandardOutput,
             *options_.standard_output_file);
  }
  // Only a process that came to life is one that a power cut reaches.
  machine_.processes_.push_back(this);
}

SimulatedProcess::~SimulatedProcess() { std::erase(machine_.processes_, this); }

std::vector<DosHandle> SimulatedProcess::OpenHandles() const {
  std::vector<DosHandle> open;
  for (std::size_t h = 0; h < kHandleCount; ++h) {
    if (handles_[h]) open.push_back(static_cast<DosHandle>(h));
  }
  return open;
}

std::optional<std::string> SimulatedProcess::HandleName(
    DosHandle handle) const {
  const auto* slot = Slot(handle);
  if (!slot) return std::nullopt;
  return (*slot)->full_name;
}

std::shared_ptr<SimulatedProcess::SharedFile>* SimulatedProcess::Slot(
    DosHandle handle) {
  if (handle >= kHandleCount || !handles_[handle]) return nullptr;
  return &handles_[handle];
}

const std::shared_ptr<SimulatedProcess::SharedFile>* SimulatedProcess::Slot(
    DosHandle handle) const {
  if (handle >= kHandleCount || !handles_[handle]) return nullptr;
  return &handles_[handle];
}

DosResult<DosHandle> SimulatedProcess::Install(
    std::shared_ptr<SharedFile> file) {
  for (std::size_t h = 0; h < kHandleCount; ++h) {
    if (!handles_[h]) {
      handles_[h] = std::move(file);
      return {DosStatus::Ok(), static_cast<DosHandle>(h)};
    }
  }
  return {Error(dos_error::kTooManyOpenFiles)};
}

DosStatus SimulatedProcess::Fail(const DosStatus& status) {
  machine_.RecordFailure(status, pending_extended_);
  pending_extended_ = 0;
  return status;
}

DosStatus SimulatedProcess::Fail(const FaultRule& rule) {
  machine_.RecordFailure(rule.status, rule.extended_error);
  return rule.status;
}

DosStatus SimulatedProcess::SharingViolation() {
  // The code itself is only "access denied"; what was refused shows in the
  // extended error, which DOS 2 does not have.
  if (machine_.version_.major >= 3) {
    pending_extended_ = dos_error::kSharingViolation;
  }
  return Error(dos_error::kAccessDenied);
}

DosStatus SimulatedProcess::Report(DosStatus status) {
  if (!status.ok()) Fail(status);
  return status;
}

// --- The program and the machine ---------------------------------------------

DosVersion SimulatedProcess::Version() {
  machine_.Enter("Version", false);
  return machine_.version_;
}

std::string SimulatedProcess::CommandTailBytes() {
  machine_.Enter("CommandTailBytes", false);
  // The program segment prefix holds 127 bytes from offset 81h, the CR
  // among them.
  return options_.command_tail.substr(0, 126) + "\r";
}

std::vector<std::string> SimulatedProcess::EnvironmentStrings() {
  machine_.Enter("EnvironmentStrings", false);
  return options_.environment;
}

bool SimulatedProcess::BreakChecking() {
  machine_.Enter("BreakChecking", false);
  return machine_.break_checking_;
}

void SimulatedProcess::SetBreakChecking(bool on) {
  machine_.Enter("SetBreakChecking", false);
  machine_.break_checking_ = on;
}

InterruptVector SimulatedProcess::GetInterruptVector(std::uint8_t number) {
  machine_.Enter("GetInterruptVector", false);
  return machine_.vectors_[number];
}

void SimulatedProcess::SetInterruptVector(std::uint8_t number,
                                          InterruptVector vector) {
  machine_.Enter("SetInterruptVector", false);
  machine_.vectors_[number] = vector;
}

DosResult<std::uint16_t> SimulatedProcess::ResizeProgramMemory(
    std::uint16_t paragraphs) {
  std::uint32_t available =
      std::uint32_t{memory_} + std::uint32_t{machine_.free_memory_};
  auto largest =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(available, 0xFFFF));
  if (auto fault = machine_.Enter("ResizeProgramMemory", true)) {
    return {Fail(*fault), largest};
  }
  if (paragraphs > available) {
    return {Fail(Error(dos_error::kNotEnoughMemory)), largest};
  }
  machine_.free_memory_ = static_cast<std::uint16_t>(
      std::min<std::uint32_t>(available - paragraphs, 0xFFFF));
  memory_ = paragraphs;
  return {DosStatus::Ok(), paragraphs};
}

std::uint16_t SimulatedProcess::ProgramMemory() {
  machine_.Enter("ProgramMemory", false);
  return memory_;
}

DosStatus SimulatedProcess::DirectConsoleOutput(std::uint8_t byte) {
  if (auto fault = machine_.Enter("DirectConsoleOutput", true)) {
    return Fail(*fault);
  }
  std::uint8_t bytes[1] = {byte};
  return Report(DoWrite(kStandardOutput, bytes, std::nullopt)).status;
}

void SimulatedProcess::WaitForKey() {
  machine_.Enter("WaitForKey", false);
  machine_.type_ahead_.clear();
  ++machine_.key_waits_;
  if (machine_.keys_for_wait_.empty()) {
    ++machine_.empty_key_waits_;
  } else {
    machine_.keys_for_wait_.erase(0, 1);
  }
}

DosStatus SimulatedProcess::ResetDisks() {
  if (auto fault = machine_.Enter("ResetDisks", true)) return Fail(*fault);
  ++machine_.disk_resets_;
  return DosStatus::Ok();
}

std::uint16_t SimulatedProcess::ExtendedError() {
  machine_.Enter("ExtendedError", false);
  // Function 59h came with DOS 3; a DOS 2 program that calls it gets
  // nothing meaningful.
  if (machine_.version_.major < 3) return 0;
  return machine_.extended_error_;
}

std::uint8_t SimulatedProcess::VideoMode() {
  machine_.Enter("VideoMode", false);
  return machine_.video_mode_;
}

CursorPosition SimulatedProcess::GetCursorPosition() {
  machine_.Enter("GetCursorPosition", false);
  return machine_.cursor_;
}

CursorShape SimulatedProcess::GetCursorShape() {
  machine_.Enter("GetCursorShape", false);
  return machine_.shape_;
}

void SimulatedProcess::SetCursorPosition(CursorPosition position) {
  machine_.Enter("SetCursorPosition", false);
  machine_.cursor_ = position;
  machine_.positions_set_.push_back(position);
}

void SimulatedProcess::SetCursorShape(CursorShape shape) {
  machine_.Enter("SetCursorShape", false);
  machine_.shape_ = shape;
  machine_.shapes_set_.push_back(shape);
}

// --- Devices
// -------------------------------------------------------------------

DosResult<std::uint16_t> SimulatedProcess::DeviceInformation(DosHandle handle) {
  if (auto fault = machine_.Enter("DeviceInformation", true)) {
    return {Fail(*fault)};
  }
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) {
    std::uint16_t word = DeviceWord(f.device);
    if (f.raw) word |= device_info::kRawMode;
    return {DosStatus::Ok(), word};
  }
  std::uint16_t word = (f.drive - 'A') & device_info::kDriveMask;
  if (!f.written) word |= device_info::kNotWritten;
  return {DosStatus::Ok(), word};
}

DosStatus SimulatedProcess::SetDeviceInformation(DosHandle handle,
                                                 std::uint16_t info) {
  if (auto fault = machine_.Enter("SetDeviceInformation", true)) {
    return Fail(*fault);
  }
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  SharedFile& f = **slot;
  if (f.node) return Fail(Error(dos_error::kInvalidFunction));
  f.raw = (info & device_info::kRawMode) != 0;
  return DosStatus::Ok();
}

DosResult<bool> SimulatedProcess::InputReady(DosHandle handle) {
  if (auto fault = machine_.Enter("InputReady", true)) return {Fail(*fault)};
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) {
    return {DosStatus::Ok(),
            f.device == "CON" && !machine_.type_ahead_.empty()};
  }
  return {DosStatus::Ok(), f.position < f.node->data.size()};
}

// --- Drives and directories
// ------------------------------------------------------

std::uint8_t SimulatedProcess::CurrentDrive() {
  machine_.Enter("CurrentDrive", false);
  return static_cast<std::uint8_t>(machine_.current_drive_ - 'A');
}

DosResult<std::string> SimulatedProcess::CurrentDirectory(std::uint8_t drive) {
  if (auto fault = machine_.Enter("CurrentDirectory", true)) {
    return {Fail(*fault)};
  }
  const SimulatedMachine::Drive* d =
      drive < 26 ? machine_.FindDrive(static_cast<char>('A' + drive)) : nullptr;
  if (!d) return {Fail(Error(dos_error::kInvalidDrive))};
  std::string dir;
  for (const std::string& part : d->current) {
    if (!dir.empty()) dir += '\\';
    dir += part;
  }
  return {DosStatus::Ok(), dir};
}

// --- Files
// ---------------------------------------------------------------------------

DosResult<DosHandle> SimulatedProcess::OpenFile(const std::string& path,
                                                OpenAccess access) {
  if (auto fault = machine_.Enter("OpenFile", true)) return {Fail(*fault)};
  return Report(DoOpen(path, access));
}

DosResult<DosHandle> SimulatedProcess::DoOpen(const std::string& path,
                                              OpenAccess access) {
  if (OpenHandles().size() == kHandleCount) {
    return {Error(dos_error::kTooManyOpenFiles)};
  }
  if (static_cast<int>(access) > 2) return {Error(dos_error::kInvalidAccess)};
  auto r = machine_.Resolve(path);
  if (r.error) return {Error(r.error)};
  auto file = std::make_shared<SharedFile>();
  file->drive = r.drive;
  file->access = access;
  if (r.device) {
    file->device = *r.device;
    file->full_name = *r.device;
    return Install(std::move(file));
  }
  if (machine_.FindDrive(r.drive)->not_ready) {
    return {DiskCritical(critical_error::kNotReady)};
  }
  if (!r.node) return {Error(dos_error::kFileNotFound)};
  if (r.node->directory) return {Error(dos_error::kAccessDenied)};
  if (machine_.sharing_violations_.count(r.full)) {
    return {SharingViolation()};
  }
  if (access != OpenAccess::kRead &&
      (r.node->attributes & attribute::kReadOnly)) {
    return {Error(dos_error::kAccessDenied)};
  }
  file->node = r.node;
  file->full_name = r.full;
  return Install(std::move(file));
}

DosResult<DosHandle> SimulatedProcess::CreateFile(const std::string& path,
                                                  std::uint8_t attributes) {
  if (auto fault = machine_.Enter("CreateFile", true)) return {Fail(*fault)};
  return Report(DoCreate(path, attributes));
}

DosResult<DosHandle> SimulatedProcess::CreateNewFile(const std::string& path,
                                                     std::uint8_t attributes) {
  if (auto fault = machine_.Enter("CreateNewFile", true)) return {Fail(*fault)};
  if (machine_.version_.major < 3) {
    return {Fail(Error(dos_error::kInvalidFunction))};
  }
  return Report(DoCreate(path, attributes, true));
}

DosResult<DosHandle> SimulatedProcess::DoCreate(const std::string& path,
                                                std::uint8_t attributes,
                                                bool only_new) {
  if (OpenHandles().size() == kHandleCount) {
    return {Error(dos_error::kTooManyOpenFiles)};
  }
  auto r = machine_.Resolve(path);
  if (r.error) return {Error(r.error)};
  // A device's name is never free.
  if (only_new && (r.device || r.node)) return {Error(dos_error::kFileExists)};
  auto file = std::make_shared<SharedFile>();
  file->drive = r.drive;
  file->access = OpenAccess::kReadWrite;
  if (r.device) {
    file->device = *r.device;
    file->full_name = *r.device;
    return Install(std::move(file));
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return {DiskCritical(critical_error::kNotReady)};
  if (!r.valid_name) return {Error(dos_error::kPathNotFound)};
  if (attributes & (attribute::kDirectory | attribute::kVolumeLabel)) {
    return {Error(dos_error::kAccessDenied)};
  }
  if (r.node) {
    if (r.node->directory || (r.node->attributes & attribute::kReadOnly)) {
      return {Error(dos_error::kAccessDenied)};
    }
    if (machine_.sharing_violations_.count(r.full)) {
      return {SharingViolation()};
    }
  }
  if (drive->write_protected) {
    return {DiskCritical(critical_error::kWriteProtected)};
  }
  std::shared_ptr<SimulatedMachine::Node> node = r.node;
  if (node) {
    // The entry stays where it is, with its attributes; only the data goes.
    node->data.clear();
  } else {
    node = machine_.NewNode(false, r.directory.get());
    node->name = r.name;
    node->attributes = attributes;
    machine_.AddEntry(*r.directory, node);
  }
  node->stamp = machine_.clock_;
  file->node = node;
  file->full_name = r.full;
  return Install(std::move(file));
}

DosStatus SimulatedProcess::CloseFile(DosHandle handle) {
  if (auto fault = machine_.Enter("CloseFile", true)) return Fail(*fault);
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  slot->reset();
  return DosStatus::Ok();
}

DosResult<std::size_t> SimulatedProcess::ReadFile(
    DosHandle handle, std::span<std::uint8_t> buffer) {
  if (auto fault = machine_.Enter("ReadFile", true)) return {Fail(*fault)};
  return Report(DoRead(handle, buffer));
}

DosResult<std::size_t> SimulatedProcess::DoRead(
    DosHandle handle, std::span<std::uint8_t> buffer) {
  auto* slot = Slot(handle);
  if (!slot) return {Error(dos_error::kInvalidHandle)};
  SharedFile& f = **slot;
  if (f.access == OpenAccess::kWrite) return {Error(dos_error::kAccessDenied)};
  if (!f.node) {
    if (f.device == "CON") {
      std::string& keys = machine_.type_ahead_;
      std::size_t n = std::min(buffer.size(), keys.size());
      std::memcpy(buffer.data(), keys.data(), n);
      keys.erase(0, n);
      return {DosStatus::Ok(), n};
    }
    if (IsSink(f.device)) return {DosStatus::Ok(), 0};
    return {DeviceCritical(critical_error::kNotReady)};
  }
  if (machine_.FindDrive(f.drive)->not_ready) {
    return {DiskCritical(critical_error::kNotReady)};
  }
  const std::string& data = f.node->data;
  if (f.position >= data.size()) return {DosStatus::Ok(), 0};
  std::size_t n =
      std::min<std::uint64_t>(buffer.size(), data.size() - f.position);
  std::memcpy(buffer.data(), data.data() + f.position, n);
  f.position += n;
  return {DosStatus::Ok(), n};
}

DosResult<std::size_t> SimulatedProcess::WriteFile(
    DosHandle handle, std::span<const std::uint8_t> data) {
  std::optional<std::size_t> limit;
  if (auto fault = machine_.Enter("WriteFile", true)) {
    if (!fault->short_write) return {Fail(*fault)};
    limit = fault->short_write;
  }
  return Report(DoWrite(handle, data, limit));
}

DosResult<std::size_t> SimulatedProcess::DoWrite(
    DosHandle handle, std::span<const std::uint8_t> data,
    std::optional<std::size_t> limit) {
  auto* slot = Slot(handle);
  if (!slot) return {Error(dos_error::kInvalidHandle)};
  SharedFile& f = **slot;
  if (f.access == OpenAccess::kRead) return {Error(dos_error::kAccessDenied)};
  std::size_t n = data.size();
  if (limit) n = std::min(n, *limit);
  if (!f.node) {
    if (f.device == "CON") {
      machine_.ConsoleWrite(data.first(n));
      return {DosStatus::Ok(), n};
    }
    if (IsSink(f.device)) return {DosStatus::Ok(), n};
    return {DeviceCritical(critical_error::kNotReady)};
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(f.drive);
  if (drive->not_ready) return {DiskCritical(critical_error::kNotReady)};
  if (drive->write_protected) {
    return {DiskCritical(critical_error::kWriteProtected)};
  }
  std::string& bytes = f.node->data;
  std::uint64_t old_size = bytes.size();
  std::uint64_t room = kLargestFile;
  if (drive->capacity) {
    std::uint64_t usage = machine_.DriveUsage(f.drive);
    std::uint64_t free =
        *drive->capacity > usage ? *drive->capacity - usage : 0;
    room = std::min(room, old_size + free);
  }
  room = std::max(room, old_size);
  if (f.position + n > room) n = f.position < room ? room - f.position : 0;
  if (data.empty()) {
    // An empty write sets the end of the file at the position.
    if (f.position <= room) bytes.resize(f.position, '\0');
  } else if (n > 0) {
    if (f.position + n > bytes.size()) bytes.resize(f.position + n, '\0');
    std::memcpy(bytes.data() + f.position, data.data(), n);
    f.position += n;
  }
  if (data.empty() || n > 0) {
    f.written = true;
    f.node->stamp = machine_.clock_;
  }
  return {DosStatus::Ok(), n};
}

DosResult<std::uint64_t> SimulatedProcess::SeekFile(DosHandle handle,
                                                    SeekOrigin origin,
                                                    std::int64_t offset) {
  if (auto fault = machine_.Enter("SeekFile", true)) return {Fail(*fault)};
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  SharedFile& f = **slot;
  if (!f.node) return {DosStatus::Ok(), 0};
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::kStart:
      base = 0;
      break;
    case SeekOrigin::kCurrent:
      base = static_cast<std::int64_t>(f.position);
      break;
    case SeekOrigin::kEnd:
      base = static_cast<std::int64_t>(f.node->data.size());
      break;
    default:
      return {Fail(Error(dos_error::kInvalidFunction))};
  }
  // DOS keeps the position in 32 bits, so a seek before the start wraps.
  f.position = static_cast<std::uint32_t>(base + offset);
  return {DosStatus::Ok(), f.position};
}

DosStatus SimulatedProcess::CommitFile(DosHandle handle) {
  if (auto fault = machine_.Enter("CommitFile", true)) return Fail(*fault);
  const DosVersion v = machine_.version_;
  if (v.major < 3 || (v.major == 3 && v.minor < 30)) {
    return Fail(Error(dos_error::kInvalidFunction));
  }
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  SharedFile& f = **slot;
  if (!f.node) return DosStatus::Ok();
  const SimulatedMachine::Drive* drive = machine_.FindDrive(f.drive);
  if (drive->not_ready) return Fail(DiskCritical(critical_error::kNotReady));
  if (f.node->data != f.node->committed && drive->write_protected) {
    return Fail(DiskCritical(critical_error::kWriteProtected));
  }
  f.node->committed = f.node->data;
  return DosStatus::Ok();
}

DosResult<FileDateTime> SimulatedProcess::GetFileDateTime(DosHandle handle) {
  if (auto fault = machine_.Enter("GetFileDateTime", true)) {
    return {Fail(*fault)};
  }
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) return {DosStatus::Ok(), machine_.clock_};
  return {DosStatus::Ok(), f.node->stamp};
}

DosStatus SimulatedProcess::SetFileDateTime(DosHandle handle,
                                            FileDateTime stamp) {
  if (auto fault = machine_.Enter("SetFileDateTime", true)) {
    return Fail(*fault);
  }
  auto* slot = Slot(handle);
  if (!slot) return Fail(Error(dos_error::kInvalidHandle));
  SharedFile& f = **slot;
  if (!f.node) return DosStatus::Ok();
  const SimulatedMachine::Drive* drive = machine_.FindDrive(f.drive);
  if (drive->not_ready) return Fail(DiskCritical(critical_error::kNotReady));
  if (drive->write_protected) {
    return Fail(DiskCritical(critical_error::kWriteProtected));
  }
  f.node->stamp = stamp;
  return DosStatus::Ok();
}

DosResult<FileIdentity> SimulatedProcess::GetFileIdentity(DosHandle handle) {
  if (auto fault = machine_.Enter("GetFileIdentity", true)) {
    return {Fail(*fault)};
  }
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  const SharedFile& f = **slot;
  if (!f.node) {
    // Devices live on no volume; each one is a node of its own.
    std::uint64_t node = 0;
    for (char c : f.device) node = node * 131 + static_cast<unsigned char>(c);
    return {DosStatus::Ok(), FileIdentity{0, node}};
  }
  return {
      DosStatus::Ok(),
      FileIdentity{static_cast<std::uint64_t>(f.drive - 'A' + 1), f.node->id}};
}

DosResult<DosHandle> SimulatedProcess::DuplicateHandle(DosHandle handle) {
  if (auto fault = machine_.Enter("DuplicateHandle", true)) {
    return {Fail(*fault)};
  }
  auto* slot = Slot(handle);
  if (!slot) return {Fail(Error(dos_error::kInvalidHandle))};
  return Report(Install(*slot));
}

DosStatus SimulatedProcess::ForceDuplicateHandle(DosHandle handle,
                                                 DosHandle target) {
  if (auto fault = machine_.Enter("ForceDuplicateHandle", true)) {
    return Fail(*fault);
  }
  auto* slot = Slot(handle);
  if (!slot || target >= kHandleCount) {
    return Fail(Error(dos_error::kInvalidHandle));
  }
  handles_[target] = *slot;
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::DeleteFile(const std::string& path) {
  if (auto fault = machine_.Enter("DeleteFile", true)) return Fail(*fault);
  return Report(DoDelete(path));
}

DosStatus SimulatedProcess::DoDelete(const std::string& path) {
  auto r = machine_.Resolve(path);
  if (r.error) return Error(r.error);
  if (r.device) return Error(dos_error::kAccessDenied);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return DiskCritical(critical_error::kNotReady);
  if (!r.node) return Error(dos_error::kFileNotFound);
  if (r.node->directory || (r.node->attributes & attribute::kReadOnly)) {
    return Error(dos_error::kAccessDenied);
  }
  if (drive->write_protected) {
    return DiskCritical(critical_error::kWriteProtected);
  }
  machine_.RemoveEntry(*r.directory, *r.node);
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::RenameFile(const std::string& from,
                                       const std::string& to) {
  if (auto fault = machine_.Enter("RenameFile", true)) return Fail(*fault);
  return Report(DoRename(from, to));
}

DosStatus SimulatedProcess::DoRename(const std::string& from,
                                     const std::string& to) {
  auto source = machine_.Resolve(from);
  if (source.error) return Error(source.error);
  auto target = machine_.Resolve(to);
  if (target.error) return Error(target.error);
  if (source.drive != target.drive) return Error(dos_error::kNotSameDevice);
  if (source.device || target.device) return Error(dos_error::kAccessDenied);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(source.drive);
  if (drive->not_ready) return DiskCritical(critical_error::kNotReady);
  if (!source.node) return Error(dos_error::kFileNotFound);
  if (!target.valid_name) return Error(dos_error::kPathNotFound);
  if (target.node || !source.directory) return Error(dos_error::kAccessDenied);
  // A directory can get a new name but cannot move.
  if (source.node->directory && source.directory != target.directory) {
    return Error(dos_error::kAccessDenied);
  }
  if (drive->write_protected) {
    return DiskCritical(critical_error::kWriteProtected);
  }
  auto node = source.node;
  if (source.directory != target.directory) {
    machine_.RemoveEntry(*source.directory, *node);
    machine_.AddEntry(*target.directory, node);
  }
  node->name = target.name;
  return DosStatus::Ok();
}

DosResult<DosHandle> SimulatedProcess::CreateUnnamedFile(
    const std::string& directory) {
  if (auto fault = machine_.Enter("CreateUnnamedFile", true)) {
    return {Fail(*fault)};
  }
  if (OpenHandles().size() == kHandleCount) {
    return {Fail(Error(dos_error::kTooManyOpenFiles))};
  }
  // Any valid name in the directory finds the directory.
  std::string probe = directory;
  if (!probe.empty() && probe.back() != '\\' && probe.back() != '/' &&
      probe.back() != ':') {
    probe += '\\';
  }
  auto r = machine_.Resolve(probe + "A");
  if (r.error) return {Fail(Error(r.error))};
  if (!r.directory) return {Fail(Error(dos_error::kPathNotFound))};
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return {Fail(DiskCritical(critical_error::kNotReady))};
  if (drive->write_protected) {
    return {Fail(DiskCritical(critical_error::kWriteProtected))};
  }
  auto node = machine_.NewNode(false, r.directory.get());
  std::erase_if(machine_.unnamed_, [](const auto& w) { return w.expired(); });
  machine_.unnamed_.push_back(node);
  auto file = std::make_shared<SharedFile>();
  file->drive = r.drive;
  file->access = OpenAccess::kReadWrite;
  file->node = std::move(node);
  file->unnamed = true;
  return Report(Install(std::move(file)));
}

DosStatus SimulatedProcess::PlaceFile(DosHandle handle, const std::string& path,
                                      std::optional<FileIdentity> replacing) {
  if (auto fault = machine_.Enter("PlaceFile", true)) return Fail(*fault);
  auto* slot = Slot(handle);
  if (!slot || !(*slot)->node || !(*slot)->unnamed) {
    return Fail(Error(dos_error::kInvalidHandle));
  }
  SharedFile& f = **slot;
  auto r = machine_.Resolve(path);
  if (r.error) return Fail(Error(r.error));
  if (r.device) return Fail(Error(dos_error::kAccessDenied));
  if (!r.valid_name) return Fail(Error(dos_error::kPathNotFound));
  if (r.directory.get() != f.node->parent) {
    return Fail(Error(dos_error::kNotSameDevice));
  }
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return Fail(DiskCritical(critical_error::kNotReady));
  if (drive->write_protected) {
    return Fail(DiskCritical(critical_error::kWriteProtected));
  }
  if (r.node) {
    FileIdentity there{static_cast<std::uint64_t>(r.drive - 'A' + 1),
                       r.node->id};
    if (!replacing || r.node->directory || there != *replacing) {
      return Fail(Error(dos_error::kFileExists));
    }
    if (r.node->attributes & attribute::kReadOnly) {
      return Fail(Error(dos_error::kAccessDenied));
    }
    machine_.RemoveEntry(*r.directory, *r.node);
  }
  f.node->name = r.name;
  machine_.AddEntry(*r.directory, f.node);
  f.unnamed = false;
  f.full_name = r.full;
  std::erase_if(machine_.unnamed_, [&f](const auto& w) {
    return w.expired() || w.lock() == f.node;
  });
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::CopyFileContents(DosHandle from, DosHandle to) {
  if (auto fault = machine_.Enter("CopyFileContents", true)) {
    return Fail(*fault);
  }
  auto* source = Slot(from);
  auto* target = Slot(to);
  if (!source || !target) return Fail(Error(dos_error::kInvalidHandle));
  (*source)->position = 0;
  (*target)->position = 0;
  std::vector<std::uint8_t> buffer(63 * 1024);
  for (;;) {
    DosResult<std::size_t> read = DoRead(from, buffer);
    if (!read.ok()) {
      return Fail(read.status.critical() ? read.status
                                         : Error(dos_error::kReadFault));
    }
    if (read.value == 0) break;
    std::span<const std::uint8_t> data(buffer.data(), read.value);
    DosResult<std::size_t> written = DoWrite(to, data, std::nullopt);
    if (!written.ok()) {
      return Fail(written.status.critical() ? written.status
                                            : Error(dos_error::kWriteFault));
    }
    if (written.value < data.size()) return Fail(Error(dos_error::kDiskFull));
  }
  DoWrite(to, {}, std::nullopt);
  if ((*source)->node && (*target)->node) {
    (*target)->node->stamp = (*source)->node->stamp;
  }
  return DosStatus::Ok();
}

DosResult<std::string> SimulatedProcess::LongFileName(const std::string& path) {
  if (auto fault = machine_.Enter("LongFileName", true)) return {Fail(*fault)};
  auto r = machine_.Resolve(path);
  if (r.error) return {Fail(Error(r.error))};
  if (r.device) return {DosStatus::Ok(), *r.device};
  if (machine_.FindDrive(r.drive)->not_ready) {
    return {Fail(DiskCritical(critical_error::kNotReady))};
  }
  if (!r.node) return {Fail(Error(dos_error::kFileNotFound))};
  return {DosStatus::Ok(), r.node->name};
}

DosResult<std::uint8_t> SimulatedProcess::GetFileAttributes(
    const std::string& path) {
  if (auto fault = machine_.Enter("GetFileAttributes", true)) {
    return {Fail(*fault)};
  }
  return Report(DoGetAttributes(path));
}

DosResult<std::uint8_t> SimulatedProcess::DoGetAttributes(
    const std::string& path) {
  auto r = machine_.Resolve(path);
  if (r.error) return {Error(r.error)};
  if (r.device) return {Error(dos_error::kFileNotFound)};
  if (machine_.FindDrive(r.drive)->not_ready) {
    return {DiskCritical(critical_error::kNotReady)};
  }
  if (!r.node) return {Error(dos_error::kFileNotFound)};
  return {DosStatus::Ok(), r.node->attributes};
}

DosStatus SimulatedProcess::SetFileAttributes(const std::string& path,
                                              std::uint8_t attributes) {
  if (auto fault = machine_.Enter("SetFileAttributes", true)) {
    return Fail(*fault);
  }
  return Report(DoSetAttributes(path, attributes));
}

DosStatus SimulatedProcess::DoSetAttributes(const std::string& path,
                                            std::uint8_t attributes) {
  auto r = machine_.Resolve(path);
  if (r.error) return Error(r.error);
  if (r.device) return Error(dos_error::kFileNotFound);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return DiskCritical(critical_error::kNotReady);
  if (!r.node) return Error(dos_error::kFileNotFound);
  if (!r.node->parent || (attributes & attribute::kVolumeLabel)) {
    return Error(dos_error::kAccessDenied);
  }
  if (!r.node->directory && (attributes & attribute::kDirectory)) {
    return Error(dos_error::kAccessDenied);
  }
  if (drive->write_protected) {
    return DiskCritical(critical_error::kWriteProtected);
  }
  std::uint8_t kept = r.node->directory ? attribute::kDirectory : 0;
  r.node->attributes =
      (attributes & ~(attribute::kDirectory | attribute::kVolumeLabel)) | kept;
  return DosStatus::Ok();
}

// --- Directory searches
// --------------------------------------------------------------

FindRecord* SimulatedProcess::TransferArea() {
  machine_.Enter("TransferArea", false);
  return area_;
}

void SimulatedProcess::SetTransferArea(FindRecord* area) {
  machine_.Enter("SetTransferArea", false);
  area_ = area;
}

DosStatus SimulatedProcess::FindFirst(const std::string& pattern,
                                      std::uint8_t attribute_mask) {
  if (auto fault = machine_.Enter("FindFirst", true)) return Fail(*fault);
  return Report(DoFindFirst(pattern, attribute_mask));
}

DosStatus SimulatedProcess::DoFindFirst(const std::string& pattern,
                                        std::uint8_t mask) {
  if (!area_) return Error(dos_error::kInvalidFunction);
  auto r = machine_.Resolve(pattern);
  if (r.error) return Error(r.error);
  if (machine_.FindDrive(r.drive)->not_ready) {
    return DiskCritical(critical_error::kNotReady);
  }
  auto& state = area_->reserved;
  state.fill(0);
  // A root, "." or ".." names a directory rather than a pattern in one;
  // nothing is found for it.
  std::string_view last = LastComponent(pattern);
  if (!r.directory || last == "." || last == "..") {
    return Error(dos_error::kNoMoreFiles);
  }
  state[kStateDrive] = static_cast<std::uint8_t>(r.drive - 'A' + 1);
  std::string eleven = ElevenCharacterForm(r.name);
  std::memcpy(state.data() + kStateTemplate, eleven.data(), 11);
  state[kStateMask] = mask;
  PutWord32(state, kStateDirectory,
            static_cast<std::uint32_t>(r.directory->id));
  PutWord32(state, kStateSlot, 0);
  return DoFindNext();
}

DosStatus SimulatedProcess::FindNext() {
  if (auto fault = machine_.Enter("FindNext", true)) return Fail(*fault);
  return Report(DoFindNext());
}

DosStatus SimulatedProcess::DoFindNext() {
  if (!area_) return Error(dos_error::kInvalidFunction);
  auto& state = area_->reserved;
  if (state[kStateDrive] == 0) return Error(dos_error::kNoMoreFiles);
  char drive_letter = static_cast<char>('A' + state[kStateDrive] - 1);
  const SimulatedMachine::Drive* drive = machine_.FindDrive(drive_letter);
  if (!drive) return Error(dos_error::kNoMoreFiles);
  if (drive->not_ready) return DiskCritical(critical_error::kNotReady);
  auto it = machine_.directories_.find(GetWord32(state, kStateDirectory));
  std::shared_ptr<SimulatedMachine::Node> dir =
      it == machine_.directories_.end() ? nullptr : it->second.lock();
  if (!dir) return Error(dos_error::kNoMoreFiles);
  std::uint8_t mask = state[kStateMask];
  // A mask of the volume label alone asks for the label, and no drive here
  // has one.
  if (mask == attribute::kVolumeLabel) return Error(dos_error::kNoMoreFiles);
  std::string pattern = PatternFromTemplate(std::string_view(
      reinterpret_cast<const char*>(state.data() + kStateTemplate), 11));
  std::uint32_t after = GetWord32(state, kStateSlot);

  struct Candidate {
    std::uint32_t slot;
    const SimulatedMachine::Node* node;
    const char* name;
    bool dots;
  };
  std::vector<Candidate> candidates;
  if (dir->parent) {
    candidates.push_back({kDotSlot, dir.get(), ".", true});
    candidates.push_back({kDotDotSlot, dir->parent, "..", true});
  }
  for (const auto& e : dir->entries) {
    candidates.push_back({e->slot, e.get(), e->name.c_str(), false});
  }
  for (const Candidate& c : candidates) {
    if (c.slot <= after) continue;
    std::uint8_t attrs = c.node->attributes;
    if (c.dots) attrs = attribute::kDirectory;
    if ((attrs & kExcludableAttributes & ~mask) != 0) continue;
    if (!MatchesDosPattern(pattern, c.name)) continue;
    PutWord32(state, kStateSlot, c.slot);
    area_->attribute = attrs;
    area_->time = c.node->stamp.time;
    area_->date = c.node->stamp.date;
    area_->size =
        c.node->directory ? 0 : static_cast<std::uint32_t>(c.node->data.size());
    area_->name.fill('\0');
    std::string_view name = c.name;
    std::memcpy(area_->name.data(), name.data(),
                std::min<std::size_t>(name.size(), 12));
    return DosStatus::Ok();
  }
  PutWord32(state, kStateSlot, 0xFFFFFFFFu);
  return Error(dos_error::kNoMoreFiles);
}

// --- Programs
// ------------------------------------------------------------------------

DosStatus SimulatedProcess::Execute(const std::string& program,
                                    const std::string& tail) {
  if (auto fault = machine_.Enter("Execute", true)) return Fail(*fault);
  return Report(DoExecute(program, tail));
}

DosStatus SimulatedProcess::DoExecute(const std::string& program,
                                      const std::string& tail) {
  auto r = machine_.Resolve(program);
  if (r.error) return Error(r.error);
  if (r.device) return Error(dos_error::kAccessDenied);
  if (machine_.FindDrive(r.drive)->not_ready) {
    return DiskCritical(critical_error::kNotReady);
  }
  if (!r.node) return Error(dos_error::kFileNotFound);
  if (r.node->directory) return Error(dos_error::kAccessDenied);
  auto installed = machine_.programs_.find(r.full);
  if (installed == machine_.programs_.end()) {
    return Error(dos_error::kBadFormat);
  }
  if (machine_.free_memory_ < installed->second.paragraphs) {
    return Error(dos_error::kNotEnoughMemory);
  }
  machine_.executions_.push_back({r.full, tail});
  SimulatedMachine::Program run = installed->second.program;

  ProcessOptions child_options;
  std::string text = tail.empty() ? std::string() : tail.substr(1);
  child_options.command_tail = text.substr(0, text.find('\r'));
  child_options.environment = options_.environment;
  // The child's block is all the free memory there is.
  SimulatedProcess child(machine_, std::move(child_options),
                         machine_.free_memory_);
  machine_.free_memory_ = 0;
  child.handles_ = handles_;
  struct GiveBack {
    SimulatedProcess& child;
    ~GiveBack() {
      child.machine_.free_memory_ =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(
              std::uint32_t{child.machine_.free_memory_} + child.memory_,
              0xFFFF));
      child.memory_ = 0;
    }
  } give_back{child};
  run(child);
  child_return_code_ = child.return_code_;
  return DosStatus::Ok();
}

std::uint8_t SimulatedProcess::ChildReturnCode() {
  machine_.Enter("ChildReturnCode", false);
  return child_return_code_;
}

void SimulatedProcess::SetEnvironmentStrings(
    std::vector<std::string> strings) {
  machine_.Enter("SetEnvironmentStrings", false);
  options_.environment = std::move(strings);
}

bool SimulatedProcess::TakeBreak() {
  machine_.Enter("TakeBreak", false);
  return std::exchange(machine_.break_pending_, false);
}

// --- Directories
// ---------------------------------------------------------------------

DosStatus SimulatedProcess::MakeDirectory(const std::string& path) {
  if (auto fault = machine_.Enter("MakeDirectory", true)) return Fail(*fault);
  auto r = machine_.Resolve(path);
  if (r.error) return Report(Error(r.error));
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return Report(DiskCritical(critical_error::kNotReady));
  if (!r.directory || r.device || r.node) {
    return Report(Error(dos_error::kAccessDenied));
  }
  if (!r.valid_name) return Report(Error(dos_error::kPathNotFound));
  if (drive->write_protected) {
    return Report(DiskCritical(critical_error::kWriteProtected));
  }
  auto directory = machine_.NewNode(true, r.directory.get());
  directory->name = r.name;
  machine_.AddEntry(*r.directory, directory);
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::RemoveDirectory(const std::string& path) {
  if (auto fault = machine_.Enter("RemoveDirectory", true)) return Fail(*fault);
  auto r = machine_.Resolve(path);
  if (r.error) return Report(Error(r.error));
  const SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return Report(DiskCritical(critical_error::kNotReady));
  if (!r.node || !r.node->directory) {
    return Report(Error(dos_error::kPathNotFound));
  }
  if (!r.directory) return Report(Error(dos_error::kAccessDenied));
  // The current directory of its drive, or one above it.
  std::string full = r.full + "\\";
  std::string current = std::string(1, r.drive) + ":";
  for (const std::string& part : drive->current) current += "\\" + part;
  current += "\\";
  if (current.compare(0, full.size(), full) == 0) {
    return Report(Error(dos_error::kCurrentDirectory));
  }
  if (!r.node->entries.empty()) return Report(Error(dos_error::kAccessDenied));
  if (drive->write_protected) {
    return Report(DiskCritical(critical_error::kWriteProtected));
  }
  machine_.directories_.erase(r.node->id);
  machine_.RemoveEntry(*r.directory, *r.node);
  return DosStatus::Ok();
}

DosStatus SimulatedProcess::ChangeDirectory(const std::string& path) {
  if (auto fault = machine_.Enter("ChangeDirectory", true)) return Fail(*fault);
  auto r = machine_.Resolve(path);
  if (r.error) return Report(Error(r.error));
  SimulatedMachine::Drive* drive = machine_.FindDrive(r.drive);
  if (drive->not_ready) return Report(DiskCritical(critical_error::kNotReady));
  if (!r.node || !r.node->directory) {
    return Report(Error(dos_error::kPathNotFound));
  }
  std::vector<std::string> parts;
  for (const SimulatedMachine::Node* n = r.node.get(); n && n->parent;
       n = n->parent) {
    parts.insert(parts.begin(), n->name);
  }
  drive->current = std::move(parts);
  return DosStatus::Ok();
}

DosServices::ProgramSearch SimulatedProcess::ProgramSearchOrder() {
  machine_.Enter("ProgramSearchOrder", false);
  return ProgramSearch::kCurrentDirectoryFirst;
}

// --- Platform properties
// -------------------------------------------------------------

std::size_t SimulatedProcess::MaxFullNameLength() {
  machine_.Enter("MaxFullNameLength", false);
  return 129;
}

std::size_t SimulatedProcess::MaxCommandLength() {
  machine_.Enter("MaxCommandLength", false);
  return 124;
}

std::size_t SimulatedProcess::MaxSearchPatternLength() {
  machine_.Enter("MaxSearchPatternLength", false);
  return 79;
}

std::string_view SimulatedProcess::PathSeparators() {
  machine_.Enter("PathSeparators", false);
  return "\\:";
}

std::size_t SimulatedProcess::MaxNameLength() {
  machine_.Enter("MaxNameLength", false);
  return 12;
}

}  // namespace platform::simulated
