// A DOS machine in memory, for tests: drives with directories and 8.3 files,
// the DOS devices, the console, memory, programs that can be executed, and
// the conditions (a full disk, a drive not ready, ...) behind every failure a
// DOS call can report.
//
// A SimulatedMachine owns everything that DOS keeps for the whole system:
// the drives and their files, the current drive and directories, the
// console, the interrupt vectors, the Ctrl-Break setting, the free memory,
// the last extended error. A SimulatedProcess is one running program; it
// implements platform::DosServices with its own handle table, transfer area,
// command tail and environment. The machine must outlive its processes.
//
// A test can put a decorator between every process and the program it runs
// (SetServicesDecorator): the program a test starts runs on the process's
// services(), every program that Execute starts on its own. Failing calls by
// plan is such a decorator, outside the machine.
//
// Model, where DOS leaves room:
// - Names are stored upper case. A path component that is not a valid 8.3
//   name gives DOS error 3 when it names a directory; as the last component
//   it gives 2 to calls that look a file up and 3 to calls that make one
//   (CreateFile, the target of RenameFile). A path that ends in "\" (other
//   than a root) gives 3. An unknown drive gives 3 in a path and 15 to
//   CurrentDirectory. ".." above the root gives 3.
// - A device name (platform::DeviceName) as the last component names the
//   device in any existing directory; the directory must exist. NUL swallows
//   writes and reads nothing; CON is the console; CLOCK$ swallows writes;
//   PRN, AUX, COM1-4 and LPT1-3 open, but reading or writing them gives
//   critical error 2 on a character device.
// - Directory order is creation order. A deleted entry's place is not
//   reused; a renamed entry keeps its place when it stays in its directory.
//   A subdirectory starts with "." and "..", which a search with the
//   directory bit in its mask reports first, as DOS does.
// - CreateFile gives a new file exactly the attributes asked for; no call
//   sets the archive bit by itself. CreateNewFile exists from DOS 3.0 on;
//   earlier versions give DOS error 1.
// - A write (also an empty, truncating one) stamps the file with the
//   machine's clock (SetClock); SetFileDateTime afterwards overrides it.
//   GetDate and GetTime read that clock, SetDate and SetTime set it, and
//   Wait moves it on instead of waiting. VERIFY is the machine's. The code
//   page is 437.
// - DiskFreeSpace: a drive holds 32 MiB (or what SetDiskFullAfter leaves
//   free beside what it holds). GetVolumeInfo: what SetVolume gave the
//   drive, the serial number only from DOS 4.0 on.
// - CreateScratchFile is CreateNewFile; the environment holds at most
//   32,768 bytes.
// - ExtendedError is the code of the machine's last failed call, kept until
//   the next failure: a DOS error gives its own code, a critical error
//   13h plus its critical code. Under DOS 2.x it is always 0.
// - CommitFile exists from DOS 3.30 on; earlier versions give DOS error 1.
// - LongFileName gives the stored 8.3 name under every version; KeptNamePath
//   the directory and that name.
// - CreateUnnamedFile makes a file that is in no directory until PlaceFile
//   gives it its name (at the end of the directory's order); its bytes count
//   towards the drive's usage. CopyFileContents is the read and write loop
//   from the start of the source, then the source's date, in one service
//   call: the reads and writes it makes are no calls of their own.
// - Handles: 0, 1 and 2 share one open console, 3 is AUX, 4 is PRN. A new
//   handle is the lowest free one of 20; a full table gives DOS error 4.
// - Seeking before the start of a file wraps to a 32-bit position, as DOS
//   does; reads there find nothing and writes there find the disk full.
// - The console: keys typed ahead (TypeAhead) are what console reads and
//   InputReady see; WaitForKey throws them away and takes the next key
//   queued for later (QueueKeyForWait). Bytes sent to the console are kept
//   in Screen() and move the cursor (80 columns, 25 rows).
// - A program run by Execute ends with the return code it set with the
//   machine's SetReturnCode, 0 otherwise. Directories are made, removed and
//   entered only through their 8.3 names; removing one gives its place up
//   like a deleted file.
// - Memory: a process owns a block of paragraphs, the machine a free pool.
//   ResizeProgramMemory grows a block out of the pool and gives back to it;
//   a child gets the whole pool while it runs and returns it when it ends.
//
// Durability: directory changes (create, delete, rename, attributes, stamps,
// MakeDirectory) are durable at once. A file's bytes and size are durable
// only when CommitFile makes them so; PutFile from outside counts as
// committed. CutPower puts every file back to its committed bytes (a file
// never committed becomes empty) and closes every handle of every process.
//
// Paths given to the machine's own methods (PutFile, FileBytes, ...) are
// resolved like those of a DOS call, from the current drive and directory,
// without a log entry; a path that cannot be used throws
// std::invalid_argument.
#ifndef PLATFORM_SIMULATED_SIMULATED_DOS_H_
#define PLATFORM_SIMULATED_SIMULATED_DOS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"
#include "platform/kept_services.h"

