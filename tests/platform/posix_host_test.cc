// What only the POSIX host has: host names and their case, short names,
// Samba's attribute values, date clamping, snapshot searches, programs.
#include "platform/posix/posix_host.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_files.h"
#include "platform/posix/host_names.h"

namespace platform::posix {
namespace {

namespace fs = std::filesystem;

DosStatus Err(std::uint16_t code) { return DosStatus::Error(code); }

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTemporaryDirectory("PH");
    ASSERT_FALSE(dir_.empty());
    host_ = MakeHost(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static std::unique_ptr<PosixHost> MakeHost(
      const std::string& working, std::vector<std::string> environment = {}) {
    PosixHost::Options options;
    options.environment = std::move(environment);
    options.working_directory = working;
    return std::make_unique<PosixHost>(std::move(options));
  }
  static std::unique_ptr<PosixHost> MakeHost(
      const std::string& working, NameLookupSettings names) {
    PosixHost::Options options;
    options.working_directory = working;
    options.names = std::move(names);
    return std::make_unique<PosixHost>(std::move(options));
  }

  std::string Path(const std::string& relative) const {
    return dir_ + "/" + relative;
  }
  void Put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::optional<std::string> HostBytes(const std::string& relative) const {
    if (!fs::is_regular_file(Path(relative))) return std::nullopt;
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // All host names in a directory, to see what DOS calls created.
  std::set<std::string> HostNames(const std::string& relative = "") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::string Root() { return "C:\\" + host_->CurrentDirectory(2).value; }

  // The bytes of a file read through DOS, or the status of the open.
  DosResult<std::string> ReadViaDos(PosixHost& host, const std::string& path) {
    DosResult<DosHandle> open = host.OpenFile(path, OpenAccess::kRead);
    if (!open.ok()) return {open.status, ""};
    std::string bytes;
    std::uint8_t buffer[256];
    for (;;) {
      DosResult<std::size_t> n = host.ReadFile(open.value, buffer);
      if (!n.ok() || n.value == 0) break;
      bytes.append(reinterpret_cast<char*>(buffer), n.value);
    }
    host.CloseFile(open.value);
    return {DosStatus::Ok(), bytes};
  }

  // The names a search lists, in its order.
  std::vector<std::string> Listing(PosixHost& host, const std::string& pattern,
                                   std::uint8_t mask = 0) {
    std::vector<std::string> names;
    for (DosStatus s = host.FindFirst(pattern, mask); s.ok();
         s = host.FindNext()) {
      names.emplace_back(host.TransferArea()->name.data());
    }
    return names;
  }

  std::string dir_;
  std::unique_ptr<PosixHost> host_;
};

// --- Names and their case --------------------------------------------------

TEST_F(HostTest, ResolvesDosPathsWithoutRegardToCase) {
  Put("a.txt", "lower");
  Put("A.TXT", "upper");
  Put("Mixed.Txt", "mixed");
  Put("only.dat", "only");
  Put("Sub/inner.txt", "inner");
  struct Case {
    std::string path;
    DosStatus status;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      // A.TXT is the DOS name of the file spelled so, in any case.
      {"a.txt", DosStatus::Ok(), "upper"},
      {"A.TXT", DosStatus::Ok(), "upper"},
      {"A.txt", DosStatus::Ok(), "upper"},
      {"MIXED.TXT", DosStatus::Ok(), "mixed"},
      {"mixed.txt", DosStatus::Ok(), "mixed"},
      {"ONLY.DAT", DosStatus::Ok(), "only"},
      {"SUB\\INNER.TXT", DosStatus::Ok(), "inner"},
      {"sub/Inner.TXT", DosStatus::Ok(), "inner"},
      {".\\SUB\\..\\ONLY.DAT", DosStatus::Ok(), "only"},
      {Root() + "\\SUB\\INNER.TXT", DosStatus::Ok(), "inner"},
      {"C:SUB\\INNER.TXT", DosStatus::Ok(), "inner"},
      {"NOPE.DAT", Err(dos_error::kFileNotFound), ""},
      {"NODIR\\ONLY.DAT", Err(dos_error::kPathNotFound), ""},
      {"ONLY.DAT\\X", Err(dos_error::kPathNotFound), ""},
      {"D:\\ONLY.DAT", Err(dos_error::kPathNotFound), ""},
      {"SUB", Err(dos_error::kAccessDenied), ""},  // a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DosResult<std::string> got = ReadViaDos(*host_, c.path);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.value, c.bytes);
  }
}

TEST_F(HostTest, FilesThatDosCreatesTakeTheDosSpelling) {
  Put("old.txt", "old contents");
  DosResult<DosHandle> created = host_->CreateFile("New.Txt", 0);
  ASSERT_TRUE(created.ok());
  host_->CloseFile(created.value);
  DosResult<DosHandle> over = host_->CreateFile("OLD.TXT", 0);
  ASSERT_TRUE(over.ok());
  host_->CloseFile(over.value);
  EXPECT_EQ(HostNames(), (std::set<std::string>{"New.Txt", "old.txt"}));
  EXPECT_EQ(HostBytes("old.txt"), "");

  EXPECT_EQ(host_->RenameFile("OLD.TXT", "MOVED.DAT"), DosStatus::Ok());
  EXPECT_EQ(HostNames(), (std::set<std::string>{"New.Txt", "MOVED.DAT"}));
  EXPECT_EQ(host_->RenameFile("new.txt", "moved.dat"),
            Err(dos_error::kAccessDenied));
}

TEST_F(HostTest, WorkingDirectoryIsTakenAsItIsNotByItsDosName) {
  // Two siblings that differ only in case share one DOS name.
  fs::create_directories(Path("case"));
  fs::create_directories(Path("CASE"));
  auto in_lower = MakeHost(Path("case"));
  std::string root = "C:\\" + in_lower->CurrentDirectory(2).value;
  DosResult<DosHandle> created = in_lower->CreateFile(root + "\\F.TXT", 0);
  ASSERT_TRUE(created.ok());
  in_lower->CloseFile(created.value);
  EXPECT_TRUE(fs::exists(Path("case/F.TXT")));
  EXPECT_FALSE(fs::exists(Path("CASE/F.TXT")));
}

TEST_F(HostTest, WorkingDirectoryDeeperThanDosAllows) {
  std::string relative;
  for (int i = 0; i < 16; ++i) relative += "DEEPNAME/";
  relative.pop_back();
  fs::create_directories(Path(relative));
  auto deep = MakeHost(Path(relative));
  std::string current = deep->CurrentDirectory(2).value;
  EXPECT_GT(current.size(), 129u);
  EXPECT_EQ(current.substr(current.size() - 17), "DEEPNAME\\DEEPNAME");
  DosResult<DosHandle> absolute =
      deep->CreateFile("C:\\" + current + "\\A.TXT", 0);
  ASSERT_TRUE(absolute.ok());
  deep->CloseFile(absolute.value);
  EXPECT_TRUE(fs::exists(Path(relative + "/A.TXT")));
  EXPECT_EQ(ReadViaDos(*deep, "a.txt").status, DosStatus::Ok());
  EXPECT_EQ(Listing(*deep, "*.*"), std::vector<std::string>{"A.TXT"});
}

TEST_F(HostTest, CurrentDirectoryOfOtherDrives) {
  EXPECT_EQ(host_->CurrentDrive(), 2);
  EXPECT_TRUE(host_->CurrentDirectory(2).ok());
  EXPECT_EQ(host_->CurrentDirectory(0).status, Err(dos_error::kInvalidDrive));
  EXPECT_EQ(host_->CurrentDirectory(3).status, Err(dos_error::kInvalidDrive));
  auto at_root = MakeHost("/");
  EXPECT_EQ(at_root->CurrentDirectory(2).value, "");
}

// --- Short names -------------------------------------------------------------

TEST(ShortNames, FollowTheScheme) {
  // The scheme is fixed: a name must not change between versions either.
  // These were worked out apart from the code, from FNV-1a: the hash modulo
  // 36^6, its base-36 digits lowest first, after the first valid character
  // of the base (or "_") and "~", before the first three valid characters
  // of the last extension.
  struct Case {
    std::string host;
    std::string dos;
  };
  const std::vector<Case> cases = {
      {"photos-2019.zip", "P~AO7AJ2.ZIP"},
      {"Photo-Trip.zip", "P~CAQJCP.ZIP"},
      {"aux.zip", "A~8JH1UK.ZIP"},
      {".profile", "P~MROW12"},
      {"a b c.text", "A~0992QR.TEX"},
      {"archive.tar.gz", "A~J7JNSU.GZ"},
      {"+++", "_~0MLETP"},
      {"~x.y", "X~6NINC0.Y"},
      {"x.+y+z+w", "X~8SZDC2.YZW"},
      {"trailing.", "T~PUB3XM"},
      {"..\\..\\x\\data.zip", "X~O9R6E6.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ShortNameOf(c.host), c.dos);
    EXPECT_TRUE(LooksHashed(c.dos));
  }
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  // The salted choices mix the hash with the salt (SplitMix64's finalizer);
  // a narrowed hash narrows them all.
  const std::vector<std::string> salted = {"P~AO7AJ2.ZIP", "P~501GNK.ZIP",
                                           "P~CCD6OW.ZIP", "P~YH0G2G.ZIP",
                                           "P~10EY6J.ZIP"};
  ASSERT_EQ(salted.size(), kSalts + 1);
  for (unsigned salt = 0; salt <= kSalts; ++salt) {
    EXPECT_EQ(HashedName("photos-2019.zip", salt), salted[salt]);
    EXPECT_EQ(HashedName("photos-2019.zip", salt, 1), "P~000000.ZIP");
  }
}

TEST(ShortNames, WhichHostNamesKeepTheirSpelling) {
  struct Case {
    std::string host;
    bool kept;  // false: the name is hashed
    std::string dos;
  };
  const std::vector<Case> cases = {
      {"readme.txt", true, "README.TXT"},
      {"A$B.~1", true, "A$B.~1"},
      {"BACKUP~1.TXT", true, "BACKUP~1.TXT"},  // "~" elsewhere than second
      {"photos-2019.zip", false, "P~AO7AJ2.ZIP"},
      {"ninechars", false, "N~MTTZF7"},
      {"aux.zip", false, "A~8JH1UK.ZIP"},
      {"CON", false, "C~R46P5Q"},
      {"Lpt3.txt", false, "L~EDY5SR.TXT"},
      {"clock$", false, "C~719DY5"},
      {"com5.zip", true, "COM5.ZIP"},               // no device
      {"p~ao7aj2.zip", false, "P~QOE3F6.ZIP"},      // looks like a hashed name
      {"a\\b.zip", false, "A~VU9SE1.ZIP"},
      {"tab\tx.zip", false, "T~C768SE.ZIP"},
      {"\xE5x.zip", false, "\xE5~HM490T.ZIP"},  // DOS's mark of a deleted entry
      {"\xE9t\xE9.zip", true, "\xE9T\xE9.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(KeepsOwnSpelling(c.host), c.kept);
    EXPECT_EQ(DosNameOf(c.host), c.dos);
  }
}

TEST_F(HostTest, ShortNamesAreListedAndResolvable) {
  Put("photos-2019.zip", "zip bytes");
  Put("plain.txt", "plain");
  Put("Sub/photos-2019.zip", "inner");
  const std::string short_name = "P~AO7AJ2.ZIP";  // photos-2019.zip
  std::vector<std::string> expected = {short_name, "PLAIN.TXT"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(*host_, "*.*"), expected);
  EXPECT_EQ(Listing(*host_, "*.ZIP"), std::vector<std::string>{short_name});
  // Another object, as another process would be, lists the same name.
  EXPECT_EQ(Listing(*MakeHost(dir_), "*.ZIP"),
            std::vector<std::string>{short_name});

  EXPECT_EQ(ReadViaDos(*host_, short_name).value, "zip bytes");
  EXPECT_EQ(ReadViaDos(*host_, AsciiLower(short_name)).value, "zip bytes");
  EXPECT_EQ(ReadViaDos(*host_, "SUB\\" + short_name).value, "inner");
  EXPECT_EQ(ReadViaDos(*host_, "photos-2019.zip").value, "zip bytes");
  EXPECT_EQ(host_->LongFileName(short_name).value, "photos-2019.zip");
  EXPECT_EQ(host_->LongFileName("plain.TXT").value, "plain.txt");
  EXPECT_EQ(host_->LongFileName("NONE.TXT").status,
            Err(dos_error::kFileNotFound));

  EXPECT_EQ(host_->RenameFile(short_name, "P.ZIP"), DosStatus::Ok());
  EXPECT_EQ(HostBytes("P.ZIP"), "zip bytes");
  EXPECT_EQ(host_->DeleteFile("SUB\\" + short_name), DosStatus::Ok());
  EXPECT_FALSE(fs::exists(Path("Sub/photos-2019.zip")));
}

TEST_F(HostTest, ANameMadeOrRemovedAfterAMissIsSeen) {
  // A miss either tries the name's spellings (few letters) or reads the
  // directory once and keeps what it read (many letters, or a short name);
  // whatever changes the directory since must show in the next look-up.
  Put("other.txt", "o");
  for (const auto& [dos_name, host_name] :
       std::vector<std::pair<std::string, std::string>>{
           {"NEW.ZIP", "New.Zip"}, {"NEWFILES.ZIP", "NewFiles.Zip"}}) {
    SCOPED_TRACE(dos_name);
    EXPECT_EQ(host_->GetFileAttributes(dos_name).status, Err(2));
    Put(host_name, "n");
    EXPECT_TRUE(host_->GetFileAttributes(dos_name).ok());
    fs::remove(Path(host_name));
    EXPECT_EQ(host_->GetFileAttributes(dos_name).status, Err(2));
  }
  std::string short_name = "P~AO7AJ2.ZIP";  // photos-2019.zip
  EXPECT_EQ(host_->GetFileAttributes(short_name).status, Err(2));
  Put("photos-2019.zip", "p");
  EXPECT_TRUE(host_->GetFileAttributes(short_name).ok());
  fs::rename(Path("photos-2019.zip"), Path("photos-2020.zip"));
  EXPECT_EQ(host_->GetFileAttributes(short_name).status, Err(2));
}

TEST_F(HostTest, SpellingsAndTheDirectoryIndexFindTheSameName) {
  // A fresh host tries the spellings of a name with few letters; one made to
  // read directories answers from its index. Both must pick the same host
  // name, or none where the spelling leaves it open.
  struct Case {
    std::vector<std::string> host_names;
    std::string dos_name;
    std::string found;  // "" for none
  };
  const std::vector<Case> cases = {
      {{"Ab1.C"}, "AB1.C", "Ab1.C"},
      {{"Ab1.C"}, "ab1.c", "Ab1.C"},
      // Neither spelled in upper case: AB1.C names neither, whichever of
      // them comes first or last.
      {{"aB1.c", "Ab1.C"}, "AB1.C", ""},
      {{"ab1.c", "Ab1.C", "aB1.C"}, "AB1.c", ""},
      // A name spelled exactly as the host has it names that entry.
      {{"ab1.c", "Ab1.C"}, "ab1.c", "ab1.c"},
      {{"ab1.c", "Ab1.C"}, "aB1.c", ""},
      // The upper-case spelling keeps its name against its rivals.
      {{"aB1.c", "AB1.C", "ab1.c"}, "ab1.C", "AB1.C"},
      {{"a1.zip"}, "A2.ZIP", ""},
      {{"1_2.3"}, "1_2.3", "1_2.3"},            // no letters at all
      {{"photos-2019.zip"}, "PHOTOS-2019.ZIP", "photos-2019.zip"},
      // A long name in another case names the one spelling there is, or
      // its own spelling, never one of several others.
      {{"Photos-2019.zip", "photos-2019.ZIP"}, "PHOTOS-2019.ZIP", ""},
      {{"Photos-2019.zip", "photos-2019.ZIP"}, "Photos-2019.zip",
       "Photos-2019.zip"},
      {{"x.zip"}, "X.ZIP ", ""},
      {{"aux"}, "AUX", ""},                     // a device, not the file
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name + " among " + std::to_string(c.host_names.size()));
    std::string box = "box" + std::to_string(n++);
    fs::create_directories(Path(box));
    for (const std::string& name : c.host_names) Put(box + "/" + name, name);
    std::unique_ptr<PosixHost> indexed =
        MakeHost(Path(box), NameLookupSettings{.read_directories = true});
    std::unique_ptr<PosixHost> fresh = MakeHost(Path(box));
    for (PosixHost* host : {fresh.get(), indexed.get()}) {
      DosResult<std::string> got = ReadViaDos(*host, c.dos_name);
      if (c.found.empty()) {
        EXPECT_FALSE(got.ok()) << got.value;
      } else {
        EXPECT_EQ(got.value, c.found);
      }
    }
    // Every spelling stays reachable by the name it is listed under.
    for (const std::string& listed : Listing(*indexed, "*.*")) {
      EXPECT_TRUE(ReadViaDos(*fresh, listed).ok()) << listed;
    }
    EXPECT_EQ(Listing(*indexed, "*.*").size(), c.host_names.size());
  }
}

// Tells whether a directory's entries were read: reading them raises the
// kernel's "accessed" notice on the directory. Notices that follow each
// other unread are merged, so ask after each step.
class DirectoryReads {
 public:
  explicit DirectoryReads(const std::string& directory)
      : notices_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(notices_, directory.c_str(), IN_ACCESS | IN_ONLYDIR);
  }
  ~DirectoryReads() { close(notices_); }
  DirectoryReads(const DirectoryReads&) = delete;
  DirectoryReads& operator=(const DirectoryReads&) = delete;

  bool SinceAsked() {
    bool read_now = false;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = ::read(notices_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
        if (notice->mask & IN_ACCESS) read_now = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
      }
    }
    return read_now;
  }

 private:
  int notices_;
};

TEST_F(HostTest, ANewNameInALargeDirectoryIsNotLookedForByReadingIt) {
  // What a copy into a full directory asks of a fresh process, as each of
  // the interpreter's COPY commands is: a name that is not there yet.
  for (int i = 0; i < 500; ++i) Put("a" + std::to_string(1000 + i) + ".zip", "");
  DirectoryReads reads(dir_);
  std::unique_ptr<PosixHost> fresh = MakeHost(dir_);
  EXPECT_EQ(fresh->GetFileAttributes("A9999.ZIP").status, Err(2));
  EXPECT_EQ(fresh->GetFileAttributes("COPY0000.$$$").status, Err(2));
  EXPECT_TRUE(fresh->GetFileAttributes("A1499.ZIP").ok());
  EXPECT_FALSE(reads.SinceAsked());
  // A short name can stand for any long name: that needs the directory.
  EXPECT_EQ(fresh->GetFileAttributes("P~ABCDEF.ZIP").status, Err(2));
  EXPECT_TRUE(reads.SinceAsked());
}

TEST_F(HostTest, ADirectoryIsReadAgainUnlessItHadSettledAndIsUnchanged) {
  // Hashed names are looked for in the directory's index; the clock says
  // whether the directory had settled when it was read.
  Put("some.txt", "s");
  struct stat st;
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  std::int64_t now = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
  DirectoryReads reads(dir_);
  std::unique_ptr<PosixHost> host =
      MakeHost(dir_, NameLookupSettings{
                         .clock_seconds = [&now] { return now; }});
  // Just changed: a change within the same tick might not show in its
  // times, so what was read is not used again.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(host->GetFileAttributes("N~OTTHER.TXT").status, Err(2));
    EXPECT_TRUE(reads.SinceAsked());
  }
  now += 2;
  EXPECT_EQ(host->GetFileAttributes("N~OTTHER.TXT").status, Err(2));
  EXPECT_TRUE(reads.SinceAsked());
  now += 1;
  EXPECT_EQ(host->GetFileAttributes("N~OTTHER.TXT").status, Err(2));
  EXPECT_TRUE(reads.SinceAsked());
  EXPECT_EQ(host->GetFileAttributes("N~OTTHER.TXT").status, Err(2));
  EXPECT_FALSE(reads.SinceAsked());
  Put("not-there-yet.txt", "n");
  EXPECT_TRUE(host->GetFileAttributes("N~KQG1Q0.TXT").ok());
  EXPECT_TRUE(reads.SinceAsked());
}

TEST_F(HostTest, ALargeDirectoryIsKeptCurrentWithoutReadingItAgain) {
  for (int i = 0; i < 2500; ++i) {
    Put("a-long-host-name-" + std::to_string(10000 + i) + ".txt", "");
  }
  struct stat st;
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  ASSERT_GE(st.st_size, 32 * 1024) << "not large enough to be watched";
  DirectoryReads reads(dir_);
  std::unique_ptr<PosixHost> host = MakeHost(dir_);
  // Hashed names need the directory's names.
  EXPECT_EQ(host->GetFileAttributes("N~ONAME1.TXT").status, Err(2));
  EXPECT_TRUE(reads.SinceAsked());
  const std::string short_name = "M~DEKHMW.TXT";  // made-later.txt
  EXPECT_EQ(host->GetFileAttributes(short_name).status, Err(2));
  EXPECT_FALSE(reads.SinceAsked());
  Put("made-later.txt", "m");
  EXPECT_TRUE(host->GetFileAttributes(short_name).ok());
  fs::remove(Path("made-later.txt"));
  EXPECT_EQ(host->GetFileAttributes(short_name).status, Err(2));
  EXPECT_FALSE(reads.SinceAsked());
}

TEST_F(HostTest, ADirectoryReplacedUnderItsNameIsReadAnew) {
  Put("box/one.txt", "1");
  EXPECT_EQ(host_->GetFileAttributes("BOX\\Two.TXT").status, Err(2));
  fs::rename(Path("box"), Path("old-box"));
  Put("box/Two.Txt", "2");
  EXPECT_TRUE(host_->GetFileAttributes("BOX\\TWO.TXT").ok());
  EXPECT_EQ(host_->GetFileAttributes("BOX\\ONE.TXT").status, Err(2));
}

TEST_F(HostTest, AHostNameSpelledLikeAHashedNameIsHashedItself) {
  // A file whose own name has the form of another's hashed name never
  // takes that name from it.
  const std::string hashed = "P~AO7AJ2.ZIP";  // photos-2019.zip
  Put("photos-2019.zip", "long");
  Put(hashed, "spelled so");
  std::vector<std::string> listed = Listing(*host_, "*.*");
  // P~YYR9AF.ZIP is the hashed name of the host name P~AO7AJ2.ZIP.
  std::vector<std::string> expected = {hashed, "P~YYR9AF.ZIP"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(ReadViaDos(*host_, hashed).value, "long");
  EXPECT_EQ(ReadViaDos(*host_, "P~YYR9AF.ZIP").value, "spelled so");
}

// Whether a DOS name listed for a host name is that name's own: no other
// name of the directory has it among its choices. Only those are promised
// to name their file while others go; a choice shared with another name
// (frequent only where the hash is narrowed) may pass to it.
bool IsOwnChoice(const std::string& dos, const std::string& host,
                 const std::vector<std::string>& names, std::uint32_t range) {
  if (!LooksHashed(dos)) return true;
  for (const std::string& other : names) {
    if (other == host) continue;
    for (unsigned salt = 0; salt <= kSalts; ++salt) {
      if (HashedName(other, salt, range == 0 ? kHashRange : range) == dos) {
        return false;
      }
    }
  }
  return true;
}

// Removes names one at a time and checks after every removal that the
// directory is listed one-to-one, every listed name names its own file,
// and every name listed before names the same file still.
void CheckOneToOneWhileRemoving(std::vector<std::string> names,
                                std::uint32_t range, unsigned seed) {
  std::mt19937 random(seed);
  std::map<std::string, std::string> given;  // DOS name to host name
  while (!names.empty()) {
    NameMap map(names, range);
    std::set<std::string> hosts;
    for (const auto& [dos, host] : map.Listed()) {
      EXPECT_TRUE(IsValidShortName(dos)) << dos;
      EXPECT_TRUE(hosts.insert(host).second) << host << " listed twice";
      EXPECT_EQ(map.Find(dos), host) << dos;
      if (IsOwnChoice(dos, host, names, range)) given.emplace(dos, host);
    }
    EXPECT_EQ(hosts.size(), std::set<std::string>(names.begin(), names.end()).size())
        << "a name is hidden";
    for (const auto& [dos, host] : given) {
      if (std::find(names.begin(), names.end(), host) == names.end()) continue;
      EXPECT_EQ(map.Find(dos), host) << dos << " changed its file";
    }
    std::size_t gone = random() % names.size();
    std::string removed = names[gone];
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(gone));
    for (auto it = given.begin(); it != given.end();) {
      it = it->second == removed ? given.erase(it) : std::next(it);
    }
    // A name given to a removed file names nothing, until another file
    // that has it among its own choices is listed under it.
    NameMap after(names, range);
    NameMap alone(std::vector<std::string>{removed}, range);
    for (const auto& [dos, host] : alone.Listed()) {
      std::optional<std::string> found = after.Find(dos);
      if (found) {
        bool own = false;
        for (unsigned salt = 0; salt <= kSalts; ++salt) {
          own = own || HashedName(*found, salt, range) == dos ||
                AsciiUpper(*found) == dos;
        }
        EXPECT_TRUE(own) << dos << " went to " << *found;
      }
    }
  }
}

std::vector<std::string> RandomNames(std::mt19937& random) {
  static const std::vector<std::string> kStems = {
      "photos-from-trip-", "aux", "con.", "Read", "a", "A", "x\\y",
      "..\\..\\", "LPT1", "report final", "p~", "Z"};
  static const std::vector<std::string> kEnds = {".zip", ".ZIP", ".Zip", "",
                                                 ".txt", ".tar.gz"};
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::size_t count = 1 + random() % 40;
  while (names.size() < count) {
    std::string name = kStems[random() % kStems.size()];
    if (random() % 2) name += std::to_string(random() % 50);
    name += kEnds[random() % kEnds.size()];
    // Case variants of names already there.
    if (!names.empty() && random() % 4 == 0) {
      name = names[random() % names.size()];
      for (char& c : name) {
        if (random() % 2) c = AsciiUpper(std::string(1, c))[0];
        else c = AsciiLower(std::string(1, c))[0];
      }
    }
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

TEST(NameMapProperty, OneToOneWhileNamesAreRemoved) {
  std::mt19937 random(10);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Narrowed so that hashed names collide often; the full range too.
    std::uint32_t range = trial % 3 == 0 ? kHashRange : trial % 3 == 1 ? 50 : 16;
    CheckOneToOneWhileRemoving(RandomNames(random), range,
                               static_cast<unsigned>(trial));
    if (HasFailure()) break;
  }
}

TEST_F(HostTest, OneToOneOnTheHostWhileNamesAreRemoved) {
  // The same rule through the services, as a sweep meets it: a search lists
  // the directory, each listed name is opened, and files go one by one.
  std::mt19937 random(17);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::string box = Path("t" + std::to_string(trial));
    fs::create_directories(box);
    std::vector<std::string> names = RandomNames(random);
    for (const std::string& name : names) {
      std::ofstream(box + "/" + name, std::ios::binary) << name;
    }
    std::uint32_t range = trial % 2 ? 50 : 0;
    std::unique_ptr<PosixHost> host = MakeHost(
        box, NameLookupSettings{.hash_range = range,
                                        .read_directories = trial % 4 < 2});
    std::map<std::string, std::string> given;  // DOS name to host name
    while (!names.empty()) {
      std::vector<std::string> listed = Listing(*host, "*.*");
      EXPECT_EQ(listed.size(), names.size());
      std::set<std::string> contents;
      for (const std::string& dos : listed) {
        DosResult<std::string> got = ReadViaDos(*host, dos);
        EXPECT_TRUE(got.ok()) << dos;
        EXPECT_TRUE(contents.insert(got.value).second) << dos;
        if (IsOwnChoice(dos, got.value, names, range)) {
          given.emplace(dos, got.value);
        }
      }
      for (const auto& [dos, host_name] : given) {
        EXPECT_EQ(ReadViaDos(*host, dos).value, host_name) << dos;
      }
      // The sweep deletes through DOS, or someone else removes a file.
      std::size_t gone = random() % listed.size();
      std::string removed = ReadViaDos(*host, listed[gone]).value;
      if (random() % 2) {
        EXPECT_EQ(host->DeleteFile(listed[gone]), DosStatus::Ok());
      } else {
        fs::remove(box + "/" + removed);
      }
      names.erase(std::find(names.begin(), names.end(), removed));
      for (auto it = given.begin(); it != given.end();) {
        it = it->second == removed ? given.erase(it) : std::next(it);
      }
      EXPECT_FALSE(ReadViaDos(*host, listed[gone]).ok() &&
                   ReadViaDos(*host, listed[gone]).value == removed);
      if (HasFailure()) return;
    }
  }
}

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

// --- Searches ----------------------------------------------------------------

TEST_F(HostTest, SearchesHeldAtOnceAreBounded) {
  Put("a.txt", "");
  Put("b.txt", "");
  std::vector<FindRecord> areas(PosixHost::kMaxSearches + 1);
  for (FindRecord& area : areas) {
    host_->SetTransferArea(&area);
    ASSERT_EQ(host_->FindFirst("*.TXT", 0), DosStatus::Ok());
  }
  host_->SetTransferArea(&areas.front());
  EXPECT_EQ(host_->FindNext(), Err(dos_error::kNoMoreFiles));
  host_->SetTransferArea(&areas.back());
  EXPECT_EQ(host_->FindNext(), DosStatus::Ok());
  EXPECT_STREQ(areas.back().name.data(), "B.TXT");
  EXPECT_EQ(host_->FindNext(), Err(dos_error::kNoMoreFiles));
}

TEST_F(HostTest, KnownNamesFromTheParentLeadOnlyToTheirOwnFiles) {
  Put("photos-2019.zip", "right");
  Put("other.zip", "wrong");
  Put("sub/photos-2019.zip", "below");
  Put("lower.zip", "lower");
  Put("twin.zip", "twin");
  Put("Twin.zip", "Twin");
  Put("both.zip", "both lower");
  Put("BOTH.ZIP", "both upper");
  const std::string hashed = "P~AO7AJ2.ZIP";  // photos-2019.zip
  auto hex = [](std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
      out += two;
    }
    return out;
  };
  auto record = [&](const std::string& directory, const std::string& dos,
                    const std::string& host) {
    return hex(directory) + "," + hex(dos) + "," + hex(host);
  };
  struct Case {
    std::string name;    // read through DOS
    std::string record;  // handed over
    DosStatus status;
    std::string bytes;   // what the name then reads
  };
  const DosStatus ok = DosStatus::Ok();
  const DosStatus not_found = Err(dos_error::kFileNotFound);
  const std::vector<Case> cases = {
      {hashed, record(dir_, hashed, "photos-2019.zip"), ok, "right"},
      // Records that would lead elsewhere are not taken: the directory's
      // own mapping answers.
      {hashed, record(dir_, hashed, "other.zip"), ok, "right"},
      {hashed, record(dir_, hashed, "sub/photos-2019.zip"), ok, "right"},
      {hashed, record(dir_, hashed, "../photos-2019.zip"), ok, "right"},
      {hashed, "garbage", ok, "right"},
      {"LOWER.ZIP", record(dir_, "LOWER.ZIP", "lower.zip"), ok, "lower"},
      {"LOWER.ZIP", record(dir_, "LOWER.ZIP", "other.zip"), ok, "lower"},
      {"LOWER.ZIP", record(dir_, "LOWER.ZIP", "sub/photos-2019.zip"), ok,
       "lower"},
      // A record of a name whose file has since got a twin in case goes
      // on naming the file it was made for; without one, neither twin
      // keeps the name.
      {"TWIN.ZIP", record(dir_, "TWIN.ZIP", "twin.zip"), ok, "twin"},
      {"TWIN.ZIP", "", not_found, ""},
      {"TWIN.ZIP", record(dir_, "TWIN.ZIP", "nothere.zip"), not_found, ""},
      // The upper-case spelling keeps its name whatever a record says.
      {"BOTH.ZIP", record(dir_, "BOTH.ZIP", "both.zip"), ok, "both upper"},
      // A record is made for one directory only.
      {"TWIN.ZIP", record(Path("sub"), "TWIN.ZIP", "twin.zip"), not_found,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.record);
    std::vector<std::string> environment = {"PATH=/bin"};
    if (!c.record.empty()) {
      environment.push_back(std::string("\x01KNOWN-NAMES=") + c.record);
    }
    std::unique_ptr<PosixHost> host = MakeHost(dir_, environment);
    DosResult<std::string> got = ReadViaDos(*host, c.name);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.value, c.bytes);
    EXPECT_EQ(host->EnvironmentStrings(), std::vector<std::string>{"PATH=/bin"});
  }
}

