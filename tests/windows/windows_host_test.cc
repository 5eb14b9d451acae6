// What only the Windows host has: names in the OEM code page, the volume's
// short names, devices that no name may reach, the raw command tail, cmd.exe
// handed the suite's own programs by their full paths, and unplaced files
// that no killed copy leaves behind.
#include <gtest/gtest.h>
#include <windows.h>
#undef CreateFile
#undef DeleteFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef RemoveDirectory

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"
#include "tests/support/files.h"

namespace platform::windows {
namespace {

namespace fs = std::filesystem;

// Starts the program that holds an unplaced file in `directory` and waits
// until it holds it; nothing when it cannot.
std::optional<PROCESS_INFORMATION> StartHolder(const std::wstring& directory) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!CreatePipe(&reader, &writer, &inherit, 0)) return std::nullopt;
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = writer;
  startup.hStdError = writer;
  std::wstring line =
      L"\"" + test_support::NativePath(HOLD_UNPLACED).wstring() + L"\"";
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  PROCESS_INFORMATION child{};
  BOOL started =
      CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0,
                     nullptr, directory.c_str(), &startup, &child);
  CloseHandle(writer);
  std::string said;
  char buffer[64];
  DWORD got = 0;
  while (started && said.find("held") == std::string::npos &&
         ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    said.append(buffer, got);
  }
  CloseHandle(reader);
  if (!started) return std::nullopt;
  if (said.find("held") == std::string::npos) {
    TerminateProcess(child.hProcess, 99);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return std::nullopt;
  }
  return child;
}

class WindowsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    static unsigned counter = 0;
    do {
      directory_ = std::wstring(temp, n) + L"WH" +
                   std::to_wstring(GetCurrentProcessId()) + L"_" +
                   std::to_wstring(++counter);
    } while (!CreateDirectoryW(directory_.c_str(), nullptr));
    WindowsHost::Options options;
    options.environment = ProcessEnvironment();
    options.working_directory = directory_;
    host_ = std::make_unique<WindowsHost>(std::move(options));
  }
  void TearDown() override {
    host_.reset();
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  void Put(const std::wstring& name, const std::string& bytes) {
    std::ofstream out(fs::path(directory_) / name, std::ios::binary);
    out << bytes;
  }
  std::vector<std::string> Find(const std::string& pattern) {
    std::vector<std::string> names;
    for (DosStatus s = host_->FindFirst(pattern, 0); s.ok();
         s = host_->FindNext()) {
      names.push_back(host_->TransferArea()->name.data());
    }
    return names;
  }

  // The names of the directory's unplaced files.
  std::vector<std::wstring> Unplaced() {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      std::wstring name = entry.path().filename().wstring();
      if (name.rfind(L"~unplaced-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  std::wstring directory_;
  std::unique_ptr<WindowsHost> host_;
};

TEST_F(WindowsHostTest, AnOemNameRoundTripsThroughUtf16) {
  // "café.txt" in the console's code page.
  std::string name = OemOf(L"caf\u00e9.txt");
  ASSERT_EQ(WideOf(name), L"caf\u00e9.txt") << "the OEM code page lacks \u00e9";
  auto made = host_->CreateFile(name, 0);
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE(host_->CloseFile(made.value).ok());
  EXPECT_TRUE(fs::exists(fs::path(directory_) / L"caf\u00e9.txt"));
  EXPECT_EQ(Find("*.TXT"), std::vector<std::string>{AsciiUpper(name)});
  EXPECT_EQ(host_->LongFileName(name).value, name);
}

TEST_F(WindowsHostTest, ALongNameIsListedAndFoundByItsShortName) {
  Put(L"photos-2019.zip", "PK");
  std::vector<std::string> listed = Find("*.ZIP");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(IsValidShortName(listed[0])) << listed[0];
  EXPECT_NE(listed[0].find('~'), std::string::npos) << listed[0];
  auto opened = host_->OpenFile(listed[0], OpenAccess::kRead);
  ASSERT_TRUE(opened.ok()) << listed[0];
  host_->CloseFile(opened.value);
  EXPECT_EQ(host_->LongFileName(listed[0]).value, "photos-2019.zip");
}

TEST(HostNamesTest, TheSuitesShortNameWhereTheVolumeKeepsNone) {
  struct Case {
    const wchar_t* name;
    const wchar_t* alternate;
    std::string prefix;  // what the listed name starts with
    std::string extension;
  };
  const Case cases[] = {
      {L"README", L"", "README", ""},
      {L"a.zip", L"", "A.ZIP", ""},
      {L"photos-2019.zip", L"PHOTOS~1.ZIP", "PHOTOS~1.ZIP", ""},
      {L"photos-2019.zip", L"", "PHOTO~", ".ZIP"},
      {L".profile", L"", "PROFI~", ""},
      {L"a b c.text", L"", "ABC~", ".TEX"},
  };
  for (const Case& c : cases) {
    std::string listed = DosNameOf(c.name, c.alternate);
    EXPECT_TRUE(IsValidShortName(listed)) << listed;
    EXPECT_EQ(listed.rfind(c.prefix, 0), 0u) << listed;
    if (!c.extension.empty()) {
      EXPECT_EQ(listed.substr(listed.size() - c.extension.size()), c.extension)
          << listed;
      EXPECT_EQ(listed.find('.'), 8u) << listed;
    }
  }
  EXPECT_NE(DosNameOf(L"photos-2019.zip", L""),
            DosNameOf(L"photos-2020.zip", L""));
}

TEST_F(WindowsHostTest, DeviceNamesReachNoPortAndNoFile) {
  struct Case {
    const char* path;
    bool opens;
  };
  const Case cases[] = {
      {"NUL", true},      {"nul.zip", true}, {"SUB\\NUL", true},
      {"AUX.ZIP", false}, {"COM1", false},   {"lpt1.txt", false},
      {"PRN", false},     {"CLOCK$", false},
  };
  for (const Case& c : cases) {
    auto opened = host_->OpenFile(c.path, OpenAccess::kWrite);
    EXPECT_EQ(opened.ok(), c.opens) << c.path;
    if (opened.ok()) {
      host_->CloseFile(opened.value);
    } else {
      ASSERT_TRUE(opened.status.critical().has_value()) << c.path;
      EXPECT_EQ(opened.status.critical()->code, critical_error::kNotReady);
      EXPECT_FALSE(opened.status.critical()->disk);
    }
  }
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(WindowsHostTest, PathsAreTakenApartAsDosTakesThem) {
  Put(L"A.TXT", "a");
  fs::create_directory(fs::path(directory_) / L"SUB");
  struct Case {
    const char* path;
    std::uint16_t error;  // 0: opens
  };
  const Case cases[] = {
      {"A.TXT", 0},
      {"a.txt", 0},
      {".\\A.TXT", 0},
      {"SUB\\..\\A.TXT", 0},
      {"SUB/../a.txt", 0},
      {"A.TXT.", 0},
      {"NONE.TXT", dos_error::kFileNotFound},
      {"NODIR\\A.TXT", dos_error::kPathNotFound},
      {"Q:\\A.TXT", dos_error::kPathNotFound},
      {"A?.TXT", dos_error::kPathNotFound},
  };
  for (const Case& c : cases) {
    auto opened = host_->OpenFile(c.path, OpenAccess::kRead);
    EXPECT_EQ(opened.status.error(), c.error) << c.path;
    if (opened.ok()) host_->CloseFile(opened.value);
  }
}

TEST_F(WindowsHostTest, TheEnvironmentHasDosNames) {
  bool comspec = false;
  for (const std::string& entry : host_->EnvironmentStrings()) {
    std::string name = entry.substr(0, entry.find('=', 1));
    EXPECT_EQ(name, AsciiUpper(name)) << entry;
    if (name == "COMSPEC") comspec = true;
  }
  EXPECT_TRUE(comspec);
}

TEST_F(WindowsHostTest, ChangingDirectoryMovesRelativeNames) {
  fs::create_directory(fs::path(directory_) / L"Sub");
  Put(L"Sub\\IN.TXT", "in");
  ASSERT_TRUE(host_->ChangeDirectory("SUB").ok());
  std::string current = host_->CurrentDirectory(2).value;
  EXPECT_EQ(current.substr(current.size() - 4), "\\Sub");
  auto opened = host_->OpenFile("IN.TXT", OpenAccess::kRead);
  EXPECT_TRUE(opened.ok());
  if (opened.ok()) host_->CloseFile(opened.value);
  EXPECT_EQ(host_->RemoveDirectory("..\\SUB").error(),
            dos_error::kCurrentDirectory);
  EXPECT_EQ(host_->ChangeDirectory("NODIR").error(), dos_error::kPathNotFound);
}

TEST_F(WindowsHostTest, AKilledCopyLeavesNoUnplacedFileBehind) {
  std::optional<PROCESS_INFORMATION> child = StartHolder(directory_);
  ASSERT_TRUE(child.has_value()) << "the holder did not start";
  std::vector<std::wstring> held = Unplaced();
  EXPECT_EQ(held.size(), 1u);
  // A copy into the directory meanwhile leaves the held file alone.
  auto other = host_->CreateUnnamedFile("");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(Unplaced().size(), 2u);
  ASSERT_TRUE(host_->CloseFile(other.value).ok());
  EXPECT_EQ(Unplaced(), held);
  TerminateProcess(child->hProcess, 99);
  EXPECT_EQ(WaitForSingleObject(child->hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(child->hThread);
  CloseHandle(child->hProcess);
  // The next copy into the directory finds nothing left over.
  auto next = host_->CreateUnnamedFile("");
  ASSERT_TRUE(next.ok());
  ASSERT_TRUE(host_->CloseFile(next.value).ok());
  EXPECT_TRUE(Unplaced().empty());
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(WindowsHostTest, ACopyRemovesTheUnplacedFilesThatNobodyHolds) {
  enum class Kind { kFile, kReadOnly, kHeldByCopy, kHeldByReader, kDirectory };
  struct Case {
    const wchar_t* name;
    Kind kind;
    bool stays;
  };
  const Case cases[] = {
      {L"~unplaced-1-2-3", Kind::kFile, false},
      {L"~unplaced-4-5-6", Kind::kReadOnly, false},
      {L"~unplaced-7-8-9", Kind::kHeldByCopy, true},
      {L"~unplaced-10-11-12", Kind::kHeldByReader, true},
      {L"~unplaced-13-14-15", Kind::kDirectory, true},
      {L"~unplaced-notes.txt", Kind::kFile, true},
      {L"~unplaced-16-17", Kind::kFile, true},
      {L"~unplaced-18-19-20-", Kind::kFile, true},
      {L"A.ZIP", Kind::kFile, true},
  };
  std::vector<HANDLE> holders;
  for (const Case& c : cases) {
    std::wstring path = directory_ + L"\\" + c.name;
    if (c.kind == Kind::kDirectory) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
      continue;
    }
    Put(c.name, "PK");
    if (c.kind == Kind::kReadOnly) {
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (c.kind == Kind::kHeldByCopy || c.kind == Kind::kHeldByReader) {
      // A copy holds its file without leave to delete it; a reader may
      // share it with deleters.
      HANDLE h = c.kind == Kind::kHeldByCopy
                     ? ::CreateFileW(path.c_str(),
                                     GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr)
                     : ::CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE |
                                         FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
      holders.push_back(h);
    }
  }
  auto made = host_->CreateUnnamedFile("");
  ASSERT_TRUE(made.ok());
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(fs::path(directory_) / c.name), c.stays)
        << fs::path(c.name).string();
  }
  ASSERT_TRUE(host_->CloseFile(made.value).ok());
  for (HANDLE h : holders) CloseHandle(h);
}

TEST_F(WindowsHostTest, APlacedFileIsOpenAsAnyOtherFile) {
  auto made = host_->CreateUnnamedFile("");
  ASSERT_TRUE(made.ok());
  const std::uint8_t kBytes[] = {'P', 'K'};
  ASSERT_TRUE(
      host_->WriteFile(made.value, std::span<const std::uint8_t>(kBytes)).ok());
  ASSERT_TRUE(host_->PlaceFile(made.value, "NEW.ZIP", std::nullopt).ok());
  EXPECT_TRUE(Unplaced().empty());
  // Written on where it was, and deleted by another program while open, as
  // DOS lets programs share files.
  ASSERT_TRUE(
      host_->WriteFile(made.value, std::span<const std::uint8_t>(kBytes)).ok());
  EXPECT_TRUE(host_->CommitFile(made.value).ok());
  std::ifstream in(fs::path(directory_) / L"NEW.ZIP", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(bytes, "PKPK");
  EXPECT_TRUE(DeleteFileW((directory_ + L"\\NEW.ZIP").c_str()));
  ASSERT_TRUE(host_->CloseFile(made.value).ok());
  EXPECT_TRUE(fs::is_empty(directory_));
}

// What MALDREK holds for the time of a copy: cmd.exe's COPY reads it, no
// other program writes it or deletes it, and it cannot be had while another
// program has the file open for writing.
TEST_F(WindowsHostTest, AFileOpenedDenyingWritesIsReadButNotWrittenOrDeleted) {
  std::string comspec;
  for (const std::string& entry : host_->EnvironmentStrings()) {
    if (entry.rfind("COMSPEC=", 0) == 0) comspec = entry.substr(8);
  }
  ASSERT_FALSE(comspec.empty());
  Put(L"A.ZIP", "PK archive");
  std::wstring archive = directory_ + L"\\A.ZIP";
  auto held = host_->OpenFileDenyingWrites("A.ZIP");
  ASSERT_TRUE(held.ok());
  HANDLE writer = CreateFileW(
      archive.c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(archive.c_str()));
  EXPECT_EQ(host_->OpenFile("A.ZIP", OpenAccess::kWrite).status.error(),
            dos_error::kSharingViolation);
  EXPECT_FALSE(host_->CheckDeletable("A.ZIP").ok());
  // Others read it, cmd.exe's COPY among them.
  auto reader = host_->OpenFile("A.ZIP", OpenAccess::kRead);
  ASSERT_TRUE(reader.ok());
  host_->CloseFile(reader.value);
  std::string text = "/C copy A.ZIP B.ZIP >NUL";
  std::string tail = static_cast<char>(text.size()) + text + "\r";
  ASSERT_TRUE(host_->Execute(comspec, tail).ok());
  std::ifstream in(fs::path(directory_) / L"B.ZIP", std::ios::binary);
  std::string copied((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(copied, "PK archive");
  ASSERT_TRUE(host_->CloseFile(held.value).ok());
  // A writer that stands keeps it from being had.
  writer = CreateFileW(archive.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(host_->OpenFileDenyingWrites("A.ZIP").status.error(),
            dos_error::kSharingViolation);
  CloseHandle(writer);
  EXPECT_TRUE(DeleteFileW(archive.c_str()));
}

TEST_F(WindowsHostTest, ALongCommandTailReachesTheProgramWhole) {
  std::string comspec;
  for (const std::string& entry : host_->EnvironmentStrings()) {
    if (entry.rfind("COMSPEC=", 0) == 0) comspec = entry.substr(8);
  }
  ASSERT_FALSE(comspec.empty());
  auto out = host_->CreateFile("OUT.TXT", 0);
  ASSERT_TRUE(out.ok());
  auto saved = host_->DuplicateHandle(kStandardOutput);
  ASSERT_TRUE(saved.ok());
  ASSERT_TRUE(host_->ForceDuplicateHandle(out.value, kStandardOutput).ok());
  // Longer than a count byte holds: only its CR tells where it ends.
  for (std::size_t length : {10u, 255u, 300u, 4000u}) {
    SCOPED_TRACE(length);
    std::string word(length, 'x');
    std::string text = "/C ECHO " + word;
    std::string tail = static_cast<char>(text.size() & 0xFF) + text + "\r";
    ASSERT_TRUE(host_->Execute(comspec, tail).ok());
  }
  ASSERT_TRUE(host_->ForceDuplicateHandle(saved.value, kStandardOutput).ok());
  host_->CloseFile(saved.value);
  host_->CloseFile(out.value);
  std::ifstream in(fs::path(directory_) / L"OUT.TXT", std::ios::binary);
  std::string said((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  std::string expected;
  for (std::size_t length : {10u, 255u, 300u, 4000u}) {
    expected += std::string(length, 'x') + "\r\n";
  }
  EXPECT_EQ(said, expected);
}

}  // namespace
}  // namespace platform::windows