namespace platform::simulated {

struct ProcessOptions {
  // The bytes after the program name, without the CR.
  std::string command_tail;
  // "NAME=value" strings, in order.
  std::vector<std::string> environment;
  // A DOS path opened for reading as handle 0; unset: the console.
  std::optional<std::string> standard_input_file;
  // A DOS path created (or emptied) as handle 1; unset: the console.
  std::optional<std::string> standard_output_file;
};

class SimulatedProcess;

class SimulatedMachine {
 public:
  // A program that Execute can start; it runs on the services of the child
  // process Execute made for it (decorated, when a decorator is set) and
  // returns when the program ends.
  using Program = std::function<void(DosServices& child)>;
  // Given the services of a process that is starting, the services its
  // program is to run on; they live as long as the process.
  using ServicesDecorator =
      std::function<std::unique_ptr<DosServices>(DosServices& process)>;
  struct Execution {
    std::string program;  // the resolved full path, "C:\COMMAND.COM"
    std::string tail;     // as passed: count byte, text, CR
  };

  // Drive C: with an empty root; C: is the current drive, its root the
  // current directory. DOS 5.0. Clock 15 June 1995 10:00:00.
  SimulatedMachine();
  ~SimulatedMachine();
  SimulatedMachine(const SimulatedMachine&) = delete;
  SimulatedMachine& operator=(const SimulatedMachine&) = delete;

  // --- Setting the machine up ----------------------------------------------

  // 1.x, 2.0, 2.10, 3.30 and 5.0 are the versions the programs tell apart.
  void SetVersion(DosVersion version);
  // A drive with an empty root; does nothing when the drive exists.
  void AddDrive(char letter);
  // "DIR\SUB" or "" for the root; the directory must exist.
  void SetCurrentDirectory(char drive, const std::string& directory);
  void SetCurrentDrive(char drive);
  // Makes the directory and any missing directory above it.
  void MakeDirectory(const std::string& path);
  // Creates or replaces a file; its directory must exist. Without a stamp
  // the file gets the clock's. The bytes count as committed.
  void PutFile(const std::string& path, std::string_view bytes,
               std::uint8_t attributes = 0,
               std::optional<FileDateTime> stamp = std::nullopt);
  // The machine's clock: the date and time that GetDate and GetTime report
  // (whole seconds from here on), and the stamp of every write from now on.
  void SetClock(FileDateTime now);
  // The volume label and serial number of a drive (none by default).
  void SetVolume(char drive, std::string label,
                 std::optional<std::uint32_t> serial);
  void SetVideoMode(std::uint8_t mode);
  void SetBreakCheckingState(bool on);

  // --- Looking at the drives -------------------------------------------------

