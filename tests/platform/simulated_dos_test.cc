// What only the simulated machine has: its DOS model in detail, power cuts, program execution, the console and the DOS versions.
#include "platform/simulated/simulated_dos.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

namespace platform::simulated {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string ReadAll(DosServices& dos, DosHandle handle) {
  std::string all;
  std::uint8_t buffer[7];
  for (;;) {
    auto r = dos.ReadFile(handle, buffer);
    EXPECT_TRUE(r.ok());
    if (!r.ok() || r.value == 0) return all;
    all.append(reinterpret_cast<const char*>(buffer), r.value);
  }
}

std::string RecordName(const FindRecord& record) {
  return std::string(record.name.data());
}

DosStatus DosError(std::uint16_t code) { return DosStatus::Error(code); }
DosStatus DiskError(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, true});
}
DosStatus DeviceError(std::uint8_t code) {
  return DosStatus::Critical(CriticalError{code, false});
}

class SimulatedDosTest : public ::testing::Test {
 protected:
  SimulatedDosTest() {
    machine_.MakeDirectory("C:\\WORK\\SUB");
    machine_.SetCurrentDirectory('C', "WORK");
    dos_ = machine_.StartProcess({});
  }

  DosHandle Open(const std::string& path,
                 OpenAccess access = OpenAccess::kRead) {
    auto r = dos_->OpenFile(path, access);
    EXPECT_TRUE(r.ok()) << path << " error " << r.status.error();
    return r.value;
  }

  DosHandle Create(const std::string& path, std::uint8_t attributes = 0) {
    auto r = dos_->CreateFile(path, attributes);
    EXPECT_TRUE(r.ok()) << path << " error " << r.status.error();
    return r.value;
  }

  void Write(DosHandle handle, std::string_view text) {
    auto r = dos_->WriteFile(handle, Bytes(text));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value, text.size());
  }

  std::vector<std::string> FindAll(const std::string& pattern,
                                   std::uint8_t mask) {
    std::vector<std::string> names;
    for (DosStatus s = dos_->FindFirst(pattern, mask); s.ok();
         s = dos_->FindNext()) {
      names.push_back(RecordName(*dos_->TransferArea()));
    }
    return names;
  }

  SimulatedMachine machine_;
  std::unique_ptr<SimulatedProcess> dos_;
};

// --- Drives, directories and paths
// --------------------------------------------

TEST_F(SimulatedDosTest, StartsOnDriveCInTheDirectoryItWasGiven) {
  EXPECT_EQ(dos_->CurrentDrive(), 2);
  auto dir = dos_->CurrentDirectory(2);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.value, "WORK");
  EXPECT_EQ(dos_->CurrentDirectory(0).status.error(), dos_error::kInvalidDrive);
  machine_.AddDrive('A');
  auto a = dos_->CurrentDirectory(0);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value, "");
}

struct OpenCase {
  const char* label;
  const char* path;
  OpenAccess access;
  std::uint16_t error;  // 0: opens
  friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.label; }
};

class OpenErrorTest : public SimulatedDosTest,
                      public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenErrorTest, ReportsWhatDosReports) {
  machine_.PutFile("C:\\WORK\\A.TXT", "abc");
  machine_.PutFile("C:\\WORK\\RO.TXT", "abc", attribute::kReadOnly);
  machine_.PutFile("C:\\WORK\\SUB\\B.TXT", "b");
  const OpenCase& c = GetParam();
  auto r = dos_->OpenFile(c.path, c.access);
  EXPECT_EQ(r.status.error(), c.error) << c.label;
  EXPECT_EQ(r.ok(), c.error == 0) << c.label;
  if (r.ok()) {
    EXPECT_GE(r.value, 5) << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenErrorTest,
    ::testing::Values(
        OpenCase{"plain", "A.TXT", OpenAccess::kRead, 0},
        OpenCase{"lower case", "a.txt", OpenAccess::kReadWrite, 0},
        OpenCase{"absolute with slashes", "c:/Work/sub/b.txt",
                 OpenAccess::kRead, 0},
        OpenCase{"dot and dot dot", "SUB\\..\\.\\A.TXT", OpenAccess::kRead, 0},
        OpenCase{"drive relative", "C:SUB\\B.TXT", OpenAccess::kRead, 0},
        OpenCase{"missing file", "NONE.TXT", OpenAccess::kRead, 2},
        OpenCase{"missing directory", "NODIR\\A.TXT", OpenAccess::kRead, 3},
        OpenCase{"file used as directory", "A.TXT\\X", OpenAccess::kRead, 3},
        OpenCase{"unknown drive", "Q:\\A.TXT", OpenAccess::kRead, 3},
        OpenCase{"above the root", "\\..\\A.TXT", OpenAccess::kRead, 3},
        OpenCase{"bad directory name", "S+B\\B.TXT", OpenAccess::kRead, 3},
        OpenCase{"bad file name", "A+B.TXT", OpenAccess::kRead, 2},
        OpenCase{"name too long", "ABCDEFGHIJ", OpenAccess::kRead, 2},
        OpenCase{"trailing separator", "SUB\\", OpenAccess::kRead, 3},
        OpenCase{"directory", "SUB", OpenAccess::kRead, 5},
        OpenCase{"read-only for reading", "RO.TXT", OpenAccess::kRead, 0},
        OpenCase{"read-only for writing", "RO.TXT", OpenAccess::kWrite, 5},
        OpenCase{"read-only both ways", "RO.TXT", OpenAccess::kReadWrite, 5},
        OpenCase{"device in a directory", "SUB\\NUL.TXT", OpenAccess::kWrite,
                 0},
        OpenCase{"device in a missing directory", "NODIR\\NUL",
                 OpenAccess::kWrite, 3}),
    [](const ::testing::TestParamInfo<OpenCase>& case_info) {
      std::string name;
      for (char ch : std::string(case_info.param.label)) {
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      }
      return name;
    });

struct CreateCase {
  const char* label;
  const char* path;
  std::uint8_t attributes;
  std::uint16_t error;
  bool exists_after;
  friend void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.label; }
};

class CreateErrorTest : public SimulatedDosTest,
                        public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateErrorTest, ReportsWhatDosReports) {
  machine_.PutFile("C:\\WORK\\RO.TXT", "abc", attribute::kReadOnly);
  const CreateCase& c = GetParam();
  auto r = dos_->CreateFile(c.path, c.attributes);
  EXPECT_EQ(r.status.error(), c.error) << c.label;
  EXPECT_EQ(machine_.Exists(c.path), c.exists_after) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateErrorTest,
    ::testing::Values(CreateCase{"new", "NEW.TXT", 0, 0, true},
                      CreateCase{"over read-only", "RO.TXT", 0, 5, true},
                      CreateCase{"over a directory", "SUB", 0, 5, true},
                      CreateCase{"missing directory", "NODIR\\X.TXT", 0, 3,
                                 false},
                      CreateCase{"bad name", "A<B.TXT", 0, 3, false},
                      CreateCase{"directory attribute", "D.TXT",
                                 attribute::kDirectory, 5, false},
                      CreateCase{"device", "NUL.ZIP", 0, 0, false}));