// A name resolved once is not looked for spelling by spelling again: the
// record made holds while its file is there, and a name this host makes in
// the directory drops the directory's records.
TEST_F(HostTest, ANameResolvedOnceIsRecordedUntilTheHostMakesANameBesideIt) {
  Put("twin.zip", "twin");
  Put("other/Twin.zip", "from other");
  ASSERT_EQ(ReadViaDos(*host_, "TWIN.ZIP").value, "twin");
  // Another process gives the file a twin in case: the record holds.
  Put("Twin.zip", "Twin");
  EXPECT_EQ(ReadViaDos(*host_, "TWIN.ZIP").value, "twin");
  // Once its file is gone, the record leads nowhere.
  fs::remove(Path("twin.zip"));
  EXPECT_EQ(ReadViaDos(*host_, "TWIN.ZIP").value, "Twin");
  fs::remove(Path("Twin.zip"));
  Put("twin.zip", "twin again");
  EXPECT_EQ(ReadViaDos(*host_, "TWIN.ZIP").value, "twin again");
  // This host makes the twin, through the kept name of the other's file.
  DosResult<std::string> kept = host_->KeptNamePath("OTHER\\TWIN.ZIP", ".");
  ASSERT_TRUE(kept.ok());
  DosResult<DosHandle> made = host_->CreateNewFile(kept.value, 0);
  ASSERT_TRUE(made.ok());
  host_->CloseFile(made.value);
  ASSERT_TRUE(fs::exists(Path("Twin.zip")));
  EXPECT_EQ(ReadViaDos(*host_, "TWIN.ZIP").status,
            Err(dos_error::kFileNotFound));
}

