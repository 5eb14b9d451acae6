// What only the Windows host has: names in the OEM code page, the volume's
// short names, devices that no name may reach, the raw command tail, and
// cmd.exe handed the suite's own programs by their full paths.
#include <gtest/gtest.h>
#include <windows.h>
#undef CreateFile
#undef DeleteFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef RemoveDirectory

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/windows/host_paths.h"
#include "platform/windows/windows_host.h"

namespace platform::windows {
namespace {

namespace fs = std::filesystem;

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
  EXPECT_NE(DosNameOf(L"photos-2019.zip", L""), DosNameOf(L"photos-2020.zip", L""));
}

TEST_F(WindowsHostTest, DeviceNamesReachNoPortAndNoFile) {
  struct Case {
    const char* path;
    bool opens;
  };
  const Case cases[] = {
      {"NUL", true},      {"nul.zip", true},  {"SUB\\NUL", true},
      {"AUX.ZIP", false}, {"COM1", false},    {"lpt1.txt", false},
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
      {"A.TXT", 0},           {"a.txt", 0},          {".\\A.TXT", 0},
      {"SUB\\..\\A.TXT", 0},  {"SUB/../a.txt", 0},   {"A.TXT.", 0},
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

}  // namespace
}  // namespace platform::windows
