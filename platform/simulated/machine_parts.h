// What the parts of the simulated machine share and nobody else sees: the
// disk's nodes, open files, drives and resolved paths, and the little rules
// that go with them.
#ifndef PLATFORM_SIMULATED_MACHINE_PARTS_H_
#define PLATFORM_SIMULATED_MACHINE_PARTS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"
#include "platform/little_endian.h"
#include "platform/simulated/simulated_dos.h"

namespace platform::simulated {
namespace parts {

// Every drive of the machine has room for this much before a disk-full rule;
// a write far beyond the end of a file finds the disk full instead of
// filling memory with zeros.
constexpr std::uint64_t kLargestFile = 64ull << 20;

// The directory slots of a subdirectory's "." and ".." entries; a root has
// none, so its first entry takes slot 1.
constexpr std::uint32_t kDotSlot = 1;
constexpr std::uint32_t kDotDotSlot = 2;
constexpr std::uint32_t kFirstSubdirectorySlot = 3;

// Where the search state lives in a find record's reserved bytes, each
// number in three bytes: the pattern in its 11-character form, the attribute
// mask, the directory's node number (0 means no search), the slot of the
// entry last reported and the first slot that was free when the search
// began, so that a name made during the search is not reported, as on the
// host, whose search lists what the directory held when it began.
constexpr std::size_t kStateTemplate = 0;
constexpr std::size_t kStateMask = 11;
constexpr std::size_t kStateDirectory = 12;
constexpr std::size_t kStateSlot = 15;
constexpr std::size_t kStateBound = 18;
constexpr std::uint32_t kStateDone = 0xFFFFFF;

constexpr std::uint8_t kExcludableAttributes =
    attribute::kHidden | attribute::kSystem | attribute::kDirectory;

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

inline DosStatus Error(std::uint16_t code) { return DosStatus::Error(code); }

inline DosStatus DiskCritical(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, true});
}

inline DosStatus DeviceCritical(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, false});
}

// What reading or writing a device with nothing behind it (PRN, AUX, COMn,
// LPTn) reports: critical error 2 on a character device.
inline DosStatus DeviceNotReady() {
  return DeviceCritical(critical_error::kNotReady);
}

inline char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

inline void PutWord24(std::array<std::uint8_t, 21>& bytes, std::size_t at,
                      std::uint32_t value) {
  WriteLittleEndian(bytes.data() + at, 3, value);
}

inline std::uint32_t GetWord24(const std::array<std::uint8_t, 21>& bytes,
                               std::size_t at) {
  return static_cast<std::uint32_t>(ReadLittleEndian(bytes.data() + at, 3));
}

// The pattern back from its 11-character form, in a shape that
// MatchesDosPattern turns into the same form again.
inline std::string PatternFromTemplate(std::string_view eleven) {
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

inline std::vector<std::string> SplitComponents(std::string_view rest) {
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

inline std::uint16_t DeviceWord(const std::string& device) {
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
inline bool IsSink(const std::string& device) {
  return device == "NUL" || device == "CLOCK$";
}

}  // namespace parts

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

  // The file's volume is its drive's number, A: being 1.
  FileIdentity Identity() const {
    return FileIdentity{static_cast<std::uint64_t>(drive - 'A' + 1), id};
  }

  // Calls `visit` with every file (a Node&) under this directory, at any
  // depth.
  template <class Visit>
  void ForEachFile(Visit visit) const {
    std::vector<const Node*> pending = {this};
    while (!pending.empty()) {
      const Node* n = pending.back();
      pending.pop_back();
      for (const auto& e : n->entries) {
        if (e->directory) {
          pending.push_back(e.get());
        } else {
          visit(*e);
        }
      }
    }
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
  std::string label;
  std::optional<std::uint32_t> serial;
  bool write_protected = false;
  bool not_ready = false;

  // What a call that reaches a drive that does not answer reports: critical
  // error 2 on a disk. Nothing while the drive answers.
  std::optional<DosStatus> NotReady() const {
    if (!not_ready) return std::nullopt;
    return parts::DiskCritical(critical_error::kNotReady);
  }
  // What a change to a write-protected drive reports: critical error 0 on a
  // disk. Nothing while changes are taken.
  std::optional<DosStatus> WriteProtected() const {
    if (!write_protected) return std::nullopt;
    return parts::DiskCritical(critical_error::kWriteProtected);
  }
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

}  // namespace platform::simulated

#endif  // PLATFORM_SIMULATED_MACHINE_PARTS_H_