TEST_F(SimulatedDosTest, CreateTruncatesAndKeepsTheEntry) {
  machine_.PutFile("FIRST.TXT", "1");
  machine_.PutFile("HID.TXT", "old contents", attribute::kHidden);
  machine_.PutFile("LAST.TXT", "3");
  DosHandle h = Create("hid.txt", 0);
  EXPECT_EQ(machine_.FileBytes("HID.TXT"), "");
  EXPECT_EQ(machine_.Attributes("HID.TXT"), attribute::kHidden);
  EXPECT_EQ(
      machine_.DirectoryOrder("C:\\WORK"),
      (std::vector<std::string>{"SUB", "FIRST.TXT", "HID.TXT", "LAST.TXT"}));
  EXPECT_TRUE(dos_->CloseFile(h).ok());
  Create("NEW.TXT", attribute::kSystem | attribute::kArchive);
  EXPECT_EQ(machine_.Attributes("NEW.TXT"),
            attribute::kSystem | attribute::kArchive);
}

// --- Handles
// -------------------------------------------------------------------

TEST_F(SimulatedDosTest, StandardHandlesAreThereAndNewOnesTakeTheLowestFree) {
  EXPECT_EQ(dos_->OpenHandles(), (std::vector<DosHandle>{0, 1, 2, 3, 4}));
  EXPECT_EQ(dos_->HandleName(3), "AUX");
  EXPECT_EQ(dos_->HandleName(4), "PRN");
  machine_.PutFile("A.TXT", "a");
  EXPECT_EQ(Open("A.TXT"), 5);
  EXPECT_EQ(dos_->HandleName(5), "C:\\WORK\\A.TXT");
  EXPECT_EQ(Open("A.TXT"), 6);
  EXPECT_TRUE(dos_->CloseFile(5).ok());
  EXPECT_EQ(Open("A.TXT"), 5);
  EXPECT_EQ(dos_->CloseFile(5).error(), 0);
  EXPECT_EQ(dos_->CloseFile(5).error(), dos_error::kInvalidHandle);
  EXPECT_EQ(dos_->CloseFile(20).error(), dos_error::kInvalidHandle);
}

TEST_F(SimulatedDosTest, TwentyHandlesAtMost) {
  machine_.PutFile("A.TXT", "a");
  for (int i = 5; i < 20; ++i) EXPECT_EQ(Open("A.TXT"), i);
  EXPECT_EQ(dos_->OpenFile("A.TXT", OpenAccess::kRead).status.error(),
            dos_error::kTooManyOpenFiles);
  EXPECT_EQ(dos_->CreateFile("B.TXT", 0).status.error(),
            dos_error::kTooManyOpenFiles);
  EXPECT_EQ(dos_->DuplicateHandle(5).status.error(),
            dos_error::kTooManyOpenFiles);
  EXPECT_FALSE(machine_.Exists("B.TXT"));
}

TEST_F(SimulatedDosTest, AccessOfTheHandleIsEnforced) {
  machine_.PutFile("A.TXT", "abc");
  DosHandle r = Open("A.TXT", OpenAccess::kRead);
  DosHandle w = Open("A.TXT", OpenAccess::kWrite);
  std::uint8_t buffer[4];
  EXPECT_EQ(dos_->WriteFile(r, Bytes("x")).status.error(),
            dos_error::kAccessDenied);
  EXPECT_EQ(dos_->ReadFile(w, buffer).status.error(), dos_error::kAccessDenied);
  EXPECT_EQ(machine_.FileBytes("A.TXT"), "abc");
}

// --- Reading, writing, seeking
// ------------------------------------------------

TEST_F(SimulatedDosTest, WritesReadsAndSeeks) {
  DosHandle h = Create("A.TXT");
  Write(h, "hello world");
  struct SeekCase {
    SeekOrigin origin;
    std::int64_t offset;
    std::uint64_t position;
  };
  for (const SeekCase& c :
       {SeekCase{SeekOrigin::kStart, 6, 6},
        SeekCase{SeekOrigin::kCurrent, -2, 4},
        SeekCase{SeekOrigin::kEnd, -1, 10}, SeekCase{SeekOrigin::kEnd, 4, 15},
        SeekCase{SeekOrigin::kStart, -1, 0xFFFFFFFFu}}) {
    auto r = dos_->SeekFile(h, c.origin, c.offset);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, c.position);
  }
  std::uint8_t buffer[4];
  EXPECT_EQ(dos_->ReadFile(h, buffer).value, 0u);
  EXPECT_EQ(dos_->WriteFile(h, Bytes("x")).value, 0u);
  dos_->SeekFile(h, SeekOrigin::kEnd, 2);
  Write(h, "!");
  EXPECT_EQ(machine_.FileBytes("A.TXT"), std::string("hello world\0\0!", 14));
  dos_->SeekFile(h, SeekOrigin::kStart, 5);
  Write(h, "");
  EXPECT_EQ(machine_.FileBytes("A.TXT"), "hello");
  dos_->SeekFile(h, SeekOrigin::kStart, 1);
  EXPECT_EQ(ReadAll(*dos_, h), "ello");
}

TEST_F(SimulatedDosTest, AWriteStampsTheFileWithTheClock) {
  FileDateTime old{PackDate(1990, 1, 2), PackTime(3, 4, 6)};
  FileDateTime now{PackDate(2001, 9, 8), PackTime(7, 6, 4)};
  machine_.PutFile("A.TXT", "abc", 0, old);
  machine_.SetClock(now);
  DosHandle h = Open("A.TXT", OpenAccess::kReadWrite);
  EXPECT_EQ(dos_->GetFileDateTime(h).value, old);
  std::uint8_t buffer[1];
  dos_->ReadFile(h, buffer);
  EXPECT_EQ(machine_.Stamp("A.TXT"), old);
  Write(h, "x");
  EXPECT_EQ(machine_.Stamp("A.TXT"), now);
  EXPECT_TRUE(dos_->SetFileDateTime(h, old).ok());
  EXPECT_TRUE(dos_->CloseFile(h).ok());
  EXPECT_EQ(machine_.Stamp("A.TXT"), old);
}

TEST_F(SimulatedDosTest, DeviceInformation) {
  machine_.AddDrive('D');
  machine_.PutFile("D:\\F.TXT", "data");
  DosHandle f = Open("D:\\F.TXT", OpenAccess::kReadWrite);
  EXPECT_EQ(dos_->DeviceInformation(f).value, 3 | device_info::kNotWritten);
  Write(f, "x");
  EXPECT_EQ(dos_->DeviceInformation(f).value, 3);
  EXPECT_EQ(dos_->SetDeviceInformation(f, device_info::kRawMode).error(),
            dos_error::kInvalidFunction);

  struct DeviceCase {
    const char* name;
    std::uint16_t info;
  };
  for (const DeviceCase& c :
       {DeviceCase{"CON", 0x83}, DeviceCase{"NUL", 0x84},
        DeviceCase{"CLOCK$", 0x88}, DeviceCase{"LPT1", 0x80}}) {
    DosHandle h = Open(c.name, OpenAccess::kWrite);
    EXPECT_EQ(dos_->DeviceInformation(h).value, c.info) << c.name;
    EXPECT_TRUE(dos_->SetDeviceInformation(h, c.info | 0x20).ok());
    EXPECT_EQ(dos_->DeviceInformation(h).value, c.info | 0x20) << c.name;
  }
  EXPECT_EQ(dos_->DeviceInformation(0).value, 0x83);
  EXPECT_EQ(dos_->DeviceInformation(12).status.error(),
            dos_error::kInvalidHandle);
}

