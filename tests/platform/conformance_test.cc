// What every implementation of the DOS services must agree on. Each test
// runs against the simulated machine and, where it is built, the POSIX host
// in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_services.h"
#include "tests/platform/world.h"

namespace platform::testing {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct WorldKind {
  const char* name;
  WorldFactory make;
  friend void PrintTo(const WorldKind& c, std::ostream* os) { *os << c.name; }
};

class ConformanceTest : public ::testing::TestWithParam<WorldKind> {
 protected:
  void SetUp() override { world_ = GetParam().make(); }

  DosServices& dos() { return world_->services(); }
  std::string At(const std::string& relative) {
    return world_->root() + "\\" + relative;
  }

  void Put(const std::string& relative, std::string bytes = "x",
           std::uint8_t attributes = 0) {
    FileToPut file;
    file.bytes = std::move(bytes);
    file.attributes = attributes;
    world_->PutFile(relative, file);
  }

  DosHandle Open(const std::string& path, OpenAccess access) {
    auto r = dos().OpenFile(path, access);
    EXPECT_TRUE(r.ok()) << path << " error " << r.status.error();
    return r.value;
  }

  std::string ReadAll(DosHandle handle) {
    std::string all;
    std::uint8_t buffer[5];
    for (;;) {
      auto r = dos().ReadFile(handle, buffer);
      EXPECT_TRUE(r.ok());
      if (!r.ok() || r.value == 0) return all;
      all.append(reinterpret_cast<const char*>(buffer), r.value);
    }
  }