  // Nothing when the path names no file (a directory is no file).
  std::optional<std::string> FileBytes(const std::string& path) const;
  // The bytes that a power cut would leave; nothing when there is no file.
  std::optional<std::string> CommittedBytes(const std::string& path) const;
  // Whether a file exists and a power cut would leave it as it is now.
  bool Durable(const std::string& path) const;
  std::optional<std::uint8_t> Attributes(const std::string& path) const;
  std::optional<FileDateTime> Stamp(const std::string& path) const;
  // The entries of a directory (files and subdirectories, without "." and
  // ".."), sorted by name; in directory order for the second.
  std::vector<std::string> Names(const std::string& directory) const;
  std::vector<std::string> DirectoryOrder(const std::string& directory) const;
  // A file or a directory.
  bool Exists(const std::string& path) const;

  // --- The console -----------------------------------------------------------

  // Keys in the keyboard buffer, as if typed before they are read.
  void TypeAhead(std::string keys);
  // A key pressed later: only WaitForKey takes it, after it has thrown away
  // what was typed ahead.
  void QueueKeyForWait(char key);
  // Every byte sent to the console device, in order.
  std::string Screen() const;
  // Every WaitForKey, and those of them that found no key queued.
  int KeyWaits() const;
  int EmptyKeyWaits() const;

  // --- Machine state that programs change ------------------------------------

  bool BreakCheckingState() const;
  InterruptVector Vector(std::uint8_t number) const;
  // Each vector's value when the machine was made.
  static InterruptVector InitialVector(std::uint8_t number);
  CursorPosition Cursor() const;
  CursorShape Shape() const;
  // Every SetCursorPosition and SetCursorShape of every process, in order.
  const std::vector<CursorPosition>& CursorPositionsSet() const;
  const std::vector<CursorShape>& CursorShapesSet() const;
  int DiskResets() const;
  std::uint16_t FreeMemory() const;

  // --- Programs --------------------------------------------------------------

  // Makes `path` loadable: Execute of a path that resolves to it runs
  // `program`, given at least `paragraphs` of free memory. Creates an empty
  // file at `path` when none is there; deleting that file makes Execute
  // report DOS error 2 again.
  void InstallProgram(const std::string& path, Program program,
                      std::uint16_t paragraphs = 0x10);
  const std::vector<Execution>& Executions() const;
  // Called by an installed program while it runs: the return code it ends
  // with (what it hands to 4Ch), which the parent's ChildReturnCode reports.
  // Throws std::logic_error when no program that Execute started runs.
  void SetReturnCode(std::uint8_t code);

  // Ctrl-C pressed: the next TakeBreak of any process reports it.
  void PressBreak();
  // Ctrl-C pressed once `calls` more service calls have been made.
  void PressBreakAfter(long calls);

  // A program started from outside: the first process.
  std::unique_ptr<SimulatedProcess> StartProcess(ProcessOptions options);
  // Every process started from now on, by StartProcess or by Execute, is
  // decorated so; none: processes run undecorated. A process keeps what it
  // was given when it started.
  void SetServicesDecorator(ServicesDecorator decorator);

  // Every service call of every process, in order.
  const std::vector<Service>& CallLog() const;

  // --- Between calls, and what makes them fail ------------------------------

  // Called with the service as each service call begins, before it does
  // anything, so that a test can act as another process would between two
  // calls of a program. Calls the hook makes itself do not reach it.
  using CallHook = std::function<void(Service service)>;
  void SetCallHook(CallHook hook);
  // Writes that would grow the files of the drive by more than `bytes` from
  // now on are cut short: WriteFile writes what fits and reports the count.
  void SetDiskFullAfter(char drive, std::uint64_t bytes);
  // WriteFile, CreateFile, CreateNewFile, DeleteFile, RenameFile,
  // SetFileAttributes and SetFileDateTime on the drive give critical error 0
  // on a disk.
  void SetWriteProtected(char drive, bool on);
  // Every call that reaches the drive gives critical error 2 on a disk.
  void SetNotReady(char drive, bool on);
  // OpenFile and CreateFile of the file give DOS error 5, with extended
  // error 20h from DOS 3 on.
  void SetSharingViolation(const std::string& path, bool on);
  // The free pool of memory, in paragraphs.
  void SetFreeMemory(std::uint16_t paragraphs);
  // What InterpreterKindOf answers for every program (the suite's own
  // until set).
  void SetInterpreterKind(InterpreterKind kind);