TEST_F(SimulatedDosTest, DevicesAndWhatTheyDoWithData) {
  DosHandle nul = Open("C:\\WORK\\SUB\\NUL.ZIP", OpenAccess::kReadWrite);
  EXPECT_EQ(dos_->WriteFile(nul, Bytes("gone")).value, 4u);
  std::uint8_t buffer[4];
  EXPECT_EQ(dos_->ReadFile(nul, buffer).value, 0u);
  EXPECT_FALSE(machine_.Exists("C:\\WORK\\SUB\\NUL.ZIP"));

  DosHandle con = Open("con", OpenAccess::kWrite);
  Write(con, "on screen");
  EXPECT_EQ(machine_.Screen(), "on screen");

  for (const char* name : {"PRN", "LPT2", "COM1", "AUX"}) {
    DosHandle h = Open(name, OpenAccess::kReadWrite);
    EXPECT_EQ(dos_->WriteFile(h, Bytes("x")).status,
              DeviceError(critical_error::kNotReady))
        << name;
    EXPECT_EQ(dos_->ReadFile(h, buffer).status,
              DeviceError(critical_error::kNotReady))
        << name;
  }
}

TEST_F(SimulatedDosTest, InputReady) {
  machine_.PutFile("A.TXT", "ab");
  DosHandle f = Open("A.TXT");
  DosHandle nul = Open("NUL");
  EXPECT_TRUE(dos_->InputReady(f).value);
  dos_->SeekFile(f, SeekOrigin::kEnd, 0);
  EXPECT_FALSE(dos_->InputReady(f).value);
  EXPECT_FALSE(dos_->InputReady(nul).value);
  EXPECT_FALSE(dos_->InputReady(0).value);
  machine_.TypeAhead("y");
  EXPECT_TRUE(dos_->InputReady(0).value);
  std::uint8_t key[4];
  EXPECT_EQ(dos_->ReadFile(0, key).value, 1u);
  EXPECT_EQ(key[0], 'y');
  EXPECT_FALSE(dos_->InputReady(0).value);
}

TEST_F(SimulatedDosTest, FileIdentityFollowsTheFileNotTheName) {
  machine_.PutFile("A.TXT", "a");
  machine_.PutFile("B.TXT", "b");
  DosHandle a1 = Open("A.TXT");
  DosHandle a2 = Open("c:\\work\\sub\\..\\a.txt");
  DosHandle b = Open("B.TXT");
  EXPECT_EQ(dos_->GetFileIdentity(a1).value, dos_->GetFileIdentity(a2).value);
  EXPECT_NE(dos_->GetFileIdentity(a1).value, dos_->GetFileIdentity(b).value);
  ASSERT_TRUE(dos_->RenameFile("A.TXT", "SUB\\C.TXT").ok());
  DosHandle c = Open("SUB\\C.TXT");
  EXPECT_EQ(dos_->GetFileIdentity(c).value, dos_->GetFileIdentity(a1).value);
}

// --- Deleting, renaming, attributes ------------------------------------------

struct PathCase {
  const char* label;
  const char* path;
  std::uint16_t error;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.label; }
};

class DeleteTest : public SimulatedDosTest,
                   public ::testing::WithParamInterface<PathCase> {};

TEST_P(DeleteTest, ReportsWhatDosReports) {
  machine_.PutFile("A.TXT", "a");
  machine_.PutFile("RO.TXT", "r", attribute::kReadOnly);
  machine_.PutFile("H.TXT", "h", attribute::kHidden | attribute::kSystem);
  const PathCase& c = GetParam();
  bool existed = machine_.Exists(c.path);
  EXPECT_EQ(dos_->DeleteFile(c.path).error(), c.error) << c.label;
  EXPECT_EQ(machine_.Exists(c.path), existed && c.error != 0) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Paths, DeleteTest,
                         ::testing::Values(PathCase{"file", "a.txt", 0},
                                           PathCase{"hidden", "H.TXT", 0},
                                           PathCase{"read-only", "RO.TXT", 5},
                                           PathCase{"directory", "SUB", 5},
                                           PathCase{"missing", "X.TXT", 2},
                                           PathCase{"pattern", "*.TXT", 2},
                                           PathCase{"path", "NO\\A.TXT", 3},
                                           PathCase{"device", "NUL", 5}));

struct RenameCase {
  const char* label;
  const char* from;
  const char* to;
  std::uint16_t error;
  friend void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.label; }
};

class RenameTest : public SimulatedDosTest,
                   public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, ReportsWhatDosReports) {
  machine_.AddDrive('D');
  machine_.MakeDirectory("D:\\X");
  machine_.PutFile("A.TXT", "a");
  machine_.PutFile("B.TXT", "b");
  machine_.PutFile("RO.TXT", "r", attribute::kReadOnly);
  const RenameCase& c = GetParam();
  EXPECT_EQ(dos_->RenameFile(c.from, c.to).error(), c.error) << c.label;
  EXPECT_EQ(machine_.Exists(c.to), c.error == 0 || c.error == 5) << c.label;
  EXPECT_EQ(machine_.Exists(c.from), c.error != 0 && c.error != 2) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RenameTest,
    ::testing::Values(RenameCase{"new name", "A.TXT", "C.TXT", 0},
                      RenameCase{"other directory", "a.txt", "sub\\a.txt", 0},
                      RenameCase{"read-only", "RO.TXT", "R2.TXT", 0},
                      RenameCase{"directory", "SUB", "SUB2", 0},
                      RenameCase{"target exists", "A.TXT", "B.TXT", 5},
                      RenameCase{"directory moves", "SUB", "D:\\X\\SUB", 17},
                      RenameCase{"across drives", "A.TXT", "D:\\A.TXT", 17},
                      RenameCase{"missing", "X.TXT", "Y.TXT", 2},
                      RenameCase{"missing target directory", "A.TXT",
                                 "NO\\A.TXT", 3}));

TEST_F(SimulatedDosTest, RenameKeepsTheEntryInItsPlace) {
  machine_.PutFile("A.TXT", "a");
  machine_.PutFile("B.TXT", "b");
  ASSERT_TRUE(dos_->RenameFile("A.TXT", "Z.TXT").ok());
  EXPECT_EQ(machine_.DirectoryOrder("."),
            (std::vector<std::string>{"SUB", "Z.TXT", "B.TXT"}));
  machine_.MakeDirectory("C:\\WORK\\SUB\\INNER");
  EXPECT_EQ(dos_->RenameFile("SUB\\INNER", "INNER").error(),
            dos_error::kAccessDenied);
}

