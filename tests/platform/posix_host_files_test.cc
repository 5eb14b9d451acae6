// The POSIX host's files and handles: Samba's attribute values and the write
// bit, date clamping, devices, host errors and what the machine keeps.
#include "tests/platform/posix_host_fixture.h"

namespace platform::posix {
namespace {

// --- Attributes ------------------------------------------------------------

std::string Blob(std::uint16_t version, std::uint32_t valid,
                 std::uint32_t attributes) {
  std::string blob(24, '\0');  // empty string, pad, then the record
  blob[2] = static_cast<char>(version & 0xFF);
  blob[3] = static_cast<char>(version >> 8);
  blob[4] = static_cast<char>(version & 0xFF);  // union level
  for (int i = 0; i < 4; ++i) {
    blob[8 + i] = static_cast<char>(valid >> (8 * i));
    blob[12 + i] = static_cast<char>(attributes >> (8 * i));
  }
  return blob;
}

TEST(DosAttributeValues, AreParsedAsSambaStoresThem) {
  struct Case {
    std::string name;
    std::string value;
    std::optional<std::uint8_t> attributes;
  };
  const std::vector<Case> cases = {
      {"hex", "0x22", 0x22},
      {"hex with NUL", std::string("0x26\0", 5), 0x26},
      {"hex upper digits", "0X2A", 0x2A},
      {"hex one digit", "0x2", 0x02},
      {"hex with junk", "0x2g", std::nullopt},
      {"hex without digits", "0x", std::nullopt},
      {"text", "hidden", std::nullopt},
      {"empty", "", std::nullopt},
      {"version 4", Blob(4, 1, 0x26), 0x26},
      {"version 5", Blob(5, 1, 0x02), 0x02},
      {"version 5 high bits", Blob(5, 0x0F, 0x1024), 0x24},
      {"attributes not valid", Blob(4, 0x10, 0x26), std::nullopt},
      {"version 3", Blob(3, 1, 0x26), std::nullopt},
      {"cut short", Blob(4, 1, 0x26).substr(0, 13), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseDosAttributeValue(c.value), c.attributes);
  }
  EXPECT_EQ(FormatDosAttributeValue(0x22), "0x22");
  EXPECT_EQ(FormatDosAttributeValue(0x02), "0x2");
  EXPECT_EQ(FormatDosAttributeValue(0x00), "0x0");
  EXPECT_EQ(FormatDosAttributeValue(0xA0), "0xa0");
}

TEST_F(HostTest, AttributesComeFromTheStoredValueAndTheWriteBit) {
  Put("probe", "");
  if (!WriteDosAttributeValue(Path("probe"), "0x2")) {
    GTEST_SKIP() << "no extended attributes here";
  }
  struct Case {
    std::string value;
    std::uint8_t attributes;
  };
  const std::vector<Case> cases = {
      {"0x22", 0x22},
      {"0x11", 0x00},  // read-only and directory bits
                       // are not taken from it
      {Blob(4, 1, 0x06), 0x06},
      {Blob(5, 1, 0x24), 0x24},
      {"nonsense", 0x00},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteDosAttributeValue(Path("probe"), c.value));
    EXPECT_EQ(host_->GetFileAttributes("PROBE").value, c.attributes) << c.value;
  }
  EXPECT_EQ(host_->SetFileAttributes("PROBE",
                                     attribute::kHidden | attribute::kArchive),
            DosStatus::Ok());
  EXPECT_EQ(ReadDosAttributeValue(Path("probe")), "0x22");
  EXPECT_EQ(Listing(*host_, "*.*"), std::vector<std::string>{});
  EXPECT_EQ(Listing(*host_, "*.*", attribute::kHidden),
            std::vector<std::string>{"PROBE"});
}

TEST_F(HostTest, ReadOnlyIsTheOwnersWriteBitAndIsEnforced) {
  Put("ro.txt", "keep");
  ASSERT_EQ(host_->SetFileAttributes("RO.TXT", attribute::kReadOnly),
            DosStatus::Ok());
  EXPECT_EQ(fs::status(Path("ro.txt")).permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_EQ(host_->GetFileAttributes("RO.TXT").value & attribute::kReadOnly,
            attribute::kReadOnly);
  const DosStatus denied = Err(dos_error::kAccessDenied);
  EXPECT_EQ(host_->OpenFile("RO.TXT", OpenAccess::kWrite).status, denied);
  EXPECT_EQ(host_->OpenFile("RO.TXT", OpenAccess::kReadWrite).status, denied);
  EXPECT_EQ(host_->CreateFile("RO.TXT", 0).status, denied);
  EXPECT_EQ(host_->DeleteFile("RO.TXT"), denied);
  EXPECT_EQ(host_->RenameFile("RO.TXT", "OTHER.TXT"), denied);
  EXPECT_EQ(ReadViaDos(*host_, "RO.TXT").value, "keep");
  EXPECT_EQ(host_->ExtendedError(), dos_error::kAccessDenied);

  ASSERT_EQ(host_->SetFileAttributes("RO.TXT", 0), DosStatus::Ok());
  EXPECT_NE(fs::status(Path("ro.txt")).permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_EQ(host_->DeleteFile("RO.TXT"), DosStatus::Ok());
}

// --- Dates -------------------------------------------------------------------

std::time_t LocalTime(int year, int month, int day, int hour, int minute,
                      int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

TEST_F(HostTest, DatesAreClampedToWhatDosCanHold) {
  struct Case {
    std::string name;
    std::time_t mtime;
    FileDateTime expected;
  };
  const std::vector<Case> cases = {
      {"1970", 0, {PackDate(1980, 1, 1), PackTime(0, 0, 0)}},
      {"1979",
       LocalTime(1979, 12, 31, 23, 59, 59),
       {PackDate(1980, 1, 1), PackTime(0, 0, 0)}},
      {"1994",
       LocalTime(1994, 3, 14, 12, 30, 10),
       {PackDate(1994, 3, 14), PackTime(12, 30, 10)}},
      {"2107",
       LocalTime(2107, 12, 31, 23, 59, 59),
       {PackDate(2107, 12, 31), PackTime(23, 59, 58)}},
      {"2200",
       LocalTime(2200, 6, 1, 8, 0, 0),
       {PackDate(2107, 12, 31), PackTime(23, 59, 58)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("dated.txt", "x");
    ASSERT_TRUE(SetModificationTime(Path("dated.txt"), c.mtime));
    DosResult<DosHandle> open = host_->OpenFile("DATED.TXT", OpenAccess::kRead);
    ASSERT_TRUE(open.ok());
    EXPECT_EQ(host_->GetFileDateTime(open.value).value, c.expected);
    host_->CloseFile(open.value);
    ASSERT_TRUE(host_->FindFirst("DATED.TXT", 0).ok());
    EXPECT_EQ(host_->TransferArea()->date, c.expected.date);
    EXPECT_EQ(host_->TransferArea()->time, c.expected.time);
  }
}

TEST_F(HostTest, SetFileDateTimeSetsTheModificationTime) {
  DosResult<DosHandle> file = host_->CreateFile("STAMP.TXT", 0);
  ASSERT_TRUE(file.ok());
  FileDateTime stamp{PackDate(1994, 3, 14), PackTime(12, 30, 10)};
  EXPECT_EQ(host_->SetFileDateTime(file.value, stamp), DosStatus::Ok());
  host_->CloseFile(file.value);
  auto mtime = fs::last_write_time(Path("STAMP.TXT"));
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(mtime).time_since_epoch());
  EXPECT_EQ(seconds.count(), LocalTime(1994, 3, 14, 12, 30, 10));
}

// Creating over an existing file empties it and dates it now, whether or
// not it held anything, and keeps its inode (DOS's create keeps the
// directory entry); a hidden one is no longer hidden.
TEST_F(HostTest, CreatingOverAFileEmptiesItAndDatesItNow) {
  for (const std::string& bytes : {std::string(), std::string(5000, 'x')}) {
    SCOPED_TRACE(bytes.size());
    Put("OLD.TXT", bytes);
    ASSERT_TRUE(SetModificationTime(Path("OLD.TXT"),
                                    LocalTime(1990, 1, 1, 12, 0, 0)));
    bool hidden = WriteDosAttributeValue(Path("OLD.TXT"), "0x2");
    struct stat before;
    ASSERT_EQ(stat(Path("OLD.TXT").c_str(), &before), 0);
    DosResult<DosHandle> file = host_->CreateFile("OLD.TXT", 0);
    ASSERT_TRUE(file.ok());
    host_->CloseFile(file.value);
    struct stat after;
    ASSERT_EQ(stat(Path("OLD.TXT").c_str(), &after), 0);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_GE(after.st_mtime, std::time(nullptr) - 60);
    if (hidden) {
      EXPECT_EQ(host_->GetFileAttributes("OLD.TXT").value & attribute::kHidden,
                0);
    }
  }
}

// --- Devices and handles ---------------------------------------------------

TEST_F(HostTest, DeviceNamesNameDevicesInAnyDirectory) {
  fs::create_directories(Path("Sub"));
  const CriticalError not_ready{critical_error::kNotReady, false};
  struct Case {
    std::string path;
    DosStatus status;
    std::uint16_t info;
  };
  const std::vector<Case> cases = {
      {"NUL", DosStatus::Ok(), 0x84},
      {"nul.txt", DosStatus::Ok(), 0x84},
      {"SUB\\NUL", DosStatus::Ok(), 0x84},
      {Root() + "\\SUB\\NUL.ZIP", DosStatus::Ok(), 0x84},
      {"NOSUCH\\NUL", Err(dos_error::kPathNotFound), 0},
      {"PRN", DosStatus::Critical(not_ready), 0},
      {"LPT1.TXT", DosStatus::Critical(not_ready), 0},
      {"SUB\\COM2", DosStatus::Critical(not_ready), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DosResult<DosHandle> open = host_->OpenFile(c.path, OpenAccess::kWrite);
    EXPECT_EQ(open.status, c.status);
    if (!open.ok()) continue;
    EXPECT_EQ(host_->DeviceInformation(open.value).value, c.info);
    const std::uint8_t byte = 'x';
    EXPECT_EQ(host_->WriteFile(open.value, {&byte, 1}).value, 1u);
    host_->CloseFile(open.value);
  }
  EXPECT_EQ(HostNames(), std::set<std::string>{"Sub"});
  EXPECT_EQ(HostNames("Sub"), std::set<std::string>{});
}

TEST_F(HostTest, FileHandlesReportTheDriveAndWhetherWritten) {
  DosResult<DosHandle> file = host_->CreateFile("W.TXT", 0);
  ASSERT_TRUE(file.ok());
  EXPECT_GE(file.value, 5);
  EXPECT_EQ(host_->DeviceInformation(file.value).value, 0x42);
  const std::uint8_t bytes[] = {'a', 'b'};
  EXPECT_EQ(host_->WriteFile(file.value, bytes).value, 2u);
  EXPECT_EQ(host_->DeviceInformation(file.value).value, 0x02);
  EXPECT_EQ(host_->SeekFile(file.value, SeekOrigin::kStart, 1).value, 1u);
  EXPECT_EQ(host_->WriteFile(file.value, {}).value, 0u);
  EXPECT_EQ(HostBytes("W.TXT"), "a");
  EXPECT_EQ(host_->CommitFile(file.value), DosStatus::Ok());
  EXPECT_EQ(host_->CloseFile(file.value), DosStatus::Ok());
  EXPECT_EQ(host_->CloseFile(file.value), Err(dos_error::kInvalidHandle));
  EXPECT_EQ(host_->DeviceInformation(file.value).status,
            Err(dos_error::kInvalidHandle));
}

// --- Host errors -------------------------------------------------------------

TEST(HostErrors, MapToDosErrorsAndCriticalErrors) {
  const auto disk = [](std::uint8_t code) {
    return DosStatus::Critical({code, true});
  };
  struct Case {
    int error;
    HostCall call;
    DosStatus status;
    std::uint16_t extended;
  };
  const std::vector<Case> cases = {
      {ENOENT, HostCall::kOther, Err(2), 2},
      {ENOENT, HostCall::kDirectoryOnTheWay, Err(3), 3},
      {ENOTDIR, HostCall::kOther, Err(3), 3},
      {ENAMETOOLONG, HostCall::kOther, Err(3), 3},
      {EMFILE, HostCall::kOther, Err(4), 4},
      {ENFILE, HostCall::kCreate, Err(4), 4},
      {EACCES, HostCall::kOther, Err(5), 5},
      {EPERM, HostCall::kWrite, Err(5), 5},
      {EISDIR, HostCall::kOther, Err(5), 5},
      {EBADF, HostCall::kRead, Err(6), 6},
      {ENOMEM, HostCall::kOther, Err(8), 8},
      {ENOEXEC, HostCall::kOther, Err(11), 11},
      {EXDEV, HostCall::kOther, Err(17), 17},
      {EEXIST, HostCall::kCreate, Err(0x50), 0x50},
      {ENOSPC, HostCall::kCreate, Err(0x52), 0x52},
      {ENOSPC, HostCall::kWrite, disk(critical_error::kWriteFault), 0x1D},
      {EROFS, HostCall::kCreate, disk(critical_error::kWriteProtected), 0x13},
      {EIO, HostCall::kRead, disk(critical_error::kReadFault), 0x1E},
      {EIO, HostCall::kWrite, disk(critical_error::kWriteFault), 0x1D},
      {EIO, HostCall::kOther, disk(critical_error::kGeneralFailure), 0x1F},
      {EINVAL, HostCall::kOther, Err(5), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    DosStatus status = MapHostError(c.error, c.call);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ExtendedErrorOf(status), c.extended);
  }
  EXPECT_EQ(ExtendedErrorOf(DosStatus::Ok()), 0);
}

TEST_F(HostTest, ExtendedErrorIsThatOfTheLastFailure) {
  EXPECT_EQ(host_->ExtendedError(), 0);
  EXPECT_FALSE(host_->OpenFile("NONE.TXT", OpenAccess::kRead).ok());
  EXPECT_EQ(host_->ExtendedError(), dos_error::kFileNotFound);
  EXPECT_FALSE(host_->OpenFile("PRN", OpenAccess::kWrite).ok());
  EXPECT_EQ(host_->ExtendedError(), 0x13 + critical_error::kNotReady);
}

TEST_F(HostTest, AFullDiskIsAShortWriteNotAnError) {
  // A device node is not a file the host opens, so the full disk is a small
  // file system of its own.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  fs::create_directories(Path("small"));
  if (mount("tmpfs", Path("small").c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "tmpfs could not be mounted here";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{Path("small")};
  DosResult<DosHandle> file = host_->CreateFile("SMALL\\FULL.DAT", 0);
  ASSERT_TRUE(file.ok());
  const std::vector<std::uint8_t> bytes(64 * 1024, 'a');
  DosResult<std::size_t> first = host_->WriteFile(file.value, bytes);
  EXPECT_EQ(first.status, DosStatus::Ok());
  EXPECT_LT(first.value, bytes.size());
  DosResult<std::size_t> second = host_->WriteFile(file.value, bytes);
  EXPECT_EQ(second.status, DosStatus::Ok());
  EXPECT_EQ(second.value, 0u);
  host_->CloseFile(file.value);
}

TEST_F(HostTest, IdentityTellsTwoNamesOfOneFileFromTwoFiles) {
  Put("one.txt", "1");
  Put("two.txt", "2");
  fs::create_hard_link(Path("one.txt"), Path("link.txt"));
  auto identity = [&](const std::string& path) {
    DosResult<DosHandle> open = host_->OpenFile(path, OpenAccess::kRead);
    EXPECT_TRUE(open.ok());
    FileIdentity id = host_->GetFileIdentity(open.value).value;
    host_->CloseFile(open.value);
    return id;
  };
  EXPECT_EQ(identity("ONE.TXT"), identity("LINK.TXT"));
  EXPECT_NE(identity("ONE.TXT"), identity("TWO.TXT"));
}

TEST_F(HostTest, InputReadyOnAPipeWaitsForTheWriter) {
  std::FILE* pipe = popen("sleep 0.2; printf ab", "r");
  ASSERT_NE(pipe, nullptr);
  const auto handle = static_cast<DosHandle>(fileno(pipe));
  EXPECT_EQ(host_->DeviceInformation(handle).value & 0x80, 0);
  EXPECT_TRUE(host_->InputReady(handle).value);
  std::uint8_t buffer[8];
  std::size_t got = 0;
  while (got < 2) {
    DosResult<std::size_t> n =
        host_->ReadFile(handle, std::span(buffer).subspan(got));
    ASSERT_TRUE(n.ok());
    if (n.value == 0) break;
    got += n.value;
  }
  EXPECT_EQ(got, 2u);
  EXPECT_FALSE(host_->InputReady(handle).value);
  pclose(pipe);
}

TEST_F(HostTest, DirectConsoleOutputFollowsTheRedirectionOfHandleOne) {
  std::fflush(stdout);
  DosResult<DosHandle> saved = host_->DuplicateHandle(kStandardOutput);
  ASSERT_TRUE(saved.ok());
  DosResult<DosHandle> file = host_->CreateFile("REPORT.TXT", 0);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(host_->ForceDuplicateHandle(file.value, kStandardOutput),
            DosStatus::Ok());
  DosStatus first = host_->DirectConsoleOutput('O');
  DosStatus second = host_->DirectConsoleOutput('K');
  ASSERT_EQ(host_->ForceDuplicateHandle(saved.value, kStandardOutput),
            DosStatus::Ok());
  host_->CloseFile(saved.value);
  host_->CloseFile(file.value);
  EXPECT_EQ(first, DosStatus::Ok());
  EXPECT_EQ(second, DosStatus::Ok());
  EXPECT_EQ(HostBytes("REPORT.TXT"), "OK");
}

TEST(HostMachine, KeepsWhatWasSet) {
  PosixHost host(PosixHost::Options{"tail", {"A=1"}, "/"});
  EXPECT_EQ(host.CommandTailBytes(), "tail\r");
  EXPECT_EQ(host.EnvironmentStrings(), std::vector<std::string>{"A=1"});
  EXPECT_EQ(host.Version().major, 5);
  EXPECT_EQ(host.Version().minor, 0);
  host.SetBreakChecking(true);
  EXPECT_TRUE(host.BreakChecking());
  host.SetInterruptVector(0x24, 0x12345678);
  EXPECT_EQ(host.GetInterruptVector(0x24), 0x12345678u);
  EXPECT_EQ(host.GetInterruptVector(0x23), 0u);
  EXPECT_EQ(host.ResizeProgramMemory(0x0123).value, 0x0123);
  EXPECT_EQ(host.ProgramMemory(), 0x0123);
  host.SetCursorPosition({4, 7});
  EXPECT_EQ(host.GetCursorPosition(), (CursorPosition{4, 7}));
  host.SetCursorShape({0, 12});
  EXPECT_EQ(host.GetCursorShape(), (CursorShape{0, 12}));
  EXPECT_EQ(host.MaxFullNameLength(), 4095u);
  EXPECT_GE(host.MaxCommandLength(), 32u * 1024);
  EXPECT_EQ(host.MaxNameLength(), 255u);
  EXPECT_EQ(host.PathSeparators(), "\\:/");
}

}  // namespace
}  // namespace platform::posix
