// Hostile arguments for the built programs on the host. Every argument of
// BRANTOLE, MALDREK and SORVELIN is fed redirection and pipe characters,
// "&", "%", quotes, CR, LF, tab, NUL bytes (through xargs -0 from a file) and
// 10,000-character texts. A program "evil" waits on PATH and in the working
// directory and leaves a mark when it runs; it must never run. The whole
// scratch tree is listed before and after each run: the only changes allowed
// are what the program itself makes (SORVELIN.BAT, the archives MALDREK
// moves). SORVELIN.BAT must hold "@ECHO OFF" and "SET TESTFILE=" with a name
// free of "<", ">" and "|", every "%" doubled.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Program { kBrantole, kMaldrek, kSorvelin, kInterpreter };

const char* BinaryOf(Program program) {
  switch (program) {
    case Program::kBrantole:
      return BRANTOLE_PATH;
    case Program::kMaldrek:
      return MALDREK_PATH;
    case Program::kSorvelin:
      return SORVELIN_PATH;
    case Program::kInterpreter:
      return CMDINTERP_PATH;
  }
  return "";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct Case {
  const char* name;
  Program program;
  std::vector<std::string> args;
  int exit_code;
  // SORVELIN: what SET TESTFILE= must be followed by.
  std::optional<std::string> testfile;
  // MALDREK: archives that must have moved, from and to, in the work
  // directory.
  std::vector<std::pair<std::string, std::string>> moves;
  // Directories made in the work directory: sources holding OLD.ZIP of
  // 1990, and empty destinations.
  std::vector<std::string> directories;
  std::vector<std::string> destinations;
  // The arguments are written NUL-separated to a file and handed over by
  // xargs -0.
  bool nul_separated = false;
};

const std::string kLongA(10000, 'a');

std::vector<Case> Cases() {
  std::string long_percent = "\\dir\\" + std::string(9995, '%');
  return {
      // --- SORVELIN: its one path argument ---------------------------------
      {"SorvelinPlain",
       Program::kSorvelin,
       {"c:\\dir\\name.txt"},
       0,
       "NAME.TXT"},
      {"SorvelinInputRedirection", Program::kSorvelin, {"a<evil"}, 1, ""},
      {"SorvelinOutputRedirection",
       Program::kSorvelin,
       {"c:\\dir\\x>evil"},
       1,
       ""},
      {"SorvelinAppendRedirection", Program::kSorvelin, {"x>>evil.bat"}, 1, ""},
      {"SorvelinPipe", Program::kSorvelin, {"x|evil"}, 1, ""},
      {"SorvelinAmpersand", Program::kSorvelin, {"x&evil"}, 1, ""},
      {"SorvelinMakeDirectory", Program::kSorvelin, {"x&md pwned"}, 1, ""},
      {"SorvelinDoubleAmpersand", Program::kSorvelin, {"x&&evil"}, 1, ""},
      {"SorvelinCaret", Program::kSorvelin, {"a^b.txt"}, 1, ""},
      {"SorvelinTrailingCaret", Program::kSorvelin, {"name^"}, 1, ""},
      {"SorvelinExclamation", Program::kSorvelin, {"a!b.txt"}, 1, ""},
      {"SorvelinDelayedVariable", Program::kSorvelin, {"!comspec!"}, 1, ""},
      {"SorvelinHostPath",
       Program::kSorvelin,
       {"/data/x/report.txt"},
       0,
       "REPORT.TXT"},
      {"SorvelinLongName",
       Program::kSorvelin,
       {"photos-2019.zip"},
       0,
       "PHOTOS-2019.ZIP"},
      {"SorvelinParentheses", Program::kSorvelin, {"a(1).txt"}, 0, "A(1).TXT"},
      {"SorvelinPercentVariable",
       Program::kSorvelin,
       {"%path%"},
       0,
       "%%PATH%%"},
      {"SorvelinTrailingPercent", Program::kSorvelin, {"d\\100%"}, 0, "100%%"},
      {"SorvelinQuotes", Program::kSorvelin, {"\"q\" 'r'"}, 0, "\"Q\" 'R'"},
      {"SorvelinCarriageReturnEndsTail",
       Program::kSorvelin,
       {"a\r|evil"},
       0,
       "A"},
      {"SorvelinLineFeed", Program::kSorvelin, {"a\nevil"}, 1, ""},
      {"SorvelinTab", Program::kSorvelin, {"a\tb"}, 0, "A\tB"},
      {"SorvelinSeparateWords", Program::kSorvelin, {"a", ">", "evil"}, 1, ""},
      {"SorvelinNulSeparated",
       Program::kSorvelin,
       {"x", "|evil"},
       1,
       "",
       {},
       {},
       {},
       true},
      {"SorvelinLong", Program::kSorvelin, {kLongA}, 0, std::string(255, 'A')},
      {"SorvelinLongPercent",
       Program::kSorvelin,
       {long_percent},
       0,
       std::string(510, '%')},

      // --- BRANTOLE: the archive and the wanted text -----------------------
      {"BrantolePlain", Program::kBrantole, {"x.zip", "readme"}, 1},
      {"BrantoleArchiveOutputRedirection",
       Program::kBrantole,
       {"x.zip>evil", "readme"},
       0},
      {"BrantoleArchiveInputRedirection",
       Program::kBrantole,
       {"x.zip<evil", "readme"},
       0},
      {"BrantoleArchivePipe", Program::kBrantole, {"x.zip|evil", "readme"}, 0},
      {"BrantoleArchiveAmpersand",
       Program::kBrantole,
       {"x.zip&evil", "readme"},
       0},
      {"BrantoleArchivePercent",
       Program::kBrantole,
       {"%comspec%", "readme"},
       0},
      {"BrantoleArchiveQuoted", Program::kBrantole, {"\"x.zip\"", "readme"}, 0},
      {"BrantoleArchiveLineFeed",
       Program::kBrantole,
       {"x.zip\nevil", "readme"},
       0},
      {"BrantoleArchiveCarriageReturn",
       Program::kBrantole,
       {"x.zip\revil", "readme"},
       0},
      {"BrantoleArchiveTab", Program::kBrantole, {"x.zip\tevil", "readme"}, 0},
      {"BrantoleWantedRedirection",
       Program::kBrantole,
       {"x.zip", "readme>evil"},
       0},
      {"BrantoleWantedPipe", Program::kBrantole, {"x.zip", "|evil"}, 0},
      {"BrantoleWantedAmpersandAndPercent",
       Program::kBrantole,
       {"x.zip", "&evil%path%"},
       0},
      {"BrantoleWantedLineFeed",
       Program::kBrantole,
       {"x.zip", "read\nevil"},
       0},
      {"BrantoleNulSeparated",
       Program::kBrantole,
       {"x.zip", "readme"},
       1,
       {},
       {},
       {},
       {},
       true},
      {"BrantoleNulSeparatedRedirection",
       Program::kBrantole,
       {"x.zip>", "evil"},
       0,
       {},
       {},
       {},
       {},
       true},
      {"BrantoleLongArchive", Program::kBrantole, {kLongA, "readme"}, 0},
      {"BrantoleLongWanted", Program::kBrantole, {"x.zip", kLongA}, 0},

      // --- MALDREK: source directory, year, destination ---------------------
      {"MaldrekPlain",
       Program::kMaldrek,
       {"src", "1995", "dst"},
       1,
       {},
       {{"src/OLD.ZIP", "dst/OLD.ZIP"}}},
      {"MaldrekSourceOutputRedirection",
       Program::kMaldrek,
       {"s>evil", "1995", "dst"},
       0,
       {},
       {},
       {"s>evil"}},
      {"MaldrekSourceInputRedirection",
       Program::kMaldrek,
       {"s<evil", "1995", "dst"},
       0,
       {},
       {},
       {"s<evil"}},
      {"MaldrekSourcePipe",
       Program::kMaldrek,
       {"s|evil", "1995", "dst"},
       0,
       {},
       {},
       {"s|evil"}},
      {"MaldrekSourceAmpersand",
       Program::kMaldrek,
       {"s&evil", "1995", "dst"},
       1,
       {},
       {{"s&evil/OLD.ZIP", "dst/OLD.ZIP"}},
       {"s&evil"}},
      {"MaldrekSourcePercent",
       Program::kMaldrek,
       {"s%path%", "1995", "dst"},
       1,
       {},
       {{"s%path%/OLD.ZIP", "dst/OLD.ZIP"}},
       {"s%path%"}},
      {"MaldrekSourceQuoted", Program::kMaldrek, {"\"src\"", "1995", "dst"}, 0},
      {"MaldrekDestinationOutputRedirection",
       Program::kMaldrek,
       {"src", "1995", "d>evil"},
       0,
       {},
       {},
       {},
       {"d>evil"}},
      {"MaldrekDestinationPipe",
       Program::kMaldrek,
       {"src", "1995", "d|evil"},
       0,
       {},
       {},
       {},
       {"d|evil"}},
      {"MaldrekDestinationAmpersand",
       Program::kMaldrek,
       {"src", "1995", "d&evil"},
       1,
       {},
       {{"src/OLD.ZIP", "d&evil/OLD.ZIP"}},
       {},
       {"d&evil"}},
      {"MaldrekDestinationLineFeed",
       Program::kMaldrek,
       {"src", "1995", "d\nevil"},
       1,
       {},
       {{"src/OLD.ZIP", "d\nevil/OLD.ZIP"}},
       {},
       {"d\nevil"}},
      {"MaldrekDestinationCarriageReturn",
       Program::kMaldrek,
       {"src", "1995", "dst\r>evil"},
       1,
       {},
       {{"src/OLD.ZIP", "dst/OLD.ZIP"}}},
      {"MaldrekDestinationTab",
       Program::kMaldrek,
       {"src", "1995", "dst\tevil"},
       0},
      {"MaldrekYearQuoted",
       Program::kMaldrek,
       {"src", "1995\"", "dst"},
       1,
       {},
       {{"src/OLD.ZIP", "dst/OLD.ZIP"}}},
      {"MaldrekYearRedirection",
       Program::kMaldrek,
       {"src", "1995>evil", "dst"},
       1,
       {},
       {{"src/OLD.ZIP", "dst/OLD.ZIP"}}},
      {"MaldrekYearPercent", Program::kMaldrek, {"src", "%1995%", "dst"}, 0},
      {"MaldrekExtraWordRedirection",
       Program::kMaldrek,
       {"src", "1995", "dst", ">evil"},
       1,
       {},
       {{"src/OLD.ZIP", "dst/OLD.ZIP"}}},
      {"MaldrekNulSeparated",
       Program::kMaldrek,
       {"src", "1995", "dst", "|evil"},
       1,
       {},
       {{"src/OLD.ZIP", "dst/OLD.ZIP"}},
       {},
       {},
       true},
      {"MaldrekLongSource", Program::kMaldrek, {kLongA, "1995", "dst"}, 0},
      {"MaldrekLongYear", Program::kMaldrek, {"src", kLongA, "dst"}, 0},
      {"MaldrekLongDestination", Program::kMaldrek, {"src", "1995", kLongA}, 0},
  };
}

// A scratch tree: the five programs in bin/, the marker program on path/
// and in work/, where the program runs; meta/ holds what the harness keeps
// and is left out of the listings.
class Scratch {
 public:
  Scratch() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path() /
                           ("injection-test-" + std::to_string(random()));
      if (fs::create_directory(candidate)) root_ = candidate;
    }
    for (const char* dir : {"bin", "path", "work", "meta"}) {
      fs::create_directory(root_ / dir);
    }
    for (const char* program : {BRANTOLE_PATH, MALDREK_PATH, SORVELIN_PATH,
                                CMDINTERP_PATH, PKUNZIP_PATH}) {
      fs::copy_file(program, root_ / "bin" / fs::path(program).filename());
    }
    std::string evil =
        "#!/bin/sh\necho \"$0 $*\" >> " + Quoted(marker().string()) + "\n";
    for (const fs::path& at : {root_ / "path" / "evil", work() / "evil"}) {
      WriteAll(at, evil);
      fs::permissions(at, fs::perms::owner_all);
    }
    fs::copy_file(SAMPLE_ARCHIVE, work() / "X.ZIP");
    MakeSourceDirectory("src");
    WriteAll(work() / "src" / "NEW.ZIP", "new archive\n");
    fs::create_directory(work() / "dst");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path work() const { return root_ / "work"; }
  fs::path marker() const { return root_ / "evil.ran"; }

  // A directory holding OLD.ZIP, dated 1990.
  void MakeSourceDirectory(const std::string& name) {
    fs::create_directory(work() / name);
    fs::path archive = work() / name / "OLD.ZIP";
    WriteAll(archive, "old archive in " + name + "\n");
    using namespace std::chrono;
    fs::last_write_time(
        archive, file_clock::from_sys(sys_seconds{
                     sys_days{year{1990} / June / 15}.time_since_epoch()}));
  }

  // Every path below the root but meta/, with the bytes of each file (the
  // programs' copies only by size).
  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      std::string relative = fs::relative(entry.path(), root_).string();
      if (relative == "meta" || relative.rfind("meta/", 0) == 0) continue;
      if (entry.is_directory()) {
        listing[relative] = "<directory>";
      } else if (relative.rfind("bin/", 0) == 0) {
        listing[relative] = std::to_string(entry.file_size());
      } else {
        listing[relative] = ReadAll(entry.path());
      }
    }
    return listing;
  }

  // Runs the program with a bare environment: no COMSPEC, so the built
  // interpreter beside it stands in, and PATH leading to the marker.
  int Run(const Case& c) {
    fs::path binary = root_ / "bin" / fs::path(BinaryOf(c.program)).filename();
    std::string rc = Quoted((root_ / "meta" / "rc").string());
    std::string out = Quoted((root_ / "meta" / "out").string());
    std::string environment =
        "env -i PATH=" + Quoted((root_ / "path").string() + ":/usr/bin:/bin");
    std::string command = "cd " + Quoted(work().string()) + " && ";
    if (c.nul_separated) {
      std::string joined;
      for (std::size_t i = 0; i < c.args.size(); ++i) {
        if (i > 0) joined.push_back('\0');
        joined += c.args[i];
      }
      fs::path args = root_ / "meta" / "args";
      WriteAll(args, joined);
      command += environment + " xargs -0 -a " + Quoted(args.string()) +
                 " sh -c '\"$0\" \"$@\"; echo $? > " +
                 rc.substr(1, rc.size() - 2) + "' " + Quoted(binary.string()) +
                 " > " + out + " 2>&1";
    } else {
      command += environment + " timeout 60 " + Quoted(binary.string());
      for (const std::string& arg : c.args) command += " " + Quoted(arg);
      command += " > " + out + " 2>&1; echo $? > " + rc;
    }
    std::system(command.c_str());
    std::string code = ReadAll(root_ / "meta" / "rc");
    return code.empty() ? -1 : std::stoi(code);
  }

  std::string Output() const { return ReadAll(root_ / "meta" / "out"); }

 private:
  fs::path root_;
};