TEST_F(SimulatedDosTest, Attributes) {
  machine_.PutFile("A.TXT", "a", attribute::kArchive);
  EXPECT_EQ(dos_->GetFileAttributes("C:\\").value, attribute::kDirectory);
  EXPECT_EQ(dos_->GetFileAttributes("\\").value, attribute::kDirectory);
  EXPECT_EQ(dos_->GetFileAttributes("sub").value, attribute::kDirectory);
  EXPECT_EQ(dos_->GetFileAttributes("a.txt").value, attribute::kArchive);
  EXPECT_EQ(dos_->GetFileAttributes("X.TXT").status.error(), 2);
  EXPECT_EQ(dos_->GetFileAttributes("X\\X.TXT").status.error(), 3);
  EXPECT_TRUE(dos_->SetFileAttributes("A.TXT",
                                      attribute::kReadOnly | attribute::kHidden)
                  .ok());
  EXPECT_EQ(machine_.Attributes("A.TXT"),
            attribute::kReadOnly | attribute::kHidden);
  EXPECT_EQ(dos_->SetFileAttributes("A.TXT", attribute::kDirectory).error(),
            dos_error::kAccessDenied);
  EXPECT_TRUE(dos_->SetFileAttributes("SUB", attribute::kHidden).ok());
  EXPECT_EQ(machine_.Attributes("SUB"),
            attribute::kHidden | attribute::kDirectory);
  EXPECT_EQ(dos_->SetFileAttributes("X.TXT", 0).error(), 2);
}

// --- Directory searches
// ----------------------------------------------------------

class FindTest : public SimulatedDosTest {
 protected:
  FindTest() {
    machine_.PutFile("B.ZIP", "bb");
    machine_.PutFile("A.ZIP", "a");
    machine_.PutFile("AB.ZIP", "ab");
    machine_.PutFile("README", "r");
    machine_.PutFile("HIDDEN.ZIP", "h", attribute::kHidden);
    machine_.PutFile("SYSTEM.ZIP", "s", attribute::kSystem);
    machine_.PutFile("RO.ZIP", "o", attribute::kReadOnly | attribute::kArchive);
  }
};

struct FindCase {
  const char* pattern;
  std::uint8_t mask;
  std::vector<std::string> names;  // in directory order
  friend void PrintTo(const FindCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.pattern)) << " mask "
        << int{c.mask};
  }
};

class FindPatternTest : public FindTest,
                        public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindPatternTest, FindsInDirectoryOrder) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindAll(c.pattern, c.mask), c.names)
      << c.pattern << " mask " << int(c.mask);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FindPatternTest,
    ::testing::Values(
        FindCase{"*.ZIP", 0, {"B.ZIP", "A.ZIP", "AB.ZIP", "RO.ZIP"}},
        FindCase{
            "*.zip", 4, {"B.ZIP", "A.ZIP", "AB.ZIP", "SYSTEM.ZIP", "RO.ZIP"}},
        FindCase{
            "*.ZIP", 2, {"B.ZIP", "A.ZIP", "AB.ZIP", "HIDDEN.ZIP", "RO.ZIP"}},
        FindCase{"*.*", 0, {"B.ZIP", "A.ZIP", "AB.ZIP", "README", "RO.ZIP"}},
        FindCase{"*.*",
                 0x16,
                 {".", "..", "SUB", "B.ZIP", "A.ZIP", "AB.ZIP", "README",
                  "HIDDEN.ZIP", "SYSTEM.ZIP", "RO.ZIP"}},
        FindCase{"*", 0, {"README"}},
        FindCase{"A?.ZIP", 0, {"A.ZIP", "AB.ZIP"}},
        FindCase{"?.ZIP", 0, {"B.ZIP", "A.ZIP"}},
        FindCase{"README", 1, {"README"}}, FindCase{"SUB", 0, {}},
        FindCase{"SUB", attribute::kDirectory, {"SUB"}},
        FindCase{"SUB\\*.*", attribute::kDirectory, {".", ".."}},
        FindCase{"C:\\WORK\\A*.ZIP", 0x20, {"A.ZIP", "AB.ZIP"}},
        FindCase{"*.ZIP", attribute::kVolumeLabel, {}}));

TEST_F(FindTest, FillsTheRecord) {
  FileDateTime stamp{PackDate(1994, 3, 14), PackTime(12, 30, 10)};
  machine_.PutFile("DATED.ARC", "12345", attribute::kArchive, stamp);
  ASSERT_TRUE(dos_->FindFirst("DATED.*", 0).ok());
  const FindRecord& record = *dos_->TransferArea();
  EXPECT_EQ(RecordName(record), "DATED.ARC");
  EXPECT_EQ(record.date, 0x1C6E);
  EXPECT_EQ(record.time, stamp.time);
  EXPECT_EQ(record.size, 5u);
  EXPECT_EQ(record.attribute, attribute::kArchive);
  EXPECT_EQ(dos_->FindNext().error(), dos_error::kNoMoreFiles);
  EXPECT_EQ(dos_->FindNext().error(), dos_error::kNoMoreFiles);
}

TEST_F(FindTest, FailuresOfASearch) {
  struct Case {
    const char* pattern;
    std::uint16_t error;
  };
  for (const Case& c : {Case{"*.ARJ", 18}, Case{"NODIR\\*.*", 3},
                        Case{"Q:\\*.*", 3}, Case{"C:\\", 18}}) {
    EXPECT_EQ(dos_->FindFirst(c.pattern, 0).error(), c.error) << c.pattern;
  }
  FindRecord fresh;
  dos_->SetTransferArea(&fresh);
  EXPECT_EQ(dos_->FindNext().error(), dos_error::kNoMoreFiles);
}

// --- Console, keys, extended errors
// ------------------------------------------------

TEST_F(SimulatedDosTest, DirectConsoleOutputFollowsHandleOne) {
  for (char c : std::string("ab\r\n")) {
    EXPECT_TRUE(dos_->DirectConsoleOutput(static_cast<std::uint8_t>(c)).ok());
  }
  EXPECT_EQ(machine_.Screen(), "ab\r\n");
  EXPECT_EQ(machine_.Cursor(), (CursorPosition{1, 0}));
  DosHandle f = Create("OUT.TXT");
  ASSERT_TRUE(dos_->ForceDuplicateHandle(f, 1).ok());
  EXPECT_TRUE(dos_->DirectConsoleOutput('x').ok());
  EXPECT_EQ(machine_.FileBytes("OUT.TXT"), "x");
  EXPECT_EQ(machine_.Screen(), "ab\r\n");
  dos_->CloseFile(1);
  EXPECT_EQ(dos_->DirectConsoleOutput('y').error(), dos_error::kInvalidHandle);
}