  // --- Durability ------------------------------------------------------------

  void CutPower();

 private:
  friend class SimulatedProcess;
  struct Node;
  struct SharedFile;
  struct Drive;
  struct Resolved;
  struct InstalledProgram {
    Program program;
    std::uint16_t paragraphs = 0;
  };

  // Moves the clock to `hundredths` since 1 January 1980.
  void SetNow(std::int64_t hundredths);
  // Runs the call hook, logs the call and counts it towards a Ctrl-Break.
  void Enter(Service service);
  void RecordFailure(const DosStatus& status, std::uint16_t extended = 0);
  Resolved Resolve(const std::string& path) const;
  Resolved ResolveOrThrow(const std::string& path) const;
  Drive* FindDrive(char letter);
  const Drive* FindDrive(char letter) const;
  // For the machine's own methods: throws std::invalid_argument for a drive
  // the machine does not have.
  Drive& DriveOrThrow(char letter);
  // What the path names, a file or a directory; null when nothing.
  const Node* EntryAt(const std::string& path) const;
  // The file the path names; null for a directory or nothing.
  const Node* FileAt(const std::string& path) const;
  std::shared_ptr<Node> NewNode(bool directory, Node* parent);
  void AddEntry(Node& directory, std::shared_ptr<Node> entry);
  void RemoveEntry(Node& directory, const Node& entry);
  std::uint64_t DriveUsage(char letter) const;
  void ConsoleWrite(std::span<const std::uint8_t> bytes);
  std::string FullName(const Node& node) const;

  DosVersion version_;
  std::map<char, Drive> drives_;
  char current_drive_ = 'C';
  FileDateTime clock_;
  // The clock, in hundredths of a second since 1 January 1980; clock_ is
  // its file stamp.
  std::int64_t now_ = 0;
  std::uint64_t next_node_id_ = 1;
  std::map<std::uint64_t, std::weak_ptr<Node>> directories_;

  std::string type_ahead_;
  std::string keys_for_wait_;
  std::string screen_;
  int key_waits_ = 0;
  int empty_key_waits_ = 0;

  // Vectors, break checking, video mode and cursor, which every process
  // shares.
  MachineValues values_;
  std::vector<CursorPosition> positions_set_;
  std::vector<CursorShape> shapes_set_;
  int disk_resets_ = 0;
  std::uint16_t free_memory_ = 0x6000;
  std::uint16_t extended_error_ = 0;

  std::map<std::string, InstalledProgram> programs_;
  std::vector<Execution> executions_;
  std::vector<Service> call_log_;

  ServicesDecorator decorator_;
  CallHook call_hook_;
  bool in_hook_ = false;
  // Files from CreateUnnamedFile that have no name yet.
  std::vector<std::weak_ptr<Node>> unnamed_;
  std::map<std::string, bool> sharing_violations_;
  InterpreterKind interpreter_kind_ = InterpreterKind::kSuite;
  // Regions locked with LockFileRegion, each held by an open file.
  struct Lock {
    std::weak_ptr<SharedFile> holder;
    std::weak_ptr<Node> node;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  std::vector<Lock> locks_;

  std::vector<SimulatedProcess*> processes_;
  // The children that Execute runs now, innermost last.
  std::vector<SimulatedProcess*> running_;
  bool break_pending_ = false;
  long break_after_ = 0;
};

class SimulatedProcess : public KeptServices {
 public:
  static constexpr std::size_t kHandleCount = 20;
  static constexpr std::uint16_t kProgramParagraphs = 0x1000;

