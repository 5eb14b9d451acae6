// The batch table under DOSBox's own shell, a DOS interpreter of its own
// making: every row it shares, in one DOSBox run, each in a directory of
// its own. What a row printed is read back from the screen, which the
// table's output is drawn onto as DOS would draw it; its errorlevel is read
// with the IF ERRORLEVEL ladder and its files are compared afterwards.
// Where DOSBox's shell does otherwise than DOS, DosBoxDifferences says what
// it does and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/interpreter/batch_cases.h"
#include "tests/support/files.h"
#include "tests/support/shell.h"

namespace batch_cases {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::ScratchDirectory;
using test_support::WriteAll;

constexpr std::size_t kColumns = 80;
constexpr std::size_t kRows = 25;

// What `output` leaves on a cleared screen, drawn from its top left corner
// as the BIOS draws a program's characters: CR to the line's start, LF a
// row down, BEL heard and not seen, a tab to the next eighth column, a
// line that reaches the last column going on in the next row. The rows as
// SCREEN.COM writes them: their trailing blanks cut, each ended by CR LF,
// none after the last that holds text. Nothing when the text goes past the
// screen's last row, which scrolls it away.
std::optional<std::string> ScreenOf(const std::string& output) {
  std::vector<std::string> rows(1);
  std::size_t column = 0;
  auto put = [&](char c) {
    std::string& row = rows.back();
    if (row.size() <= column) row.resize(column + 1, ' ');
    row[column++] = c;
    if (column == kColumns) {
      rows.emplace_back();
      column = 0;
    }
  };
  for (char c : output) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      rows.emplace_back();
    } else if (c == '\a') {
    } else if (c == '\t') {
      do put(' ');
      while (column % 8 != 0);
    } else {
      put(c);
    }
  }
  // The cursor's row is on the screen too.
  if (rows.size() > kRows) return std::nullopt;
  std::string screen;
  std::size_t last = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string& row = rows[i];
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) last = i + 1;
  }
  for (std::size_t i = 0; i < last; ++i) screen += rows[i] + "\r\n";
  return screen;
}

// The helper programs as DOSBox has them: SETLEVEL is the harness's
// RETURN; PICK and SHOWENV are the harness's programs of those names.
std::string ForDosBox(std::string batch) {
  for (std::size_t at = batch.find("SETLEVEL "); at != std::string::npos;
       at = batch.find("SETLEVEL ", at)) {
    batch.replace(at, 9, "RETURN ");
  }
  return batch;
}

// The variables a row's batch files may set, each to be removed after it:
// DOSBox runs every row in one shell, one environment.
std::set<std::string> VariablesSet(const BatchCase& c) {
  std::set<std::string> names = {"PATH", "PROMPT"};
  for (const auto& [file, bytes] : c.files) {
    std::string upper = bytes;
    for (char& ch : upper) {
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    for (std::size_t at = upper.find("SET "); at != std::string::npos;
         at = upper.find("SET ", at + 4)) {
      std::size_t start = upper.find_first_not_of(' ', at + 4);
      std::size_t end = upper.find_first_of("=\r\n", start);
      if (start == std::string::npos || end == std::string::npos ||
          upper[end] != '=') {
        continue;
      }
      std::string name = upper.substr(start, end - start);
      if (!name.empty() && name.find_first_of(" %") == std::string::npos) {
        names.insert(name);
      }
    }
  }
  return names;
}

// A file of a row by its DOS name, found whatever the case of its host
// name.
std::optional<std::string> ReadNamed(const fs::path& directory,
                                     const std::string& dos_name) {
  fs::path at = directory;
  std::string rest = dos_name;
  while (true) {
    std::size_t slash = rest.find('\\');
    std::string part = rest.substr(0, slash);
    std::optional<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(at, error)) {
      std::string host = entry.path().filename().string();
      if (std::equal(host.begin(), host.end(), part.begin(), part.end(),
                     [](char a, char b) {
                       return std::toupper(static_cast<unsigned char>(a)) ==
                              std::toupper(static_cast<unsigned char>(b));
                     })) {
        found = entry.path();
      }
    }
    if (!found) return std::nullopt;
    if (slash == std::string::npos) {
      if (!fs::is_regular_file(*found)) return std::nullopt;
      return ReadAll(*found);
    }
    at = *found;
    rest = rest.substr(slash + 1);
  }
}

// The screen as SCREEN.COM wrote it, less the blank rows below its text.
std::string ScreenRead(const fs::path& file) {
  std::string screen = ReadAll(file);
  while (screen.size() >= 2 &&
         screen.compare(screen.size() - 2, 2, "\r\n") == 0 &&
         (screen.size() == 2 || screen[screen.size() - 3] == '\n')) {
    screen.erase(screen.size() - 2);
  }
  return screen;
}