TEST_F(SimulatedDosTest, WaitForKeyThrowsAwayTheKeysTypedAhead) {
  machine_.TypeAhead("abc");
  dos_->WaitForKey();
  EXPECT_EQ(machine_.KeyWaits(), 1);
  EXPECT_EQ(machine_.EmptyKeyWaits(), 1);
  EXPECT_FALSE(dos_->InputReady(0).value);
  machine_.QueueKeyForWait('k');
  machine_.TypeAhead("z");
  dos_->WaitForKey();
  EXPECT_EQ(machine_.KeyWaits(), 2);
  EXPECT_EQ(machine_.EmptyKeyWaits(), 1);
  dos_->WaitForKey();
  EXPECT_EQ(machine_.EmptyKeyWaits(), 2);
}

TEST_F(SimulatedDosTest, ScreenWrapsAtTheRightMarginAndScrolls) {
  DosHandle con = Open("CON", OpenAccess::kWrite);
  Write(con, std::string(85, '-'));
  EXPECT_EQ(machine_.Cursor(), (CursorPosition{1, 5}));
  Write(con, "\b\b");
  EXPECT_EQ(machine_.Cursor(), (CursorPosition{1, 3}));
  Write(con, std::string(40, '\n'));
  EXPECT_EQ(machine_.Cursor(), (CursorPosition{24, 3}));
}

struct ExtendedCase {
  const char* label;
  DosVersion version;
  std::function<void(SimulatedMachine&, DosServices&)> failure;
  std::uint16_t extended;
  friend void PrintTo(const ExtendedCase& c, std::ostream* os) {
    *os << c.label;
  }
};

class ExtendedErrorTest : public SimulatedDosTest,
                          public ::testing::WithParamInterface<ExtendedCase> {};

TEST_P(ExtendedErrorTest, ReportsTheLastFailure) {
  const ExtendedCase& c = GetParam();
  machine_.SetVersion(c.version);
  EXPECT_EQ(dos_->ExtendedError(), 0) << c.label;
  c.failure(machine_, *dos_);
  EXPECT_EQ(dos_->ExtendedError(), c.extended) << c.label;
  // A later success leaves it as it was.
  EXPECT_TRUE(dos_->CurrentDirectory(2).ok());
  EXPECT_EQ(dos_->ExtendedError(), c.extended) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExtendedErrorTest,
    ::testing::Values(
        ExtendedCase{"missing file",
                     {5, 0},
                     [](SimulatedMachine&, DosServices& dos) {
                       dos.OpenFile("X.TXT", OpenAccess::kRead);
                     },
                     2},
        ExtendedCase{
            "sharing",
            {5, 0},
            [](SimulatedMachine& m, DosServices& dos) {
              m.PutFile("S.TXT", "s");
              m.SetSharingViolation("s.txt", true);
              EXPECT_EQ(dos.OpenFile("S.TXT", OpenAccess::kRead).status.error(),
                        5);
            },
            0x20},
        ExtendedCase{"sharing under DOS 3.30",
                     {3, 30},
                     [](SimulatedMachine& m, DosServices& dos) {
                       m.PutFile("S.TXT", "s");
                       m.SetSharingViolation("S.TXT", true);
                       EXPECT_EQ(dos.CreateFile("S.TXT", 0).status.error(), 5);
                     },
                     0x20},
        ExtendedCase{
            "sharing under DOS 2.10",
            {2, 10},
            [](SimulatedMachine& m, DosServices& dos) {
              m.PutFile("S.TXT", "s");
              m.SetSharingViolation("S.TXT", true);
              EXPECT_EQ(dos.OpenFile("S.TXT", OpenAccess::kRead).status.error(),
                        5);
            },
            0},
        ExtendedCase{"critical error",
                     {5, 0},
                     [](SimulatedMachine& m, DosServices& dos) {
                       m.SetNotReady('C', true);
                       dos.OpenFile("X.TXT", OpenAccess::kRead);
                     },
                     0x15}));

// --- The program and the machine
// ---------------------------------------------------

TEST_F(SimulatedDosTest, VersionsAsSet) {
  for (DosVersion v : {DosVersion{1, 25}, DosVersion{2, 0}, DosVersion{2, 10},
                       DosVersion{3, 30}, DosVersion{5, 0}}) {
    machine_.SetVersion(v);
    EXPECT_EQ(dos_->Version().major, v.major);
    EXPECT_EQ(dos_->Version().minor, v.minor);
  }
}

TEST_F(SimulatedDosTest, CommitComesWithDos330) {
  DosHandle h = Create("A.TXT");
  Write(h, "a");
  machine_.SetVersion({3, 20});
  EXPECT_EQ(dos_->CommitFile(h).error(), dos_error::kInvalidFunction);
  EXPECT_FALSE(machine_.Durable("A.TXT"));
  machine_.SetVersion({3, 30});
  EXPECT_TRUE(dos_->CommitFile(h).ok());
  EXPECT_TRUE(machine_.Durable("A.TXT"));
}

TEST(SimulatedProcessTest, CommandTailAndEnvironment) {
  struct Case {
    std::string tail;
    std::string bytes;
  };
  for (const Case& c :
       {Case{"", "\r"}, Case{" X.ZIP A.TXT", " X.ZIP A.TXT\r"},
        Case{std::string(130, 'a'), std::string(126, 'a') + "\r"}}) {
    SimulatedMachine machine;
    ProcessOptions options;
    options.command_tail = c.tail;
    options.environment = {"COMSPEC=C:\\COMMAND.COM", "A=b"};
    auto dos = machine.StartProcess(options);
    EXPECT_EQ(dos->CommandTailBytes(), c.bytes);
    EXPECT_EQ(dos->EnvironmentStrings(),
              (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "A=b"}));
    EXPECT_EQ(dos->MaxFullNameLength(), 129u);
    EXPECT_EQ(dos->MaxCommandLength(), 124u);
  }
}

TEST(SimulatedProcessTest, RedirectedStandardHandles) {
  SimulatedMachine machine;
  machine.PutFile("C:\\IN.TXT", "typed");
  auto dos = machine.StartProcess(
      {"", {}, std::string("c:\\in.txt"), std::string("C:\\OUT.TXT")});
  EXPECT_EQ(dos->DeviceInformation(0).value & device_info::kCharacterDevice, 0);
  EXPECT_EQ(ReadAll(*dos, 0), "typed");
  ASSERT_TRUE(dos->WriteFile(1, Bytes("out")).ok());
  EXPECT_EQ(machine.FileBytes("C:\\OUT.TXT"), "out");
  EXPECT_TRUE(dos->WriteFile(2, Bytes("err")).ok());
  EXPECT_EQ(machine.Screen(), "err");
  EXPECT_EQ(dos->OpenHandles(), (std::vector<DosHandle>{0, 1, 2, 3, 4}));
  EXPECT_THROW(machine.StartProcess({"", {}, std::string("C:\\NONE.TXT"), {}}),
               std::invalid_argument);
}