  // The names a search reports, sorted: the order of a directory is the
  // platform's own.
  std::vector<std::string> Find(const std::string& pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    for (DosStatus s = dos().FindFirst(pattern, mask); s.ok();
         s = dos().FindNext()) {
      names.emplace_back(dos().TransferArea()->name.data());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<World> world_;
};

TEST_P(ConformanceTest, CreateWriteSeekReadClose) {
  auto created = dos().CreateFile(At("NEW.TXT"), 0);
  ASSERT_TRUE(created.ok());
  DosHandle h = created.value;
  EXPECT_GE(h, 5);
  auto written = dos().WriteFile(h, Bytes("hello world"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value, 11u);
  EXPECT_EQ(dos().SeekFile(h, SeekOrigin::kStart, 6).value, 6u);
  EXPECT_EQ(ReadAll(h), "world");
  EXPECT_EQ(dos().SeekFile(h, SeekOrigin::kEnd, -5).value, 6u);
  EXPECT_EQ(dos().SeekFile(h, SeekOrigin::kCurrent, -6).value, 0u);
  EXPECT_EQ(ReadAll(h), "hello world");
  std::uint8_t buffer[4];
  auto at_end = dos().ReadFile(h, buffer);
  EXPECT_TRUE(at_end.ok());
  EXPECT_EQ(at_end.value, 0u);
  EXPECT_TRUE(dos().CloseFile(h).ok());
  EXPECT_EQ(dos().CloseFile(h).error(), dos_error::kInvalidHandle);
  EXPECT_EQ(world_->FileBytes("NEW.TXT"), "hello world");
}

TEST_P(ConformanceTest, CreateEmptiesAnExistingFile) {
  Put("OLD.TXT", "old contents");
  auto h = dos().CreateFile(At("OLD.TXT"), 0);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(world_->FileBytes("OLD.TXT"), "");
  ASSERT_TRUE(dos().WriteFile(h.value, Bytes("new")).ok());
  ASSERT_TRUE(dos().CloseFile(h.value).ok());
  EXPECT_EQ(world_->FileBytes("OLD.TXT"), "new");
}

TEST_P(ConformanceTest, CreateNewMakesOnlyANameThatIsFree) {
  Put("OLD.TXT", "old contents");
  world_->MakeDirectory("SUB");
  struct Row {
    std::string name;
    std::uint16_t error;  // 0: made
  };
  for (const Row& row : std::vector<Row>{{"OLD.TXT", dos_error::kFileExists},
                                         {"old.txt", dos_error::kFileExists},
                                         {"SUB", dos_error::kFileExists},
                                         {"NUL", dos_error::kFileExists},
                                         {"NEW.TXT", 0},
                                         {"NEW.TXT", dos_error::kFileExists}}) {
    auto made = dos().CreateNewFile(At(row.name), 0);
    EXPECT_EQ(made.status.error(), row.error) << row.name;
    if (made.ok()) {
      ASSERT_TRUE(dos().WriteFile(made.value, Bytes("mine")).ok());
      ASSERT_TRUE(dos().CloseFile(made.value).ok());
    }
  }
  EXPECT_EQ(world_->FileBytes("OLD.TXT"), "old contents");
  EXPECT_EQ(world_->FileBytes("NEW.TXT"), "mine");
}

TEST_P(ConformanceTest, AnEmptyWriteCutsTheFileAtThePosition) {
  Put("CUT.TXT", "0123456789");
  DosHandle h = Open(At("CUT.TXT"), OpenAccess::kReadWrite);
  ASSERT_EQ(dos().SeekFile(h, SeekOrigin::kStart, 4).value, 4u);
  auto cut = dos().WriteFile(h, {});
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.value, 0u);
  ASSERT_TRUE(dos().CloseFile(h).ok());
  EXPECT_EQ(world_->FileBytes("CUT.TXT"), "0123");
}

TEST_P(ConformanceTest, WritingOverTheMiddleKeepsTheRest) {
  Put("MID.TXT", "abcdef");
  DosHandle h = Open(At("MID.TXT"), OpenAccess::kWrite);
  dos().SeekFile(h, SeekOrigin::kStart, 2);
  ASSERT_EQ(dos().WriteFile(h, Bytes("XY")).value, 2u);
  ASSERT_TRUE(dos().CloseFile(h).ok());
  EXPECT_EQ(world_->FileBytes("MID.TXT"), "abXYef");
}

struct MissingCase {
  const char* label;
  const char* relative;
  std::uint16_t error;
};

constexpr MissingCase kMissing[] = {
    {"file", "NONE.TXT", dos_error::kFileNotFound},
    {"directory", "NODIR\\NONE.TXT", dos_error::kPathNotFound},
    {"file below a directory", "SUB\\NONE.TXT", dos_error::kFileNotFound},
};

TEST_P(ConformanceTest, MissingFileAndMissingPathAreTold) {
  world_->MakeDirectory("SUB");
  for (const MissingCase& c : kMissing) {
    std::string path = At(c.relative);
    EXPECT_EQ(dos().OpenFile(path, OpenAccess::kRead).status.error(), c.error)
        << c.label;
    EXPECT_EQ(dos().DeleteFile(path).error(), c.error) << c.label;
    EXPECT_EQ(dos().GetFileAttributes(path).status.error(), c.error) << c.label;
  }
  EXPECT_EQ(dos().CreateFile(At("NODIR\\NEW.TXT"), 0).status.error(),
            dos_error::kPathNotFound);
  EXPECT_FALSE(world_->Exists("NODIR"));
}

// What a path names, for every service that takes one. 0 in a status
// column: the call succeeds.
struct PathCase {
  const char* path;  // relative to the scratch directory, which is current
  std::uint16_t attributes_error;
  bool directory;  // when the attributes are read: the directory bit
  std::uint16_t open_error;
  std::uint16_t find_error;  // a search for the path as a pattern
};

constexpr PathCase kPaths[] = {
    {"SUB", 0, true, dos_error::kAccessDenied, 0},
    {"SUB\\.", 0, true, dos_error::kAccessDenied, dos_error::kNoMoreFiles},
    {"SUB\\FILE.TXT", 0, false, 0, 0},
    {"sub/file.txt", 0, false, 0, 0},
    // DOS looks for an entry with an empty name after a trailing separator.
    {"SUB\\", dos_error::kPathNotFound, false, dos_error::kPathNotFound,
     dos_error::kPathNotFound},
    {"SUB/", dos_error::kPathNotFound, false, dos_error::kPathNotFound,
     dos_error::kPathNotFound},
    {"SUB\\FILE.TXT\\", dos_error::kPathNotFound, false,
     dos_error::kPathNotFound, dos_error::kPathNotFound},
    {"SUB\\\\FILE.TXT", dos_error::kPathNotFound, false,
     dos_error::kPathNotFound, dos_error::kPathNotFound},
    {"", dos_error::kPathNotFound, false, dos_error::kPathNotFound,
     dos_error::kPathNotFound},
    {"C:", dos_error::kPathNotFound, false, dos_error::kPathNotFound,
     dos_error::kPathNotFound},
    // ".." is taken away by the letters, whether or not what it undoes is
    // there or is a directory.
    {"NOSUCH\\..\\SUB\\FILE.TXT", 0, false, 0, 0},
    {"SUB\\FILE.TXT\\..\\FILE.TXT", 0, false, 0, 0},
    {"SUB\\NOSUCH", dos_error::kFileNotFound, false, dos_error::kFileNotFound,
     dos_error::kNoMoreFiles},
    {"NOSUCH\\FILE.TXT", dos_error::kPathNotFound, false,
     dos_error::kPathNotFound, dos_error::kPathNotFound},
    {"SUB\\FILE.TXT\\X", dos_error::kPathNotFound, false,
     dos_error::kPathNotFound, dos_error::kPathNotFound},
    // A dot with nothing after it and blanks at a component's end are the
    // padding of its name: ETC. and ETC  name ETC.
    {"SUB.\\FILE.TXT", 0, false, 0, 0},
    {"SUB\\FILE.TXT.", 0, false, 0, 0},
    {"SUB \\FILE.TXT", 0, false, 0, 0},
    {"SUB\\FILE.TXT ", 0, false, 0, 0},
    {"SUB .\\FILE.TXT", 0, false, 0, 0},
    {"SUB.", 0, true, dos_error::kAccessDenied, 0},
    {"SUB\\NOSUCH.", dos_error::kFileNotFound, false, dos_error::kFileNotFound,
     dos_error::kNoMoreFiles},
    {"SUB\\.\\FILE.TXT", 0, false, 0, 0},
    {"SUB\\..\\SUB\\FILE.TXT", 0, false, 0, 0},
    // Dots alone other than "." and "..", or blanks alone, name nothing.
    {"...\\FILE.TXT", dos_error::kPathNotFound, false,
     dos_error::kPathNotFound, dos_error::kPathNotFound},
    {"SUB\\...", dos_error::kPathNotFound, false, dos_error::kPathNotFound,
     dos_error::kPathNotFound},
    {" \\FILE.TXT", dos_error::kPathNotFound, false,
     dos_error::kPathNotFound, dos_error::kPathNotFound},
};

TEST_P(ConformanceTest, WhatAPathNames) {
  world_->MakeDirectory("SUB");
  Put("SUB\\FILE.TXT");
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.path);
    auto attributes = dos().GetFileAttributes(c.path);
    EXPECT_EQ(attributes.status.error(), c.attributes_error);
    if (attributes.ok()) {
      EXPECT_EQ((attributes.value & attribute::kDirectory) != 0, c.directory);
    }
    auto opened = dos().OpenFile(c.path, OpenAccess::kRead);
    EXPECT_EQ(opened.status.error(), c.open_error);
    if (opened.ok()) dos().CloseFile(opened.value);
    EXPECT_EQ(dos().FindFirst(c.path, attribute::kDirectory).error(),
              c.find_error);
  }
}

TEST_P(ConformanceTest, DotDotAboveTheRootNamesNothing) {
  world_->MakeDirectory("SUB");
  Put("SUB\\FILE.TXT", "inside");
  // The scratch directory's depth below its root, from "C:\A\B".
  std::string root = world_->root();
  std::string below = root.substr(3);
  std::size_t depth = 1 + static_cast<std::size_t>(
                              std::count(below.begin(), below.end(), '\\'));
  std::string up;
  for (std::size_t i = 0; i < depth; ++i) up += "..\\";
  struct Row {
    std::string path;
    std::uint16_t error;  // 0: opens FILE.TXT
  };
  const Row rows[] = {
      // Up to the root and down again.
      {up + below + "\\SUB\\FILE.TXT", 0},
      {root.substr(0, 3) + ".\\" + below + "\\SUB\\FILE.TXT", 0},
      // One ".." more: above the root, relative or from the root.
      {"..\\" + up + below + "\\SUB\\FILE.TXT", dos_error::kPathNotFound},
      {root.substr(0, 3) + "..\\" + below + "\\SUB\\FILE.TXT",
       dos_error::kPathNotFound},
      {root + "\\SUB\\..\\..\\" + up + below + "\\SUB\\FILE.TXT",
       dos_error::kPathNotFound},
      // The trailing dot and blank of the literal path of the kind.
      {root + "\\SUB.\\FILE.TXT", 0},
      {root + "\\SUB\\FILE.TXT.", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto opened = dos().OpenFile(row.path, OpenAccess::kRead);
    EXPECT_EQ(opened.status.error(), row.error);
    if (opened.ok()) {
      EXPECT_EQ(ReadAll(opened.value), "inside");
      dos().CloseFile(opened.value);
    }
    EXPECT_EQ(dos().GetFileAttributes(row.path).status.error(), row.error);
  }
  // Nothing above the root is made or removed either.
  EXPECT_EQ(dos().CreateFile(root.substr(0, 3) + "..\\NEW.TXT", 0)
                .status.error(),
            dos_error::kPathNotFound);
  EXPECT_EQ(dos().DeleteFile("..\\" + up + below + "\\SUB\\FILE.TXT")
                .error(),
            dos_error::kPathNotFound);
  EXPECT_EQ(world_->FileBytes("SUB\\FILE.TXT"), "inside");
}

TEST_P(ConformanceTest, AnExistingShortNameNamesItsOwnFile) {
  // P~AO7AJ2.ZIP is what the POSIX host lists photos-2019.zip under when
  // nothing else is there: a file of that very name keeps it, and what a
  // user sees listed is what is opened and deleted.
  const std::string literal = "P~AO7AJ2.ZIP";
  if (world_->SupportsLongNames()) Put("photos-2019.zip", "long");
  Put(literal, "spelled so");
  DosHandle h = Open(At(literal), OpenAccess::kRead);
  EXPECT_EQ(ReadAll(h), "spelled so");
  dos().CloseFile(h);
  std::set<std::string> contents;
  for (const std::string& name : Find(At("*.*"), 0)) {
    DosHandle listed = Open(At(name), OpenAccess::kRead);
    EXPECT_TRUE(contents.insert(ReadAll(listed)).second) << name;
    dos().CloseFile(listed);
  }
  EXPECT_EQ(contents.size(), world_->SupportsLongNames() ? 2u : 1u);
  EXPECT_TRUE(dos().DeleteFile(At(literal)).ok());
  EXPECT_FALSE(world_->Exists(literal));
  if (world_->SupportsLongNames()) {
    EXPECT_EQ(world_->FileBytes("photos-2019.zip"), "long");
  }
}

TEST_P(ConformanceTest, ReadOnlyFilesAreProtected) {
  Put("RO.TXT", "keep", attribute::kReadOnly);
  auto read = dos().OpenFile(At("RO.TXT"), OpenAccess::kRead);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(ReadAll(read.value), "keep");
  struct Case {
    const char* label;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"open for writing",
       dos().OpenFile(At("RO.TXT"), OpenAccess::kWrite).status.error()},
      {"open for both",
       dos().OpenFile(At("RO.TXT"), OpenAccess::kReadWrite).status.error()},
      {"create over it", dos().CreateFile(At("RO.TXT"), 0).status.error()},
      {"delete", dos().DeleteFile(At("RO.TXT")).error()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, dos_error::kAccessDenied) << c.label;
  }
  EXPECT_EQ(world_->FileBytes("RO.TXT"), "keep");
  auto attributes = dos().GetFileAttributes(At("RO.TXT"));
  ASSERT_TRUE(attributes.ok());
  EXPECT_NE(attributes.value & attribute::kReadOnly, 0);
}

// Whether a file could be deleted, asked without deleting it; a delete
// that follows goes where the answer said.
// Opened so that others may only read it: it reads as any file, others
// read it meanwhile, and it fails as an open fails where there is none.
TEST_P(ConformanceTest, AFileOpenedDenyingWritesReadsAsAnyOther) {
  Put("A.ZIP", "PK archive");
  auto held = dos().OpenFileDenyingWrites(At("A.ZIP"));
  ASSERT_TRUE(held.ok()) << held.status.error();
  DosHandle reader = Open(At("A.ZIP"), OpenAccess::kRead);
  EXPECT_EQ(ReadAll(reader), "PK archive");
  EXPECT_EQ(ReadAll(held.value), "PK archive");
  EXPECT_TRUE(dos().CloseFile(reader).ok());
  EXPECT_TRUE(dos().CloseFile(held.value).ok());
  EXPECT_EQ(dos().OpenFileDenyingWrites(At("NONE.ZIP")).status.error(),
            dos_error::kFileNotFound);
  EXPECT_TRUE(dos().DeleteFile(At("A.ZIP")).ok());
}

TEST_P(ConformanceTest, WhatCanBeDeletedIsToldBeforehand) {
  Put("F.TXT", "go");
  Put("RO.TXT", "keep", attribute::kReadOnly);
  world_->MakeDirectory("SUB");
  struct Case {
    const char* path;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"F.TXT", 0},
      {"RO.TXT", dos_error::kAccessDenied},
      {"SUB", dos_error::kAccessDenied},
      {"NONE.TXT", dos_error::kFileNotFound},
      {"NONE\\F.TXT", dos_error::kPathNotFound},
  };
  for (const Case& c : cases) {
    DosStatus answer = dos().CheckDeletable(At(c.path));
    EXPECT_EQ(answer.error(), c.error) << c.path;
    EXPECT_FALSE(answer.critical()) << c.path;
  }
  EXPECT_EQ(world_->FileBytes("F.TXT"), "go");
  EXPECT_TRUE(dos().DeleteFile(At("F.TXT")).ok());
  EXPECT_EQ(dos().DeleteFile(At("RO.TXT")).error(), dos_error::kAccessDenied);
}