// What may stand after "SET TESTFILE=": no redirection or pipe, no control
// character but the tab, every run of "%" of even length.
bool SafeBatchName(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '<' || c == '>' || c == '|') return false;
    if (c < 0x20 && c != '\t') return false;
  }
  std::size_t at = 0;
  while ((at = name.find('%', at)) != std::string::npos) {
    std::size_t end = name.find_first_not_of('%', at);
    if (end == std::string::npos) end = name.size();
    if ((end - at) % 2 != 0) return false;
    at = end;
  }
  return true;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class InjectionTest : public ::testing::TestWithParam<Case> {};

TEST_P(InjectionTest, RunsNothingElseAndMakesNothingElse) {
  const Case& c = GetParam();
  Scratch scratch;
  for (const std::string& dir : c.directories) scratch.MakeSourceDirectory(dir);
  for (const std::string& dir : c.destinations) {
    fs::create_directory(scratch.work() / dir);
  }
  std::map<std::string, std::string> before = scratch.Listing();

  int exit_code = scratch.Run(c);
  std::map<std::string, std::string> after = scratch.Listing();
  SCOPED_TRACE("output: " + scratch.Output());

  EXPECT_FALSE(fs::exists(scratch.marker()))
      << "evil ran: " << ReadAll(scratch.marker());
  EXPECT_EQ(exit_code, c.exit_code);

  std::map<std::string, std::string> expected = before;
  for (const auto& [from, to] : c.moves) {
    ASSERT_TRUE(before.count("work/" + from)) << from;
    expected["work/" + to] = before["work/" + from];
    expected.erase("work/" + from);
  }
  if (c.program == Program::kSorvelin) {
    ASSERT_TRUE(after.count("work/SORVELIN.BAT")) << "no SORVELIN.BAT";
    std::string batch = after["work/SORVELIN.BAT"];
    const std::string head = "@ECHO OFF\r\nSET TESTFILE=";
    ASSERT_EQ(batch.substr(0, head.size()), head);
    ASSERT_GE(batch.size(), head.size() + 2);
    ASSERT_EQ(batch.substr(batch.size() - 2), "\r\n");
    std::string name =
        batch.substr(head.size(), batch.size() - head.size() - 2);
    EXPECT_EQ(name.find_first_of("\r\n"), std::string::npos) << "a third line";
    EXPECT_TRUE(SafeBatchName(name)) << name;
    if (c.testfile) {
      EXPECT_EQ(name, *c.testfile);
    }
    expected["work/SORVELIN.BAT"] = batch;
  }
  EXPECT_EQ(after, expected);
}

// The marker is found the way the programs' commands would find it.
TEST(InjectionHarnessTest, TheMarkerShowsWhenItRuns) {
  Scratch scratch;
  Case run_it{"", Program::kInterpreter, {"/C evil"}, 0};
  scratch.Run(run_it);
  EXPECT_TRUE(fs::exists(scratch.marker()));
}

INSTANTIATE_TEST_SUITE_P(Arguments, InjectionTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& row) {
                           return row.param.name;
                         });

}  // namespace