TEST_F(SimulatedDosTest, MachineStateThatProgramsChange) {
  EXPECT_NE(SimulatedMachine::InitialVector(0x24),
            SimulatedMachine::InitialVector(0x23));
  EXPECT_EQ(dos_->GetInterruptVector(0x24),
            SimulatedMachine::InitialVector(0x24));
  dos_->SetInterruptVector(0x24, 0x12345678);
  EXPECT_EQ(machine_.Vector(0x24), 0x12345678u);
  EXPECT_EQ(machine_.Vector(0x00), SimulatedMachine::InitialVector(0));

  machine_.SetBreakCheckingState(true);
  EXPECT_TRUE(dos_->BreakChecking());
  dos_->SetBreakChecking(false);
  EXPECT_FALSE(machine_.BreakCheckingState());

  machine_.SetVideoMode(7);
  EXPECT_EQ(dos_->VideoMode(), 7);
  dos_->SetCursorShape({12, 12});
  dos_->SetCursorPosition({3, 9});
  EXPECT_EQ(dos_->GetCursorShape(), (CursorShape{12, 12}));
  EXPECT_EQ(dos_->GetCursorPosition(), (CursorPosition{3, 9}));
  EXPECT_EQ(machine_.CursorShapesSet(),
            (std::vector<CursorShape>{CursorShape{12, 12}}));
  EXPECT_EQ(machine_.CursorPositionsSet(),
            (std::vector<CursorPosition>{CursorPosition{3, 9}}));

  EXPECT_TRUE(dos_->ResetDisks().ok());
  EXPECT_EQ(machine_.DiskResets(), 1);
}

TEST_F(SimulatedDosTest, ProgramMemory) {
  machine_.SetFreeMemory(0x100);
  std::uint16_t own = dos_->ProgramMemory();
  EXPECT_EQ(own, SimulatedProcess::kProgramParagraphs);
  struct Case {
    std::uint16_t ask;
    std::uint16_t error;
    std::uint16_t value;
    std::uint16_t free_after;
  };
  for (const Case& c :
       {Case{0x800, 0, 0x800, 0x900}, Case{0x1200, 8, 0x1100, 0x900},
        Case{0x1100, 0, 0x1100, 0}, Case{0x1101, 8, 0x1100, 0},
        Case{0x1000, 0, 0x1000, 0x100}}) {
    auto r = dos_->ResizeProgramMemory(c.ask);
    EXPECT_EQ(r.status.error(), c.error) << c.ask;
    EXPECT_EQ(r.value, c.value) << c.ask;
    EXPECT_EQ(machine_.FreeMemory(), c.free_after) << c.ask;
  }
}

// --- Programs
// ----------------------------------------------------------------------

TEST_F(SimulatedDosTest, ExecuteFailures) {
  machine_.PutFile("C:\\PLAIN.EXE", "MZ");
  machine_.InstallProgram(
      "C:\\TOOL.EXE", [](platform::DosServices&) {}, 0x200);
  machine_.SetFreeMemory(0x1FF);
  struct Case {
    const char* program;
    std::uint16_t error;
  };
  for (const Case& c : {Case{"C:\\NONE.EXE", 2}, Case{"C:\\NODIR\\TOOL.EXE", 3},
                        Case{"C:\\PLAIN.EXE", 11}, Case{"C:\\TOOL.EXE", 8},
                        Case{"C:\\WORK", 5}}) {
    EXPECT_EQ(dos_->Execute(c.program, "\0\r").error(), c.error) << c.program;
  }
  EXPECT_TRUE(machine_.Executions().empty());
  machine_.SetFreeMemory(0x200);
  EXPECT_TRUE(dos_->Execute("c:\\tool.exe", std::string("\0\r", 2)).ok());
  ASSERT_TRUE(dos_->DeleteFile("C:\\TOOL.EXE").ok());
  EXPECT_EQ(dos_->Execute("C:\\TOOL.EXE", "").error(), 2);
}