TEST_P(ConformanceTest, NamesAreFoundWithoutRegardToCase) {
  Put("A.TXT", "upper");
  DosHandle h = Open(world_->root() + "\\a.txt", OpenAccess::kRead);
  EXPECT_EQ(ReadAll(h), "upper");
  auto created = dos().CreateFile(At("MADE.TXT"), 0);
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(dos().CloseFile(created.value).ok());
  EXPECT_TRUE(world_->Exists("MADE.TXT"));
  EXPECT_EQ(Find(At("made.*"), 0), std::vector<std::string>{"MADE.TXT"});
  // Relative names are taken from the current directory.
  DosHandle relative = Open("a.TXT", OpenAccess::kRead);
  EXPECT_EQ(ReadAll(relative), "upper");
}

TEST_P(ConformanceTest, EachListedNameNamesItsOwnFileWhileOthersGo) {
  // Random 8.3 names in random case, device names among the attempts: a
  // search lists each file once, each listed name opens that file, and so
  // it stays while files are deleted one by one.
  std::mt19937 random(3);
  static const std::vector<std::string> kBases = {"a", "Photo", "AUX", "Con1",
                                                  "x_1", "Report", "nul"};
  static const std::vector<std::string> kExtensions = {".zip", ".ZIP", "",
                                                       ".Txt"};
  std::set<std::string> uppers;
  std::vector<std::string> names;
  while (names.size() < 25) {
    std::string name = kBases[random() % kBases.size()] +
                       std::to_string(random() % 20) +
                       kExtensions[random() % kExtensions.size()];
    if (DeviceName(name) || !uppers.insert(AsciiUpper(name)).second) continue;
    names.push_back(name);
    Put(name, AsciiUpper(name));
  }
  while (!names.empty()) {
    std::vector<std::string> listed = Find(At("*.*"), 0);
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(AsciiUpper(name));
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(listed, expected);
    for (const std::string& dos_name : listed) {
      DosHandle h = Open(At(dos_name), OpenAccess::kRead);
      EXPECT_EQ(ReadAll(h), dos_name);
      dos().CloseFile(h);
    }
    std::size_t gone = random() % names.size();
    ASSERT_EQ(dos().DeleteFile(At(AsciiLower(names[gone]))), DosStatus::Ok());
    EXPECT_EQ(dos().OpenFile(At(AsciiUpper(names[gone])), OpenAccess::kRead)
                  .status.error(),
              dos_error::kFileNotFound);
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(gone));
  }
}