  ~SimulatedProcess() override;
  SimulatedProcess(const SimulatedProcess&) = delete;
  SimulatedProcess& operator=(const SimulatedProcess&) = delete;

  SimulatedMachine& machine() { return machine_; }
  // What the program of this process runs on: the decorated services when
  // the machine had a decorator as the process started, else the process.
  DosServices& services() { return decorated_ ? *decorated_ : *this; }
  const ProcessOptions& options() const { return options_; }
  // The handles that are open, lowest first.
  std::vector<DosHandle> OpenHandles() const;
  // The full name of the file or the device name a handle is open on.
  std::optional<std::string> HandleName(DosHandle handle) const;

  // DosServices. Of those KeptServices keeps, a memory block is taken from
  // the machine's pool and the cursor's moves are recorded.
#define DOS_SERVICE DOS_SERVICE_OVERRIDE
#define KEPT_SERVICE DOS_SERVICE_SKIP
#include "platform/dos_services.def"
  DosResult<std::uint16_t> ResizeProgramMemory(
      std::uint16_t paragraphs) override;
  void SetCursorPosition(CursorPosition position) override;
  void SetCursorShape(CursorShape shape) override;

 protected:
  void Entering(Service service) override;

 private:
  friend class SimulatedMachine;
  using SharedFile = SimulatedMachine::SharedFile;

  SimulatedProcess(SimulatedMachine& machine, ProcessOptions options,
                   std::uint16_t paragraphs);

  std::shared_ptr<SharedFile>* Slot(DosHandle handle);
  const std::shared_ptr<SharedFile>* Slot(DosHandle handle) const;
  DosResult<DosHandle> Install(std::shared_ptr<SharedFile> file);
  // DOS error 4 when every handle is open; nothing while one is free.
  std::optional<DosStatus> NoFreeHandle() const;
  DosStatus Fail(const DosStatus& status);
  DosStatus Report(DosStatus status);
  DosStatus SharingViolation();
  template <class T>
  DosResult<T> Report(DosResult<T> result) {
    if (!result.ok()) Fail(result.status);
    return result;
  }

  DosResult<DosHandle> DoOpen(const std::string& path, OpenAccess access);
  // `only_new`: a name that exists gives DOS error 50h (5Bh's rule).
  DosResult<DosHandle> DoCreate(const std::string& path,
                                std::uint8_t attributes, bool only_new = false);
  DosResult<std::size_t> DoRead(DosHandle handle,
                                std::span<std::uint8_t> buffer);
  DosResult<std::size_t> DoWrite(DosHandle handle,
                                 std::span<const std::uint8_t> data);
  DosStatus DoDelete(const std::string& path);
  DosStatus DoRename(const std::string& from, const std::string& to);
  DosStatus DoSetAttributes(const std::string& path, std::uint8_t attributes);
  DosResult<std::uint8_t> DoGetAttributes(const std::string& path);
  DosResult<std::string> DoLongFileName(const std::string& path);
  DosStatus DoFindFirst(const std::string& pattern, std::uint8_t mask);
  DosStatus DoFindNext();
  DosStatus DoExecute(const std::string& program, const std::string& tail);

  SimulatedMachine& machine_;
  ProcessOptions options_;
  std::array<std::shared_ptr<SharedFile>, kHandleCount> handles_;
  // The extended error that the failure being reported carries, when it is
  // not derived from the status.
  std::uint16_t pending_extended_ = 0;
  std::uint8_t return_code_ = 0;
  std::uint8_t child_return_code_ = 0;
  // The exit-code hook was used up by a child's end (HookExitCode).
  bool exit_hook_consumed_ = false;
  // Made last, so that it goes first: it may reach the process as it goes.
  std::unique_ptr<DosServices> decorated_;
};

}  // namespace platform::simulated

#endif  // PLATFORM_SIMULATED_SIMULATED_DOS_H_
