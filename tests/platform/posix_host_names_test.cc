// The POSIX host's names: DOS paths found without regard to case, the
// working directory, hashed names, the index of a directory's names, and
// the searches that list them.
#include <fcntl.h>
#include <sys/mman.h>

#include "tests/platform/posix_host_fixture.h"

namespace platform::posix {
namespace {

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
      // Looks like a hashed name, and names itself all the same.
      {"p~ao7aj2.zip", true, "P~AO7AJ2.ZIP"},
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
      // Blanks at a name's end are its padding, as DOS reads them.
      {{"x.zip"}, "X.ZIP ", "x.zip"},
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

TEST_F(HostTest, AnExistingShortNameNamesItselfNotTheFileThatHashesToIt) {
  // photos-2019.zip's first hashed choice is P~AO7AJ2.ZIP; a file of that
  // very name beside it keeps it, and the long name takes a further choice.
  const std::string literal = "P~AO7AJ2.ZIP";
  ASSERT_EQ(HashedName("photos-2019.zip"), literal);
  for (const std::string& spelling : {literal, AsciiLower(literal)}) {
    SCOPED_TRACE(spelling);
    std::string box = "twin-" + spelling;
    fs::create_directories(Path(box));
    Put(box + "/photos-2019.zip", "long");
    std::unique_ptr<PosixHost> host = MakeHost(Path(box));
    // Looked up before the twin is there, so that a record of it is made.
    EXPECT_EQ(ReadViaDos(*host, literal).value, "long");
    Put(box + "/" + spelling, "spelled so");
    std::vector<std::string> listed = Listing(*host, "*.*");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(std::find(listed.begin(), listed.end(), literal), listed.end());
    std::string other = listed[0] == literal ? listed[1] : listed[0];
    EXPECT_TRUE(IsChoiceOf(other, "photos-2019.zip")) << other;
    EXPECT_EQ(ReadViaDos(*host, literal).value, "spelled so");
    EXPECT_EQ(ReadViaDos(*host, other).value, "long");
    // What a user sees in ls is what DEL removes.
    EXPECT_EQ(host->DeleteFile(literal), DosStatus::Ok());
    EXPECT_EQ(HostBytes(box + "/photos-2019.zip"), "long");
    EXPECT_EQ(HostBytes(box + "/" + spelling), std::nullopt);
    // A fresh host, and one that answers from its index, agree.
    Put(box + "/" + spelling, "spelled so");
    for (bool index : {false, true}) {
      std::unique_ptr<PosixHost> again = MakeHost(
          Path(box), NameLookupSettings{.read_directories = index});
      EXPECT_EQ(ReadViaDos(*again, literal).value, "spelled so");
      EXPECT_EQ(ReadViaDos(*again, other).value, "long");
    }
  }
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
    std::set<std::string> spelled;  // the 8.3 host names, upper-cased
    for (const std::string& name : names) {
      if (KeepsOwnSpelling(name)) spelled.insert(AsciiUpper(name));
    }
    for (const auto& [dos, host] : map.Listed()) {
      EXPECT_TRUE(IsValidShortName(dos)) << dos;
      // A name spelled like a host name there is that name's own.
      if (spelled.count(dos) != 0) {
        EXPECT_EQ(AsciiUpper(host), dos) << dos << " is another's";
      }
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

// With the hash narrowed to 16 values, 14 names of one pattern share their
// first choices: the further, salted ones list every one of them.
TEST_F(HostTest, ManyNamesInANarrowHashAreEachListedAndOpened) {
  std::vector<std::string> names;
  for (int i = 0; i < 14; ++i) {
    names.push_back("photos-from-trip-" + std::to_string(i) + ".zip");
    Put(names.back(), names.back());
  }
  NameMap map(names, 16);
  EXPECT_EQ(map.Listed().size(), names.size());
  std::unique_ptr<PosixHost> host =
      MakeHost(dir_, NameLookupSettings{.hash_range = 16});
  std::vector<std::string> listed = Listing(*host, "*.ZIP");
  EXPECT_EQ(listed.size(), names.size());
  std::set<std::string> opened;
  for (const std::string& dos : listed) {
    opened.insert(ReadViaDos(*host, dos).value);
  }
  EXPECT_EQ(opened, std::set<std::string>(names.begin(), names.end()));
}

TEST(NameMapProperty, OneToOneWhileNamesAreRemoved) {
  std::mt19937 random(10);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Narrowed so that hashed names collide often; the full range too.
    std::uint32_t range = trial % 3 == 0 ? kHashRange : trial % 3 == 1 ? 50 : 16;
    std::vector<std::string> names = RandomNames(random);
    // Files named like another's hashed name, in either case.
    for (std::size_t i = 0, n = names.size(); i < n; i += 3) {
      std::string twin = HashedName(names[i], random() % 2, range);
      if (random() % 2) twin = AsciiLower(twin);
      if (std::find(names.begin(), names.end(), twin) == names.end()) {
        names.push_back(twin);
      }
    }
    CheckOneToOneWhileRemoving(names, range, static_cast<unsigned>(trial));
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

// A hand-over as a parent makes it: a sealed memory file of records, each
// of three texts with their lengths before them (little-endian, 32 bits).
int HandOver(const std::string& bytes, bool sealed = true) {
  int fd = memfd_create("test-hand-over", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  if (sealed) {
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS,
                    F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE),
              0);
  }
  return fd;
}

std::string Record(const std::string& directory, const std::string& dos,
                   const std::string& host) {
  std::string out;
  for (const std::string* text : {&directory, &dos, &host}) {
    auto size = static_cast<std::uint32_t>(text->size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>(size >> (8 * i));
    out += *text;
  }
  return out;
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
  struct Case {
    std::string name;    // read through DOS
    std::string record;  // handed over
    DosStatus status;
    std::string bytes;   // what the name then reads
  };
  const DosStatus ok = DosStatus::Ok();
  const DosStatus not_found = Err(dos_error::kFileNotFound);
  const std::string nul("photos-2019.zip\0x", 17);
  const std::vector<Case> cases = {
      {hashed, Record(dir_, hashed, "photos-2019.zip"), ok, "right"},
      // Records that would lead elsewhere are not taken: the directory's
      // own mapping answers.
      {hashed, Record(dir_, hashed, "other.zip"), ok, "right"},
      {hashed, Record(dir_, hashed, "sub/photos-2019.zip"), ok, "right"},
      {hashed, Record(dir_, hashed, "../photos-2019.zip"), ok, "right"},
      {hashed, Record(dir_, hashed, nul), ok, "right"},
      {hashed, "garbage", ok, "right"},
      {"LOWER.ZIP", Record(dir_, "LOWER.ZIP", "lower.zip"), ok, "lower"},
      {"LOWER.ZIP", Record(dir_, "LOWER.ZIP", "other.zip"), ok, "lower"},
      {"LOWER.ZIP", Record(dir_, "LOWER.ZIP", "sub/photos-2019.zip"), ok,
       "lower"},
      // A record of a name whose file has since got a twin in case goes
      // on naming the file it was made for; without one, neither twin
      // keeps the name.
      {"TWIN.ZIP", Record(dir_, "TWIN.ZIP", "twin.zip"), ok, "twin"},
      {"TWIN.ZIP", "", not_found, ""},
      {"TWIN.ZIP", Record(dir_, "TWIN.ZIP", "nothere.zip"), not_found, ""},
      // No name of a record goes out of its directory or holds a NUL.
      {"TWIN.ZIP", Record(dir_, "TWIN.ZIP", "."), not_found, ""},
      {"TWIN.ZIP", Record(dir_, "TWIN.ZIP", ".."), not_found, ""},
      {"TWIN.ZIP", Record(dir_, "TWIN.ZIP", "sub\\twin.zip"), not_found, ""},
      {"TWIN.ZIP", Record(dir_, "TWIN.ZIP", std::string("twin.zip\0", 9)),
       not_found, ""},
      {"TWIN.ZIP", Record(dir_ + "/sub/..", "TWIN.ZIP", "twin.zip"), not_found,
       ""},
      {"TWIN.ZIP", Record(dir_, "TWIN.ZIP\\..", "twin.zip"), not_found, ""},
      // The upper-case spelling keeps its name whatever a record says.
      {"BOTH.ZIP", Record(dir_, "BOTH.ZIP", "both.zip"), ok, "both upper"},
      // A record is made for one directory only.
      {"TWIN.ZIP", Record(Path("sub"), "TWIN.ZIP", "twin.zip"), not_found, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.record);
    PosixHost::Options options;
    options.environment = {"PATH=/bin"};
    options.working_directory = dir_;
    options.handed_names = HandOver(c.record);
    int handed = options.handed_names;
    PosixHost host(std::move(options));
    // Read and closed as the host starts.
    EXPECT_EQ(fcntl(handed, F_GETFD), -1);
    DosResult<std::string> got = ReadViaDos(host, c.name);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.value, c.bytes);
  }
}

TEST_F(HostTest, NamesComeFromTheirParentsHandOverAndNowhereElse) {
  Put("twin.zip", "twin");
  Put("Twin.zip", "Twin");
  const std::string record = Record(dir_, "TWIN.ZIP", "twin.zip");
  std::string hex;
  for (char c : record) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
    hex += two;
  }
  auto twin_with = [&](std::vector<std::string> environment, int handed) {
    PosixHost::Options options;
    options.environment = std::move(environment);
    options.working_directory = dir_;
    options.handed_names = handed;
    PosixHost host(std::move(options));
    return ReadViaDos(host, "TWIN.ZIP");
  };
  EXPECT_EQ(twin_with({}, HandOver(record)).value, "twin");
  // Not a sealed memory file: a file anyone may have put there.
  EXPECT_EQ(twin_with({}, HandOver(record, false)).status, Err(2));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], record.data(), record.size()),
            static_cast<ssize_t>(record.size()));
  close(ends[1]);
  EXPECT_EQ(twin_with({}, ends[0]).status, Err(2));
  // An environment string of any spelling is only a string.
  EXPECT_EQ(twin_with({"\x01KNOWN-NAMES=" + hex}, -1).status, Err(2));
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

// A search lists a directory's names under the DOS names that NameMap gives
// them, in their order, whether each name keeps its own spelling or some
// take a hashed one (twins in case, long names).
TEST_F(HostTest, ASearchListsTheNamesAsTheirMapHasThem) {
  const std::vector<std::vector<std::string>> directories = {
      {"b.zip", "A.ZIP", "c_1.Zip", "zed.txt", "README", "9.9"},
      {"A~B.ZIP", "b.zip"},
      {"a.zip", "A.ZIP", "b.zip", "z.zip"},
      {"photos-2019.zip", "x.zip", "Photos-2019.ZIP", "y.zip"},
  };
  for (std::size_t i = 0; i < directories.size(); ++i) {
    SCOPED_TRACE(i);
    std::string directory = "D" + std::to_string(i);
    for (const std::string& name : directories[i]) {
      Put(directory + "/" + name, name);
    }
    NameMap map(directories[i]);
    std::vector<std::string> expected;
    for (const auto& [dos, host] : map.Listed()) expected.push_back(dos);
    EXPECT_EQ(Listing(*host_, directory + "\\*.*", 0), expected);
  }
}

}  // namespace
}  // namespace platform::posix