struct PatternCase {
  const char* pattern;
  std::vector<std::string> names;
};

TEST_P(ConformanceTest, WildcardsMatchAsDosMatchesThem) {
  for (const char* name : {"A.ZIP", "AB.ZIP", "B.ZIP", "README", "X.TXT"}) {
    Put(name);
  }
  const PatternCase cases[] = {
      {"*", {"README"}},
      {"*.*", {"A.ZIP", "AB.ZIP", "B.ZIP", "README", "X.TXT"}},
      {"*.ZIP", {"A.ZIP", "AB.ZIP", "B.ZIP"}},
      {"A?.ZIP", {"A.ZIP", "AB.ZIP"}},
      {"?.ZIP", {"A.ZIP", "B.ZIP"}},
      {"READ????", {"README"}},
      {"*.T?T", {"X.TXT"}},
      {"B.ZIP", {"B.ZIP"}},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(Find(At(c.pattern), 0), c.names) << c.pattern;
  }
}

TEST_P(ConformanceTest, TheAttributeMaskSelectsHiddenAndSystemFiles) {
  if (!world_->SupportsHiddenAttributes()) {
    GTEST_SKIP() << "hidden and system attributes cannot be stored here";
  }
  Put("PLAIN.ZIP");
  Put("RO.ZIP", "x", attribute::kReadOnly | attribute::kArchive);
  Put("HID.ZIP", "x", attribute::kHidden);
  Put("SYS.ZIP", "x", attribute::kSystem);
  world_->MakeDirectory("DIR.ZIP");
  struct Case {
    std::uint8_t mask;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {"PLAIN.ZIP", "RO.ZIP"}},
      {attribute::kReadOnly | attribute::kArchive, {"PLAIN.ZIP", "RO.ZIP"}},
      {attribute::kSystem, {"PLAIN.ZIP", "RO.ZIP", "SYS.ZIP"}},
      {attribute::kHidden, {"HID.ZIP", "PLAIN.ZIP", "RO.ZIP"}},
      {attribute::kDirectory, {"DIR.ZIP", "PLAIN.ZIP", "RO.ZIP"}},
      {attribute::kHidden | attribute::kSystem | attribute::kDirectory,
       {"DIR.ZIP", "HID.ZIP", "PLAIN.ZIP", "RO.ZIP", "SYS.ZIP"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(At("*.ZIP"), c.mask), c.names) << "mask " << int(c.mask);
  }
}

TEST_P(ConformanceTest, MaskZeroLeavesOutDirectories) {
  Put("FILE.ZIP");
  world_->MakeDirectory("DIR.ZIP");
  EXPECT_EQ(Find(At("*.ZIP"), 0), std::vector<std::string>{"FILE.ZIP"});
  EXPECT_EQ(Find(At("*.ZIP"), attribute::kSystem),
            std::vector<std::string>{"FILE.ZIP"});
}

TEST_P(ConformanceTest, SearchesThatFindNothing) {
  Put("A.ZIP");
  EXPECT_EQ(dos().FindFirst(At("*.ARJ"), 0).error(), dos_error::kNoMoreFiles);
  EXPECT_EQ(dos().FindFirst(At("NODIR\\*.*"), 0).error(),
            dos_error::kPathNotFound);
  ASSERT_TRUE(dos().FindFirst(At("A.ZIP"), 0).ok());
  EXPECT_EQ(dos().FindNext().error(), dos_error::kNoMoreFiles);
}