TEST_F(SimulatedDosTest, ExecuteRunsTheChildWithInheritedHandles) {
  ProcessOptions options;
  options.environment = {"COMSPEC=C:\\COMMAND.COM"};
  auto parent = machine_.StartProcess(options);
  machine_.SetFreeMemory(0x3000);
  std::string child_tail;
  std::vector<std::string> child_environment;
  std::uint16_t child_memory = 0;
  FindRecord* child_area = nullptr;
  machine_.InstallProgram("C:\\COMMAND.COM", [&](platform::DosServices& child) {
    child_tail = child.CommandTailBytes();
    child_environment = child.EnvironmentStrings();
    child_memory = child.ProgramMemory();
    child_area = child.TransferArea();
    // Standard output is the parent's file; a write there moves the
    // position that the parent shares.
    child.WriteFile(1, Bytes("from child"));
    auto own = child.CreateFile("C:\\CHILD.TXT", 0);
    EXPECT_EQ(own.value, 6);
  });
  DosHandle out = parent->CreateFile("C:\\OUT.TXT", 0).value;
  parent->WriteFile(out, Bytes(">"));
  ASSERT_TRUE(parent->ForceDuplicateHandle(out, 1).ok());
  std::string tail = std::string(1, char(9)) + "/C DIR X\r";
  std::size_t calls_before = machine_.CallLog().size();
  ASSERT_TRUE(parent->Execute("\\command.com", tail).ok());

  ASSERT_EQ(machine_.Executions().size(), 1u);
  EXPECT_EQ(machine_.Executions()[0].program, "C:\\COMMAND.COM");
  EXPECT_EQ(machine_.Executions()[0].tail, tail);
  EXPECT_EQ(child_tail, "/C DIR X\r");
  EXPECT_EQ(child_environment,
            (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM"}));
  EXPECT_EQ(child_memory, 0x3000);
  EXPECT_EQ(machine_.FreeMemory(), 0x3000);
  EXPECT_NE(child_area, parent->TransferArea());
  EXPECT_EQ(parent->SeekFile(out, SeekOrigin::kCurrent, 0).value, 11u);
  EXPECT_EQ(machine_.FileBytes("C:\\OUT.TXT"), ">from child");
  // The child's own handle closed when it ended.
  EXPECT_EQ(parent->OpenHandles(), (std::vector<DosHandle>{0, 1, 2, 3, 4, 5}));
  std::vector<Service> calls(machine_.CallLog().begin() + calls_before,
                             machine_.CallLog().end());
  EXPECT_EQ(calls, (std::vector<Service>{
                       Service::kExecute, Service::kCommandTailBytes,
                       Service::kEnvironmentStrings, Service::kProgramMemory,
                       Service::kTransferArea, Service::kWriteFile,
                       Service::kCreateFile, Service::kTransferArea,
                       Service::kSeekFile}));
}

TEST_F(SimulatedDosTest, AFullDiskCutsWritesShort) {
  DosHandle h = Create("A.TXT");
  Write(h, "12345678");
  machine_.PutFile("C:\\OTHER.TXT", "xxxx");
  machine_.SetDiskFullAfter('C', 4);
  EXPECT_EQ(dos_->WriteFile(h, Bytes("ab")).value, 2u);
  // Overwriting takes no room.
  dos_->SeekFile(h, SeekOrigin::kStart, 0);
  EXPECT_EQ(dos_->WriteFile(h, Bytes("ABCDEFGHIJ")).value, 10u);
  EXPECT_EQ(dos_->WriteFile(h, Bytes("XYZ")).value, 2u);
  EXPECT_EQ(dos_->WriteFile(h, Bytes("!")).value, 0u);
  EXPECT_EQ(machine_.FileBytes("A.TXT"), "ABCDEFGHIJXY");
  ASSERT_TRUE(dos_->DeleteFile("C:\\OTHER.TXT").ok());
  EXPECT_EQ(dos_->WriteFile(h, Bytes("!")).value, 1u);
}

struct DriveCase {
  const char* service;
  std::function<DosStatus(DosServices&)> call;
};

std::vector<DriveCase> DriveCalls() {
  // Handle 5 is open on D:\A.TXT for reading and writing.
  return {
      {"WriteFile",
       [](DosServices& d) { return d.WriteFile(5, Bytes("x")).status; }},
      {"CreateFile",
       [](DosServices& d) { return d.CreateFile("D:\\N.TXT", 0).status; }},
      {"DeleteFile", [](DosServices& d) { return d.DeleteFile("D:\\A.TXT"); }},
      {"RenameFile",
       [](DosServices& d) { return d.RenameFile("D:\\A.TXT", "D:\\B.TXT"); }},
      {"SetFileAttributes",
       [](DosServices& d) { return d.SetFileAttributes("D:\\A.TXT", 1); }},
      {"SetFileDateTime",
       [](DosServices& d) {
         return d.SetFileDateTime(5, {1, 1});
       }},
  };
}

TEST(SimulatedDriveTest, WriteProtectedDiskRefusesEveryChange) {
  for (const DriveCase& c : DriveCalls()) {
    SimulatedMachine machine;
    machine.AddDrive('D');
    machine.PutFile("D:\\A.TXT", "abc");
    auto dos = machine.StartProcess({});
    ASSERT_EQ(dos->OpenFile("D:\\A.TXT", OpenAccess::kReadWrite).value, 5);
    machine.SetWriteProtected('D', true);
    EXPECT_EQ(c.call(*dos), DiskError(critical_error::kWriteProtected))
        << c.service;
    EXPECT_EQ(machine.FileBytes("D:\\A.TXT"), "abc") << c.service;
    EXPECT_EQ(machine.Names("D:\\"), (std::vector<std::string>{"A.TXT"}))
        << c.service;
    EXPECT_EQ(machine.Attributes("D:\\A.TXT"), 0) << c.service;
    machine.SetWriteProtected('D', false);
    EXPECT_TRUE(c.call(*dos).ok()) << c.service;
  }
}

TEST(SimulatedDriveTest, DriveNotReadyFailsEveryAccess) {
  std::vector<DriveCase> cases = DriveCalls();
  cases.push_back({"OpenFile", [](DosServices& d) {
                     return d.OpenFile("D:\\A.TXT", OpenAccess::kRead).status;
                   }});
  cases.push_back(
      {"FindFirst", [](DosServices& d) { return d.FindFirst("D:\\*.*", 0); }});
  cases.push_back({"GetFileAttributes", [](DosServices& d) {
                     return d.GetFileAttributes("D:\\A.TXT").status;
                   }});
  cases.push_back({"ReadFile", [](DosServices& d) {
                     std::uint8_t b[1];
                     return d.ReadFile(5, b).status;
                   }});
  for (const DriveCase& c : cases) {
    SimulatedMachine machine;
    machine.AddDrive('D');
    machine.PutFile("D:\\A.TXT", "abc");
    auto dos = machine.StartProcess({});
    ASSERT_EQ(dos->OpenFile("D:\\A.TXT", OpenAccess::kReadWrite).value, 5);
    ASSERT_TRUE(dos->FindFirst("D:\\*.*", 0).ok());
    machine.SetNotReady('D', true);
    std::string expected_call = c.service;
    EXPECT_EQ(c.call(*dos), DiskError(critical_error::kNotReady)) << c.service;
    EXPECT_EQ(dos->FindNext(), DiskError(critical_error::kNotReady));
    EXPECT_EQ(machine.FileBytes("D:\\A.TXT"), "abc") << c.service;
    // Drive C: is not affected.
    EXPECT_TRUE(dos->CreateFile("C:\\OK.TXT", 0).ok());
  }
}

// Which rule answers when a drive rule and another one both apply: the
// path is resolved first, a device is no drive's, then the drive's not
// ready, then the rules of the entry, and the write protection last.
struct DriveOrderCase {
  const char* what;
  bool not_ready;
  bool write_protected;
  std::function<DosStatus(DosServices&)> call;
  DosStatus expected;
  // Handle 5 has written bytes not yet committed before the drive changes.
  bool uncommitted = false;
};

TEST(SimulatedDriveTest, DriveRulesStandInTheirPlaceAmongTheOthers) {
  const DosStatus not_ready = DiskError(critical_error::kNotReady);
  const DosStatus protected_disk = DiskError(critical_error::kWriteProtected);
  // D:\A.TXT holds "abc", D:\RO.TXT is read-only, D:\FULL holds a file,
  // D:\HERE is D:'s current directory, handle 5 is open on D:\A.TXT for
  // reading and writing.
  const std::vector<DriveOrderCase> cases = {
      {"a missing directory before not ready", true, false,
       [](DosServices& d) {
         return d.OpenFile("D:\\NODIR\\A.TXT", OpenAccess::kRead).status;
       },
       DosError(3)},
      {"not ready before a missing file", true, false,
       [](DosServices& d) {
         return d.OpenFile("D:\\NONE.TXT", OpenAccess::kRead).status;
       },
       not_ready},
      {"a device opens on a drive that is not ready", true, false,
       [](DosServices& d) {
         return d.OpenFile("D:\\NUL", OpenAccess::kRead).status;
       },
       DosStatus::Ok()},
      {"a device's long name on a drive that is not ready", true, false,
       [](DosServices& d) { return d.LongFileName("D:\\NUL").status; },
       DosStatus::Ok()},
      {"not ready before an invalid name", true, false,
       [](DosServices& d) { return d.CreateFile("D:\\TOOLONGNAME", 0).status; },
       not_ready},
      {"not ready before write protection", true, true,
       [](DosServices& d) { return d.DeleteFile("D:\\A.TXT"); }, not_ready},
      {"not ready before a search finds nothing", true, false,
       [](DosServices& d) { return d.FindFirst("D:\\*.ZZZ", 0); }, not_ready},
      {"not ready before a directory that is in use", true, false,
       [](DosServices& d) { return d.RemoveDirectory("D:\\HERE"); },
       not_ready},
      {"not ready before a missing program", true, false,
       [](DosServices& d) { return d.Execute("D:\\NONE.COM", ""); },
       not_ready},
      {"not ready before a committed file", true, false,
       [](DosServices& d) { return d.CommitFile(5); }, not_ready},
      {"a missing file before write protection", false, true,
       [](DosServices& d) { return d.DeleteFile("D:\\NONE.TXT"); },
       DosError(2)},
      {"a read-only file before write protection", false, true,
       [](DosServices& d) { return d.DeleteFile("D:\\RO.TXT"); },
       DosError(5)},
      {"a read-only file is not created over before write protection", false,
       true,
       [](DosServices& d) { return d.CreateFile("D:\\RO.TXT", 0).status; },
       DosError(5)},
      {"an invalid name before write protection", false, true,
       [](DosServices& d) { return d.CreateFile("D:\\TOOLONGNAME", 0).status; },
       DosError(3)},
      {"a taken name before write protection", false, true,
       [](DosServices& d) { return d.RenameFile("D:\\A.TXT", "D:\\RO.TXT"); },
       DosError(5)},
      {"an existing directory before write protection", false, true,
       [](DosServices& d) { return d.MakeDirectory("D:\\FULL"); },
       DosError(5)},
      {"the current directory before write protection", false, true,
       [](DosServices& d) { return d.RemoveDirectory("D:\\HERE"); },
       DosError(0x10)},
      {"a directory that is not empty before write protection", false, true,
       [](DosServices& d) { return d.RemoveDirectory("D:\\FULL"); },
       DosError(5)},
      {"a volume label bit before write protection", false, true,
       [](DosServices& d) {
         return d.SetFileAttributes("D:\\A.TXT", attribute::kVolumeLabel);
       },
       DosError(5)},
      {"committing unchanged bytes needs no write", false, true,
       [](DosServices& d) { return d.CommitFile(5); }, DosStatus::Ok()},
      {"committing new bytes does", false, true,
       [](DosServices& d) { return d.CommitFile(5); }, protected_disk, true},
      {"write protection before a name taken by placing", false, true,
       [](DosServices& d) {
         DosResult<DosHandle> made = d.CreateUnnamedFile("D:\\");
         if (!made.ok()) return made.status;
         return d.PlaceFile(made.value, "D:\\A.TXT", std::nullopt);
       },
       protected_disk},
      {"write protection before an unnamed file", false, true,
       [](DosServices& d) { return d.CreateUnnamedFile("D:\\").status; },
       protected_disk},
  };
  for (const DriveOrderCase& c : cases) {
    SimulatedMachine machine;
    machine.AddDrive('D');
    machine.PutFile("D:\\A.TXT", "abc");
    machine.PutFile("D:\\RO.TXT", "ro", attribute::kReadOnly);
    machine.MakeDirectory("D:\\FULL");
    machine.PutFile("D:\\FULL\\IN.TXT", "in");
    machine.MakeDirectory("D:\\HERE");
    machine.SetCurrentDirectory('D', "HERE");
    auto dos = machine.StartProcess({});
    ASSERT_EQ(dos->OpenFile("D:\\A.TXT", OpenAccess::kReadWrite).value, 5);
    if (c.uncommitted) {
      ASSERT_EQ(dos->WriteFile(5, Bytes("x")).value, 1u);
    }
    machine.SetNotReady('D', c.not_ready);
    machine.SetWriteProtected('D', c.write_protected);
    EXPECT_EQ(c.call(*dos), c.expected) << c.what;
    EXPECT_EQ(machine.CommittedBytes("D:\\A.TXT"), "abc") << c.what;
  }
}

// --- Power cuts
// ----------------------------------------------------------------------

TEST_F(SimulatedDosTest, OnlyCommittedDataSurvivesAPowerCut) {
  machine_.PutFile("OLD.TXT", "old");
  DosHandle old = Open("OLD.TXT", OpenAccess::kReadWrite);
  Write(old, "NEW DATA");
  DosHandle committed = Create("KEPT.TXT");
  Write(committed, "kept");
  ASSERT_TRUE(dos_->CommitFile(committed).ok());
  Write(committed, " and lost");
  DosHandle never = Create("NEVER.TXT");
  Write(never, "lost");
  ASSERT_TRUE(dos_->CloseFile(never).ok());
  ASSERT_TRUE(dos_->RenameFile("OLD.TXT", "RENAMED.TXT").ok());
  ASSERT_TRUE(dos_->SetFileAttributes("KEPT.TXT", attribute::kHidden).ok());

  EXPECT_FALSE(machine_.Durable("RENAMED.TXT"));
  EXPECT_FALSE(machine_.Durable("NEVER.TXT"));
  EXPECT_EQ(machine_.CommittedBytes("KEPT.TXT"), "kept");
  auto child_machine_process = machine_.StartProcess({});
  ASSERT_EQ(
      child_machine_process->OpenFile("RENAMED.TXT", OpenAccess::kRead).value,
      5);

  machine_.CutPower();

  EXPECT_EQ(machine_.FileBytes("RENAMED.TXT"), "old");
  EXPECT_FALSE(machine_.Exists("OLD.TXT"));
  EXPECT_EQ(machine_.FileBytes("KEPT.TXT"), "kept");
  EXPECT_EQ(machine_.Attributes("KEPT.TXT"), attribute::kHidden);
  EXPECT_EQ(machine_.FileBytes("NEVER.TXT"), "");
  EXPECT_TRUE(machine_.Durable("NEVER.TXT"));
  EXPECT_TRUE(dos_->OpenHandles().empty());
  EXPECT_TRUE(child_machine_process->OpenHandles().empty());
  std::uint8_t b[1];
  EXPECT_EQ(dos_->ReadFile(committed, b).status.error(),
            dos_error::kInvalidHandle);
}

TEST_F(SimulatedDosTest, EveryCallIsLogged) {
  machine_.PutFile("A.TXT", "a");
  DosHandle h = Open("A.TXT");
  std::uint8_t b[4];
  dos_->ReadFile(h, b);
  dos_->CloseFile(h);
  dos_->Version();
  EXPECT_EQ(machine_.CallLog(),
            (std::vector<Service>{Service::kOpenFile, Service::kReadFile,
                                  Service::kCloseFile, Service::kVersion}));
}

TEST(SimulatedMachineTest, SetUpMistakesThrow) {
  SimulatedMachine machine;
  EXPECT_THROW(machine.PutFile("C:\\NODIR\\A.TXT", ""), std::invalid_argument);
  EXPECT_THROW(machine.PutFile("C:\\TOOLONGNAME", ""), std::invalid_argument);
  EXPECT_THROW(machine.SetCurrentDirectory('C', "NODIR"),
               std::invalid_argument);
  EXPECT_THROW(machine.SetCurrentDrive('Q'), std::invalid_argument);
  machine.MakeDirectory("C:\\A\\B\\C");
  EXPECT_EQ(machine.Names("C:\\A\\B"), (std::vector<std::string>{"C"}));
  machine.PutFile("c:\\a\\b\\z.txt", "z");
  machine.PutFile("C:\\A\\B\\Y.TXT", "y");
  EXPECT_EQ(machine.Names("C:\\A\\B"),
            (std::vector<std::string>{"C", "Y.TXT", "Z.TXT"}));
  EXPECT_THROW(machine.MakeDirectory("C:\\A\\B\\Z.TXT\\D"),
               std::invalid_argument);
}

}  // namespace
}  // namespace platform::simulated