// What a search listed under a name, the name goes on to open, as the
// program that listed it means: a twin in case made after the listing does
// not take the name from it.
TEST_F(HostTest, ANameASearchListedOpensTheFileItListed) {
  Put("a.zip", "listed");
  Put("b.zip", "b");
  FindRecord area;
  host_->SetTransferArea(&area);
  ASSERT_EQ(host_->FindFirst("*.ZIP", 0), DosStatus::Ok());
  ASSERT_STREQ(area.name.data(), "A.ZIP");
  Put("A.Zip", "twin");
  EXPECT_EQ(ReadViaDos(*host_, "A.ZIP").value, "listed");
  ASSERT_EQ(host_->FindNext(), DosStatus::Ok());
  ASSERT_STREQ(area.name.data(), "B.ZIP");
  Put("B.Zip", "twin");
  EXPECT_EQ(ReadViaDos(*host_, "B.ZIP").value, "b");
  // A fresh host has no record: neither twin keeps the name.
  EXPECT_EQ(ReadViaDos(*MakeHost(dir_), "A.ZIP").status,
            Err(dos_error::kFileNotFound));
}

TEST_F(HostTest, OnlyFilesAndDirectoriesAreSeen) {
  Put("plain.zip", "plain");
  Put("dir/x", "x");
  ASSERT_EQ(mkfifo(Path("f.zip").c_str(), 0644), 0);
  ASSERT_EQ(symlink("plain.zip", Path("link.zip").c_str()), 0);
  ASSERT_EQ(symlink("f.zip", Path("tofifo.zip").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", Path("null.zip").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", Path("broken.zip").c_str()), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string sock_path = Path("s.zip");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(Listing(*host_, "*.*", attribute::kDirectory),
            (std::vector<std::string>{".", "..", "DIR", "LINK.ZIP", "PLAIN.ZIP"}));
  struct Case {
    std::string name;
    DosStatus open;     // for reading
    DosStatus write;    // opened for writing
    DosStatus create;
  };
  // A link is read through, but never written through.
  const std::vector<Case> cases = {
      {"LINK.ZIP", DosStatus::Ok(), Err(5), Err(5)},
      {"F.ZIP", Err(5), Err(5), Err(5)},
      {"TOFIFO.ZIP", Err(5), Err(5), Err(5)},
      {"S.ZIP", Err(5), Err(5), Err(5)},
      {"NULL.ZIP", Err(5), Err(5), Err(5)},
      {"BROKEN.ZIP", Err(2), Err(2), Err(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nobody writes into the FIFO: an open that waited would never return.
    for (OpenAccess access : {OpenAccess::kRead, OpenAccess::kWrite}) {
      DosResult<DosHandle> opened = host_->OpenFile(c.name, access);
      EXPECT_EQ(opened.status,
                access == OpenAccess::kRead ? c.open : c.write);
      if (opened.ok()) host_->CloseFile(opened.value);
    }
    DosResult<DosHandle> created = host_->CreateFile(c.name, 0);
    EXPECT_EQ(created.status, c.create);
    if (created.ok()) host_->CloseFile(created.value);
    if (c.open == Err(5)) {
      EXPECT_EQ(host_->DeleteFile(c.name), Err(5));
      EXPECT_EQ(host_->RenameFile(c.name, "OTHER.ZIP"), Err(5));
      EXPECT_EQ(host_->SetFileAttributes(c.name, 0), Err(5));
      EXPECT_EQ(host_->GetFileAttributes(c.name).status, Err(5));
    }
  }
  close(sock);
  EXPECT_TRUE(fs::is_fifo(Path("f.zip")));
  EXPECT_TRUE(fs::is_symlink(Path("link.zip")));
  EXPECT_FALSE(fs::exists(Path("nowhere")));
}

TEST_F(HostTest, NothingIsCutToFitTheHost) {
  // Directory names of 200 characters up to a path the host just takes.
  std::string deep = dir_;
  std::string dos = Root();
  while (deep.size() + 201 < 4000) {
    deep += "/" + std::string(200, 'd');
    dos += "\\" + std::string(200, 'D');
  }
  fs::create_directories(deep);
  Put(deep.substr(dir_.size() + 1) + "/A.ZIP", "a");
  EXPECT_EQ(ReadViaDos(*host_, dos + "\\A.ZIP").value, "a");
  EXPECT_TRUE(host_->FindFirst(dos + "\\*.ZIP", 0).ok());
  std::string too_long = dos + "\\" + std::string(4200 - dos.size(), 'X');
  EXPECT_EQ(ReadViaDos(*host_, too_long).status, Err(3));
  EXPECT_EQ(host_->CreateFile(too_long, 0).status, Err(3));
  EXPECT_EQ(host_->FindFirst(too_long + "\\*.ZIP", 0), Err(3));
  // A pattern that the search module gives as long as it may: too long
  // for a full name, so refused rather than cut.
  std::string pattern = dos + "\\*.ZIP" + std::string(5000, 'P');
  pattern.resize(host_->MaxSearchPatternLength());
  EXPECT_EQ(host_->FindFirst(pattern, 0), Err(3));
}

TEST_F(HostTest, SearchResults) {
  Put("Sub/one.txt", "12345");
  Put("photos-2019.zip", "");
  fs::create_directories(Path("Dir"));
  struct Case {
    std::string pattern;
    std::uint8_t mask;
    DosStatus status;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"SUB\\*.*", 0, DosStatus::Ok(), {"ONE.TXT"}},
      {"SUB\\*.*",
       attribute::kDirectory,
       DosStatus::Ok(),
       {".", "..", "ONE.TXT"}},
      {"*.*",
       attribute::kDirectory,
       DosStatus::Ok(),
       {".", "..", "DIR", "P~AO7AJ2.ZIP", "SUB"}},
      {"*.*", 0, DosStatus::Ok(), {"P~AO7AJ2.ZIP"}},
      {"SUB\\*.ZIP", 0, Err(dos_error::kNoMoreFiles), {}},
      {"NOSUCH\\*.*", 0, Err(dos_error::kPathNotFound), {}},
      {"D:\\*.*", 0, Err(dos_error::kPathNotFound), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(host_->FindFirst(c.pattern, c.mask), c.status);
    EXPECT_EQ(Listing(*host_, c.pattern, c.mask), c.names);
  }
  ASSERT_TRUE(host_->FindFirst("SUB\\ONE.TXT", 0).ok());
  EXPECT_EQ(host_->TransferArea()->size, 5u);
  EXPECT_EQ(host_->TransferArea()->attribute, 0);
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

// --- Programs ----------------------------------------------------------------

TEST(FromMain, JoinsTheArgumentsBySingleBlanks) {
  char prog[] = "prog", a[] = "a.zip", b[] = "b  c", empty[] = "";
  char* argv[] = {prog, a, b, empty, nullptr};
  EXPECT_EQ(PosixHost::FromMain(4, argv)->CommandTailBytes(), "a.zip b  c \r");
  EXPECT_EQ(PosixHost::FromMain(1, argv)->CommandTailBytes(), "\r");
}

std::string Tail(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text + "\r";
}

// A Linux program gets the tail's words; one of the suite's own programs in
// the suite's directory gets the tail as it stands.
TEST_F(HostTest, ExecuteHandsAProgramTheTailsWordsAndTheSuitesItsTail) {
  const std::string script =
      "#!/bin/sh\n"
      "printf '%s' \"$#\" > argc.out\n"
      "for a; do printf '[%s]' \"$a\"; done > args.out\n"
      "printf '%s' \"$FOO\" > env.out\n"
      "pwd -P > pwd.out\n";
  Put("run.sh", script);
  Put("suite/sorvelin", script);
  Put("suite/other", script);
  for (const char* name : {"run.sh", "suite/sorvelin", "suite/other"}) {
    fs::permissions(Path(name), fs::perms::owner_exec, fs::perm_options::add);
  }
  PosixHost::Options options;
  options.environment = {"FOO=bar baz", "PATH=/usr/bin:/bin"};
  options.working_directory = dir_;
  options.program_directory = Path("suite");
  PosixHost host(std::move(options));
  struct Case {
    std::string program;
    std::string tail_text;
    std::string argc;
    std::string args;
  };
  const std::vector<Case> cases = {
      {"RUN.SH", " a  b\t c ", "3", "[a][b][c]"},
      {"RUN.SH", " \"a b\" c\"d e\"f", "2", "[a b][cd ef]"},
      {"RUN.SH", R"( a\\"b c" \"d\" "e""f "open end)", "4",
       R"([a\b c]["d"][e"f][open end])"},
      {"RUN.SH", " \"\"", "1", "[]"},
      {"RUN.SH", "", "0", ""},
      {"SUITE\\SORVELIN", " a  b   c ", "1", "[ a  b   c ]"},
      {"SUITE\\SORVELIN", "/C PKUNZIP -V X.ZIP > BRANTOLE.$$$", "1",
       "[/C PKUNZIP -V X.ZIP > BRANTOLE.$$$]"},
      {"SUITE\\SORVELIN", "", "0", ""},
      // Not a name of the suite's, though in its directory.
      {"SUITE\\OTHER", " a  b", "2", "[a][b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + ":" + c.tail_text);
    ASSERT_EQ(host.Execute(c.program, Tail(c.tail_text)), DosStatus::Ok());
    EXPECT_EQ(HostBytes("argc.out"), c.argc);
    EXPECT_EQ(HostBytes("args.out"), c.args);
    EXPECT_EQ(HostBytes("env.out"), "bar baz");
    EXPECT_EQ(HostBytes("pwd.out"), fs::canonical(dir_).string() + "\n");
  }
  EXPECT_EQ(host.Execute(Root() + "\\RUN.SH", Tail("")), DosStatus::Ok());
}

TEST_F(HostTest, ExecuteHandsOverOpenHandles) {
  Put("put.sh", "#!/bin/sh\neval \"printf inherited >&$1\"\n");
  fs::permissions(Path("put.sh"), fs::perms::owner_exec, fs::perm_options::add);
  DosResult<DosHandle> file = host_->CreateFile("OUT.TXT", 0);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(host_->Execute("PUT.SH", Tail(std::to_string(file.value))),
            DosStatus::Ok());
  host_->CloseFile(file.value);
  EXPECT_EQ(HostBytes("OUT.TXT"), "inherited");
}

TEST_F(HostTest, ExecuteFailures) {
  Put("plain.txt", "not a program");
  fs::create_directories(Path("Dir"));
  struct Case {
    std::string program;
    DosStatus status;
  };
  const std::vector<Case> cases = {
      {"MISSING.EXE", Err(dos_error::kFileNotFound)},
      {"NODIR\\MISSING.EXE", Err(dos_error::kPathNotFound)},
      {"PLAIN.TXT", Err(dos_error::kAccessDenied)},
      {"DIR", Err(dos_error::kAccessDenied)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(host_->Execute(c.program, Tail("")), c.status);
  }
}

TEST_F(HostTest, CommandComThatIsNotThereIsTheSuitesInterpreter) {
  // A stand-in for the suite's interpreter, in a program directory of its
  // own; it records the tail it was given.
  std::string bin = MakeTemporaryDirectory("PB");
  ASSERT_FALSE(bin.empty());
  {
    std::ofstream script(bin + "/cmdinterp");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > ran.out\n";
  }
  fs::permissions(bin + "/cmdinterp", fs::perms::owner_all);
  PosixHost::Options options;
  options.working_directory = dir_;
  options.program_directory = bin;
  PosixHost host(std::move(options));
  struct Case {
    std::string program;
    DosStatus status;
    bool runs_interpreter;
  };
  const std::vector<Case> cases = {
      {"\\COMMAND.COM", DosStatus::Ok(), true},
      {"C:\\command.com", DosStatus::Ok(), true},
      {"COMMAND.COM", Err(dos_error::kFileNotFound), false},
      {"C:\\OTHER.COM", Err(dos_error::kFileNotFound), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(Path("ran.out"));
    EXPECT_EQ(host.Execute(c.program, Tail("/C DIR")), c.status);
    EXPECT_EQ(HostBytes("ran.out"),
              c.runs_interpreter ? std::optional<std::string>("/C DIR")
                                 : std::nullopt);
  }
  std::error_code ignored;
  fs::remove_all(bin, ignored);
}

TEST(SuiteProgramDirectory, IsTheDirectoryOfTheRunningExecutable) {
  EXPECT_EQ(fs::canonical(SuiteProgramDirectory()),
            fs::canonical("/proc/self/exe").parent_path());
}

// As installed, "<prefix>/bin/x" finds its helpers in
// "<prefix>/libexec/dos_batch_tools"; in the build tree, beside itself.
TEST(SuiteHelperDirectory, IsLibexecBesideBinWhenItExistsElseTheOwnOne) {
  fs::path own = fs::canonical("/proc/self/exe").parent_path();
  fs::path libexec = own.parent_path() / "libexec";
  fs::path helpers = libexec / "dos_batch_tools";
  std::error_code ignored;
  fs::remove_all(libexec, ignored);
  EXPECT_EQ(fs::canonical(SuiteHelperDirectory()), own);

  fs::create_directories(helpers);
  EXPECT_EQ(fs::canonical(SuiteHelperDirectory()), helpers);
  fs::remove_all(libexec, ignored);

  // A file of that name is no directory of helpers.
  fs::create_directories(libexec);
  std::ofstream(helpers.string()).put('x');
  EXPECT_EQ(fs::canonical(SuiteHelperDirectory()), own);
  fs::remove_all(libexec, ignored);
}

}  // namespace
}  // namespace platform::posix