TEST_P(ConformanceTest, TheFindRecordCarriesNameDateAndSize) {
  FileToPut file;
  file.bytes = "12345";
  file.year = 1994;
  file.month = 3;
  file.day = 14;
  file.hour = 12;
  file.minute = 30;
  file.second = 10;
  world_->PutFile("DATED.ZIP", file);
  ASSERT_TRUE(dos().FindFirst(At("DATED.ZIP"), 0).ok());
  const FindRecord& record = *dos().TransferArea();
  EXPECT_EQ(std::string(record.name.data()), "DATED.ZIP");
  EXPECT_EQ(record.date, 0x1C6E);
  DosDate date = UnpackDate(record.date);
  EXPECT_EQ(date.year, 1994);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 14);
  EXPECT_EQ(record.time, PackTime(12, 30, 10));
  EXPECT_EQ(record.size, 5u);
  EXPECT_EQ(record.attribute & attribute::kDirectory, 0);

  DosHandle h = Open(At("DATED.ZIP"), OpenAccess::kRead);
  auto stamp = dos().GetFileDateTime(h);
  ASSERT_TRUE(stamp.ok());
  EXPECT_EQ(stamp.value, (FileDateTime{record.date, record.time}));
}

// A search lists what the directory held when it began: each of those names
// once, also while the names reported are deleted, and none made meanwhile,
// so that a sweep that writes into the directory it searches never meets
// its own files.
TEST_P(ConformanceTest, ASearchListsWhatTheDirectoryHeldWhenItBegan) {
  const std::set<std::string> all = {"F1.TMP", "F2.TMP", "F3.TMP",
                                     "F4.TMP", "F5.TMP", "F6.TMP"};
  for (const std::string& name : all) Put(name);
  Put("KEEP.TXT");
  std::set<std::string> seen;
  for (DosStatus s = dos().FindFirst(At("*.TMP"), 0); s.ok();
       s = dos().FindNext()) {
    std::string name = dos().TransferArea()->name.data();
    EXPECT_TRUE(seen.insert(name).second) << name << " came twice";
    EXPECT_TRUE(dos().DeleteFile(At(name)).ok()) << name;
    std::string late = "N" + name;
    auto made = dos().CreateFile(At(late), 0);
    ASSERT_TRUE(made.ok()) << late;
    dos().CloseFile(made.value);
  }
  EXPECT_EQ(seen, all);
  EXPECT_EQ(Find(At("*.*"), 0),
            (std::vector<std::string>{"KEEP.TXT", "NF1.TMP", "NF2.TMP",
                                      "NF3.TMP", "NF4.TMP", "NF5.TMP",
                                      "NF6.TMP"}));
}