std::string Number(std::size_t n) {
  std::string digits = std::to_string(n);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// Why a row cannot run under DOSBox as the table has it; nothing when it
// can.
std::optional<std::string> CannotRun(const BatchCase& c) {
  if (!c.input.empty()) {
    return "DOSBox's shell reads a batch file's keys from the keyboard";
  }
  if (!ScreenOf(c.output)) return "more than the screen holds";
  return std::nullopt;
}

bool HaveDosBox() { return test_support::HaveProgram("dosbox"); }

TEST(BatchDosBoxTest, AgreesWithDosOrTheTableSaysHowItDiffers) {
  if (!HaveDosBox()) GTEST_SKIP() << "needs dosbox";
  const std::map<std::string, Peer> differences = DosBoxDifferences();
  const std::vector<BatchCase> cases = Cases();
  for (const auto& [name, peer] : differences) {
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                            [&](const BatchCase& c) { return c.name == name; }))
        << name << " is no row of the table";
  }

  ScratchDirectory dir{"dosbox-batch"};
  fs::create_directory(dir / "R");
  std::string batch = "@ECHO OFF\r\n";
  std::vector<std::pair<std::size_t, const BatchCase*>> rows;
  for (const BatchCase& c : cases) {
    auto difference = differences.find(c.name);
    if (difference != differences.end() && !difference->second.run) continue;
    if (CannotRun(c)) {
      ASSERT_NE(difference, differences.end())
          << c.name << ": " << *CannotRun(c) << ", which the table says not";
      continue;
    }
    std::size_t n = rows.size();
    rows.emplace_back(n, &c);
    fs::path row = dir / ("T" + Number(n));
    fs::create_directory(row);
    for (const auto& [name, bytes] : c.files) {
      fs::path path = row;
      std::string part;
      for (char ch : name) {
        if (ch == '\\') {
          path /= part;
          part.clear();
        } else {
          part += ch;
        }
      }
      fs::create_directories(path);
      WriteAll(path / part, ForDosBox(bytes));
    }
    // Each row starts in its directory with ERRORLEVEL 0, on a cleared
    // screen, which is kept before anything else is shown. ECHO is off:
    // DOSBox's shell with ECHO on would put a blank line before the row's
    // first line, though "@" keeps it quiet.
    batch += "CD \\T" + Number(n) + "\r\nRETURN 0\r\nCLS\r\nCALL " + c.command +
             "\r\n@ECHO OFF\r\nCALL Y:\\ELEVEL C:\\R\\" + Number(n) +
             ".EL\r\nY:\\SCREEN C:\\R\\" + Number(n) + ".SCR\r\nCD \\\r\n";
    for (const std::string& variable : VariablesSet(c)) {
      batch += "SET " + variable + "=\r\n";
    }
    batch += "SET PATH=Y:\\;Z:\\\r\n";
  }
  WriteAll(dir / "RUN.BAT", batch);
  std::string command = std::string("bash ") + RUN_DOSBOX + " -t 240 " +
                        test_support::Quoted(DOS_HARNESS_DIR) + " " +
                        test_support::Quoted(dir.path().string()) + " > " +
                        test_support::Quoted((dir / "SCREEN.LOG").string()) +
                        " 2>&1";
  int status = test_support::Shell(command);
  ASSERT_EQ(status, 0) << ReadAll(dir / "SCREEN.LOG");

  for (const auto& [n, c] : rows) {
    auto difference = differences.find(c->name);
    const Peer* peer =
        difference == differences.end() ? nullptr : &difference->second;
    SCOPED_TRACE(c->name + (peer ? ": " + peer->why : ""));
    std::string output = peer && peer->output ? *peer->output : c->output;
    int errorlevel =
        peer && peer->errorlevel ? *peer->errorlevel : c->errorlevel;
    EXPECT_EQ(ScreenRead(dir / "R" / (Number(n) + ".SCR")),
              ScreenOf(output).value_or("(more than the screen holds)"));
    std::string level = ReadAll(dir / "R" / (Number(n) + ".EL"));
    EXPECT_EQ(level, "[" + std::to_string(errorlevel) + "]\r\n");
    for (const auto& [name, bytes] :
         peer && peer->after ? *peer->after : c->after) {
      EXPECT_EQ(ReadNamed(dir / ("T" + Number(n)), name), bytes) << name;
    }
  }
}

// The screen is drawn as DOS draws it.
TEST(BatchDosBoxScreenTest, IsDrawnAsTheBiosDrawsIt) {
  EXPECT_EQ(ScreenOf(""), "");
  EXPECT_EQ(ScreenOf("a  \r\n\r\nb\r\n\r\n"), "a\r\n\r\nb\r\n");
  EXPECT_EQ(ScreenOf("abc\rX\a\tY\r\n"), "X       Y\r\n");
  EXPECT_EQ(ScreenOf("abc\rX\r\n"), "Xbc\r\n");
  EXPECT_EQ(ScreenOf(std::string(81, 'x')), std::string(80, 'x') + "\r\nx\r\n");
  EXPECT_EQ(ScreenOf(std::string(80, 'x') + "\r\ny"),
            std::string(80, 'x') + "\r\n\r\ny\r\n");
  std::string full;
  for (int i = 0; i < 24; ++i) full += "l\r\n";
  EXPECT_TRUE(ScreenOf(full));
  EXPECT_FALSE(ScreenOf(full + "l\r\n"));
}

}  // namespace
}  // namespace batch_cases