TEST_P(ConformanceTest, TwoTransferAreasHoldTwoSearches) {
  Put("A.ZIP");
  Put("B.ZIP");
  Put("C.TXT");
  FindRecord zips;
  FindRecord texts;
  FindRecord* own = dos().TransferArea();
  dos().SetTransferArea(&zips);
  ASSERT_TRUE(dos().FindFirst(At("*.ZIP"), 0).ok());
  dos().SetTransferArea(&texts);
  ASSERT_TRUE(dos().FindFirst(At("*.TXT"), 0).ok());
  EXPECT_EQ(std::string(texts.name.data()), "C.TXT");
  dos().SetTransferArea(&zips);
  std::set<std::string> found = {zips.name.data()};
  ASSERT_TRUE(dos().FindNext().ok());
  found.insert(zips.name.data());
  EXPECT_EQ(found, (std::set<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(dos().FindNext().error(), dos_error::kNoMoreFiles);
  dos().SetTransferArea(own);
  EXPECT_EQ(dos().TransferArea(), own);
}

TEST_P(ConformanceTest, DeviceInformationTellsFilesFromDevices) {
  Put("F.TXT", "data");
  DosHandle file = Open(At("F.TXT"), OpenAccess::kReadWrite);
  auto file_info = dos().DeviceInformation(file);
  ASSERT_TRUE(file_info.ok());
  EXPECT_EQ(file_info.value & device_info::kCharacterDevice, 0);
  EXPECT_EQ(file_info.value & device_info::kDriveMask, 2);
  EXPECT_NE(file_info.value & device_info::kNotWritten, 0);
  ASSERT_TRUE(dos().WriteFile(file, Bytes("x")).ok());
  EXPECT_EQ(dos().DeviceInformation(file).value & device_info::kNotWritten, 0);

  DosHandle nul = Open("NUL", OpenAccess::kWrite);
  auto nul_info = dos().DeviceInformation(nul);
  ASSERT_TRUE(nul_info.ok());
  EXPECT_NE(nul_info.value & device_info::kCharacterDevice, 0);
  EXPECT_NE(nul_info.value & device_info::kNullDevice, 0);
  EXPECT_EQ(nul_info.value &
                (device_info::kConsoleInput | device_info::kConsoleOutput),
            0);
}

TEST_P(ConformanceTest, NulSwallowsWrites) {
  for (const std::string& name :
       {std::string("NUL"), At("NUL"), At("nul.txt")}) {
    auto h = dos().OpenFile(name, OpenAccess::kReadWrite);
    ASSERT_TRUE(h.ok()) << name;
    auto written = dos().WriteFile(h.value, Bytes("gone"));
    ASSERT_TRUE(written.ok()) << name;
    EXPECT_EQ(written.value, 4u) << name;
    std::uint8_t buffer[4];
    EXPECT_EQ(dos().ReadFile(h.value, buffer).value, 0u) << name;
    EXPECT_FALSE(dos().InputReady(h.value).value) << name;
    EXPECT_TRUE(dos().CloseFile(h.value).ok()) << name;
  }
  EXPECT_FALSE(world_->Exists("NUL"));
  EXPECT_FALSE(world_->Exists("NUL.TXT"));
  EXPECT_EQ(dos().FindFirst(At("*.*"), 0).error(), dos_error::kNoMoreFiles);
}

TEST_P(ConformanceTest, InputReadyOnAFileIsFalseAtItsEnd) {
  Put("F.TXT", "ab");
  DosHandle h = Open(At("F.TXT"), OpenAccess::kRead);
  EXPECT_TRUE(dos().InputReady(h).value);
  dos().SeekFile(h, SeekOrigin::kEnd, 0);
  EXPECT_FALSE(dos().InputReady(h).value);
  const std::uint8_t byte = 'x';
  EXPECT_EQ(dos().WriteFile(h, {&byte, 1}).status.error(),
            dos_error::kAccessDenied);
}

TEST_P(ConformanceTest, RenameMovesTheFileAndRefusesAnExistingName) {
  Put("FROM.TXT", "moved");
  Put("TAKEN.TXT", "taken");
  world_->MakeDirectory("SUB");
  ASSERT_TRUE(dos().RenameFile(At("FROM.TXT"), At("TO.TXT")).ok());
  EXPECT_FALSE(world_->Exists("FROM.TXT"));
  EXPECT_EQ(world_->FileBytes("TO.TXT"), "moved");
  EXPECT_EQ(dos().RenameFile(At("TO.TXT"), At("TAKEN.TXT")).error(),
            dos_error::kAccessDenied);
  EXPECT_EQ(world_->FileBytes("TAKEN.TXT"), "taken");
  EXPECT_EQ(dos().RenameFile(At("NONE.TXT"), At("ANY.TXT")).error(),
            dos_error::kFileNotFound);
  ASSERT_TRUE(dos().RenameFile(At("to.txt"), At("SUB\\IN.TXT")).ok());
  EXPECT_EQ(world_->FileBytes("SUB\\IN.TXT"), "moved");
}

TEST_P(ConformanceTest, DirectoriesAreMadeEnteredAndRemoved) {
  // The scratch directory's name, taken before CD changes what root() says.
  const std::string base = world_->root() + "\\";
  ASSERT_TRUE(dos().MakeDirectory(base + "SUB").ok());
  EXPECT_TRUE(world_->Exists("SUB"));
  EXPECT_EQ(dos().MakeDirectory(base + "SUB").error(), dos_error::kAccessDenied);
  EXPECT_EQ(dos().MakeDirectory(base + "NONE\\SUB").error(),
            dos_error::kPathNotFound);

  ASSERT_TRUE(dos().ChangeDirectory(base + "sub").ok());
  auto made = dos().CreateFile("IN.TXT", 0);
  ASSERT_TRUE(made.ok());
  dos().CloseFile(made.value);
  EXPECT_EQ(world_->FileBytes("SUB\\IN.TXT"), "");
  EXPECT_EQ(dos().RemoveDirectory(base + "SUB").error(),
            dos_error::kCurrentDirectory);
  ASSERT_TRUE(dos().ChangeDirectory("..").ok());
  EXPECT_EQ(dos().ChangeDirectory(base + "NONE").error(),
            dos_error::kPathNotFound);

  EXPECT_EQ(dos().RemoveDirectory(base + "SUB").error(), dos_error::kAccessDenied);
  ASSERT_TRUE(dos().DeleteFile(base + "SUB\\IN.TXT").ok());
  ASSERT_TRUE(dos().RemoveDirectory(base + "SUB").ok());
  EXPECT_FALSE(world_->Exists("SUB"));
  Put("FILE.TXT", "x");
  EXPECT_EQ(dos().RemoveDirectory(base + "FILE.TXT").error(),
            dos_error::kPathNotFound);
  EXPECT_EQ(dos().ChangeDirectory(base + "FILE.TXT").error(),
            dos_error::kPathNotFound);
}

TEST_P(ConformanceTest, TheEnvironmentCanBeRewritten) {
  std::vector<std::string> changed = dos().EnvironmentStrings();
  changed.push_back("ADDED=yes");
  dos().SetEnvironmentStrings(changed);
  EXPECT_EQ(dos().EnvironmentStrings(), changed);
  EXPECT_EQ(dos().ChildReturnCode(), 0);
  EXPECT_FALSE(dos().TakeBreak());
}

TEST_P(ConformanceTest, FileIdentityTellsOneFileFromTwo) {
  Put("ONE.TXT");
  Put("TWO.TXT");
  world_->MakeDirectory("SUB");
  DosHandle a = Open(At("ONE.TXT"), OpenAccess::kRead);
  DosHandle b = Open(At("SUB\\..\\one.txt"), OpenAccess::kRead);
  DosHandle c = Open(At("TWO.TXT"), OpenAccess::kRead);
  auto ia = dos().GetFileIdentity(a);
  auto ib = dos().GetFileIdentity(b);
  auto ic = dos().GetFileIdentity(c);
  ASSERT_TRUE(ia.ok() && ib.ok() && ic.ok());
  EXPECT_EQ(ia.value, ib.value);
  EXPECT_NE(ia.value, ic.value);
}

// What another program wrote is committed through a handle that only reads.
TEST_P(ConformanceTest, ACommitThroughAReadingHandleSucceeds) {
  Put("F.TXT", "data");
  Put("RO.TXT", "data", attribute::kReadOnly);
  for (const char* name : {"F.TXT", "RO.TXT"}) {
    DosHandle h = Open(At(name), OpenAccess::kRead);
    EXPECT_TRUE(dos().CommitFile(h).ok()) << name;
    EXPECT_TRUE(dos().CloseFile(h).ok()) << name;
  }
}

TEST_P(ConformanceTest, DuplicatedHandlesShareTheirPosition) {
  Put("F.TXT", "abcdef");
  DosHandle h = Open(At("F.TXT"), OpenAccess::kRead);
  auto dup = dos().DuplicateHandle(h);
  ASSERT_TRUE(dup.ok());
  EXPECT_NE(dup.value, h);
  std::uint8_t two[2];
  ASSERT_EQ(dos().ReadFile(h, two).value, 2u);
  ASSERT_EQ(dos().ReadFile(dup.value, two).value, 2u);
  EXPECT_EQ(std::string(two, two + 2), "cd");
  EXPECT_TRUE(dos().CloseFile(dup.value).ok());
  ASSERT_EQ(dos().ReadFile(h, two).value, 2u);
  EXPECT_EQ(std::string(two, two + 2), "ef");
  // A forced duplicate shares the position too. Standard input is the
  // test process's own on a host: it is put back afterwards.
  auto input = dos().DuplicateHandle(kStandardInput);
  ASSERT_TRUE(input.ok());
  ASSERT_EQ(dos().SeekFile(h, SeekOrigin::kStart, 1).value, 1u);
  ASSERT_TRUE(dos().ForceDuplicateHandle(h, 0).ok());
  ASSERT_EQ(dos().ReadFile(0, two).value, 2u);
  EXPECT_EQ(std::string(two, two + 2), "bc");
  EXPECT_EQ(dos().ForceDuplicateHandle(h, 20).error(),
            dos_error::kInvalidHandle);
  EXPECT_EQ(dos().ForceDuplicateHandle(17, 0).error(),
            dos_error::kInvalidHandle);
  EXPECT_TRUE(dos().ForceDuplicateHandle(input.value, kStandardInput).ok());
  EXPECT_TRUE(dos().CloseFile(input.value).ok());
  EXPECT_TRUE(dos().CloseFile(h).ok());
}

TEST_P(ConformanceTest, AttributesOfFilesAndDirectories) {
  Put("F.TXT");
  world_->MakeDirectory("SUB");
  EXPECT_EQ(dos().GetFileAttributes(At("SUB")).value & attribute::kDirectory,
            attribute::kDirectory);
  EXPECT_EQ(dos().GetFileAttributes("C:\\").value & attribute::kDirectory,
            attribute::kDirectory);
  auto file = dos().GetFileAttributes(At("F.TXT"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value & (attribute::kDirectory | attribute::kReadOnly), 0);
  ASSERT_TRUE(dos().SetFileAttributes(At("F.TXT"), attribute::kReadOnly).ok());
  EXPECT_EQ(dos().OpenFile(At("F.TXT"), OpenAccess::kWrite).status.error(),
            dos_error::kAccessDenied);
  ASSERT_TRUE(dos().SetFileAttributes(At("F.TXT"), 0).ok());
  EXPECT_TRUE(dos().DeleteFile(At("F.TXT")).ok());
  EXPECT_EQ(dos().DeleteFile(At("SUB")).error(), dos_error::kAccessDenied);
  EXPECT_TRUE(world_->Exists("SUB"));
}

TEST_P(ConformanceTest, TheScratchDirectoryIsCurrent) {
  EXPECT_EQ(dos().CurrentDrive(), 2);
  auto dir = dos().CurrentDirectory(2);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ("C:\\" + dir.value, world_->root());
  EXPECT_NE(dir.value.front(), '\\');
}

TEST_P(ConformanceTest, AnUnknownDriveIsInvalid) {
  EXPECT_EQ(dos().CurrentDirectory('Q' - 'A').status.error(),
            dos_error::kInvalidDrive);
  EXPECT_EQ(dos().OpenFile("Q:\\X.TXT", OpenAccess::kRead).status.error(),
            dos_error::kPathNotFound);
}

TEST_P(ConformanceTest, StandardHandlesAreOpen) {
  for (DosHandle h : {kStandardInput, kStandardOutput, kStandardError}) {
    EXPECT_TRUE(dos().DeviceInformation(h).ok()) << h;
  }
  EXPECT_EQ(dos().DeviceInformation(19).status.error(),
            dos_error::kInvalidHandle);
}


// What CreateUnnamedFile makes, and what PlaceFile and CopyFileContents do
// with it.
TEST_P(ConformanceTest, AnUnnamedFileIsSeenOnlyOncePlaced) {
  Put("OTHER.TXT");
  std::vector<std::string> before = world_->AllNames();
  auto made = dos().CreateUnnamedFile(At(""));
  ASSERT_TRUE(made.ok()) << made.status.error();
  ASSERT_TRUE(dos().WriteFile(made.value, Bytes("new")).ok());
  EXPECT_EQ(Find(At("*.*"), 0x06), (std::vector<std::string>{"OTHER.TXT"}));
  EXPECT_EQ(dos().GetFileAttributes(At("NEW.TXT")).status.error(),
            dos_error::kFileNotFound);
  ASSERT_TRUE(dos().PlaceFile(made.value, At("NEW.TXT"), std::nullopt).ok());
  EXPECT_EQ(world_->FileBytes("NEW.TXT"), "new");
  ASSERT_TRUE(dos().CloseFile(made.value).ok());
  EXPECT_EQ(Find(At("*.*"), 0x06),
            (std::vector<std::string>{"NEW.TXT", "OTHER.TXT"}));

  // One closed before it is placed leaves nothing at all.
  before = world_->AllNames();
  auto dropped = dos().CreateUnnamedFile(At(""));
  ASSERT_TRUE(dropped.ok());
  ASSERT_TRUE(dos().WriteFile(dropped.value, Bytes("gone")).ok());
  ASSERT_TRUE(dos().CloseFile(dropped.value).ok());
  EXPECT_EQ(world_->AllNames(), before);
}

TEST_P(ConformanceTest, PlacingNeverTakesTheNameOfAnotherFile) {
  Put("TAKEN.TXT", "taken");
  auto made = dos().CreateUnnamedFile(At(""));
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(dos().WriteFile(made.value, Bytes("new")).ok());
  EXPECT_EQ(dos().PlaceFile(made.value, At("taken.txt"), std::nullopt).error(),
            dos_error::kFileExists);
  EXPECT_EQ(world_->FileBytes("TAKEN.TXT"), "taken");

  // Told to replace one file, it leaves another that took the name alone.
  DosHandle held = Open(At("TAKEN.TXT"), OpenAccess::kRead);
  auto first = dos().GetFileIdentity(held);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(dos().DeleteFile(At("TAKEN.TXT")).ok());
  Put("TAKEN.TXT", "intruder");
  EXPECT_EQ(dos().PlaceFile(made.value, At("TAKEN.TXT"), first.value).error(),
            dos_error::kFileExists);
  EXPECT_EQ(world_->FileBytes("TAKEN.TXT"), "intruder");

  DosHandle now = Open(At("TAKEN.TXT"), OpenAccess::kRead);
  auto second = dos().GetFileIdentity(now);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(dos().CloseFile(now).ok());
  ASSERT_TRUE(dos().PlaceFile(made.value, At("TAKEN.TXT"), second.value).ok());
  EXPECT_EQ(world_->FileBytes("TAKEN.TXT"), "new");
  ASSERT_TRUE(dos().CloseFile(made.value).ok());
  ASSERT_TRUE(dos().CloseFile(held).ok());
  EXPECT_EQ(Find(At("*.*"), 0x06), (std::vector<std::string>{"TAKEN.TXT"}));
}

TEST_P(ConformanceTest, CopyFileContentsCopiesTheDataAndTheDate) {
  std::string data;
  for (int i = 0; data.size() < 300 * 1024; ++i) data += std::to_string(i);
  FileToPut file;
  file.bytes = data;
  file.year = 1991;
  file.second = 24;
  world_->PutFile("SRC.ZIP", file);
  Put("LONGER.ZIP", std::string(400 * 1024, 'x'));
  DosHandle source = Open(At("SRC.ZIP"), OpenAccess::kRead);
  DosHandle longer = Open(At("LONGER.ZIP"), OpenAccess::kReadWrite);
  auto made = dos().CreateUnnamedFile(At(""));
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(dos().CopyFileContents(source, made.value).ok());
  ASSERT_TRUE(dos().CopyFileContents(source, longer).ok());
  ASSERT_TRUE(dos().PlaceFile(made.value, At("COPY.ZIP"), std::nullopt).ok());
  auto stamp = dos().GetFileDateTime(source);
  auto copied = dos().GetFileDateTime(made.value);
  ASSERT_TRUE(stamp.ok() && copied.ok());
  EXPECT_EQ(copied.value, stamp.value);
  for (DosHandle h : {source, longer, made.value}) {
    ASSERT_TRUE(dos().CloseFile(h).ok());
  }
  EXPECT_EQ(world_->FileBytes("COPY.ZIP"), data);
  EXPECT_EQ(world_->FileBytes("LONGER.ZIP"), data);
}

TEST_P(ConformanceTest, AScratchFileIsMadeOnlyUnderAFreeName) {
  Put("OLD.$$$", "old contents");
  world_->MakeDirectory("SUB");
  for (const char* taken : {"OLD.$$$", "old.$$$", "SUB", "NUL"}) {
    EXPECT_EQ(dos().CreateScratchFile(At(taken)).status.error(),
              dos_error::kFileExists)
        << taken;
  }
  auto made = dos().CreateScratchFile(At("NEW.$$$"));
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(dos().WriteFile(made.value, Bytes("mine")).ok());
  ASSERT_TRUE(dos().CloseFile(made.value).ok());
  EXPECT_EQ(dos().CreateScratchFile(At("NEW.$$$")).status.error(),
            dos_error::kFileExists);
  EXPECT_EQ(world_->FileBytes("OLD.$$$"), "old contents");
  EXPECT_EQ(world_->FileBytes("NEW.$$$"), "mine");
  EXPECT_TRUE(dos().DeleteFile(At("NEW.$$$")).ok());
}

TEST_P(ConformanceTest, DatesAndTimesThatAreNoneAreRefused) {
  for (SystemDate date : {SystemDate{1979, 12, 31, 0}, SystemDate{2100, 1, 1, 0},
                          SystemDate{1995, 2, 29, 0}, SystemDate{1995, 13, 1, 0},
                          SystemDate{1995, 4, 31, 0}}) {
    EXPECT_EQ(dos().SetDate(date).error(), dos_error::kInvalidData)
        << date.year << "-" << int{date.month} << "-" << int{date.day};
  }
  for (SystemTime time : {SystemTime{24, 0, 0, 0}, SystemTime{1, 60, 0, 0},
                          SystemTime{1, 0, 60, 0}, SystemTime{1, 0, 0, 100}}) {
    EXPECT_EQ(dos().SetTime(time).error(), dos_error::kInvalidData)
        << int{time.hour} << ":" << int{time.minute};
  }
  SystemDate today = dos().GetDate();
  EXPECT_GE(today.year, 1980);
  EXPECT_LE(today.weekday, 6);
  SystemTime now = dos().GetTime();
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.hundredths, 100);
}

TEST_P(ConformanceTest, DiskSpaceAndVolumeOfADirectory) {
  world_->MakeDirectory("SUB");
  for (const std::string& directory : {std::string(), std::string("C:"),
                                       At("SUB"), world_->root()}) {
    auto space = dos().DiskFreeSpace(directory);
    ASSERT_TRUE(space.ok()) << directory;
    EXPECT_GT(space.value.total_bytes, 0u) << directory;
    EXPECT_LE(space.value.free_bytes, space.value.total_bytes) << directory;
    EXPECT_TRUE(dos().GetVolumeInfo(directory).ok()) << directory;
  }
  EXPECT_EQ(dos().DiskFreeSpace(At("NOSUCH")).status.error(),
            dos_error::kPathNotFound);
  EXPECT_EQ(dos().DiskFreeSpace("Q:").status.error(), dos_error::kInvalidDrive);
  EXPECT_GE(dos().MaxEnvironmentLength(), 32767u);
}

std::string KindName(const ::testing::TestParamInfo<WorldKind>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Simulated, ConformanceTest,
                         ::testing::Values(WorldKind{"Simulated",
                                                     MakeSimulatedWorld}),
                         KindName);

#ifdef PLATFORM_TEST_WITH_HOST
INSTANTIATE_TEST_SUITE_P(
    Host, ConformanceTest,
    ::testing::Values(WorldKind{"Host", MakeHostWorld},
                      WorldKind{"HostWithoutFastPaths",
                                MakeHostWorldWithoutFastPaths}),
    KindName);
#endif

}  // namespace
}  // namespace platform::testing
