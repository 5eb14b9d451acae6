#include "brantole/brantole.h"

#include <optional>
#include <string>

#include "platform/failure_words.h"

namespace brantole {

namespace {

using frame::Text;

// Where the listing shows a member's name: from this character on.
constexpr int kNameColumn = 62;
// Scratch names after BRANTOLE.$$$: BRANTOL1.$$$ to BRANT999.$$$.
constexpr int kLastScratchNumber = 999;

bool HoldsRedirection(const Text& text) {
  return text.view().find_first_of("<>|") != std::string_view::npos;
}

// The n-th scratch name: BRANTOLE.$$$, then BRANTOL1.$$$, BRANTOL2.$$$, ...
std::string ScratchName(int n) {
  std::string stem = "BRANTOLE";
  if (n > 0) {
    std::string digits = std::to_string(n);
    stem = stem.substr(0, stem.size() - digits.size()) + digits;
  }
  return stem + ".$$$";
}

// A scratch file of this run's own, made before the listing is redirected
// into it, so that no other run and no file of the user's is written over.
// DOS before 3.0 cannot make a file only when it is new: there the one name
// is used, as the interpreter's redirection makes it.
Text MakeScratchFile(frame::Frame& f) {
  if (f.dos().Version().major < 3) return f.MakeText(ScratchName(0));
  for (int n = 0; n <= kLastScratchNumber; ++n) {
    Text name = f.MakeText(ScratchName(n));
    if (f.CreateNewFile(name)) return name;
  }
  frame::RaiseRuntimeError(frame::error::kTooManyFiles);
}

}  // namespace

void BrantoleMain(frame::Frame& f) {
  Text tail = frame::TextUpper(f.CommandTail());
  int space = frame::TextFind(tail, " ");
  Text archive = frame::TextLeft(tail, space - 1);
  Text wanted = frame::TextRight(tail, frame::TextLength(tail) - space);
  // A host's user quotes an archive whose name holds blanks.
  Text quoted(f.texts());
  int after_quote = 0;
  if (f.TakeQuotedPath(tail, quoted, after_quote)) {
    archive = quoted;
    wanted = frame::TextMid(tail, after_quote + 1, frame::kMaxTextLength);
  }
  // So is a text with blanks.
  if (f.TakeQuotedPath(wanted, quoted, after_quote) &&
      after_quote > frame::TextLength(wanted)) {
    wanted = quoted;
  }

  if (HoldsRedirection(archive)) {
    f.ScreenWriteLine(f.MakeText(
        "BRANTOLE: the archive name holds <, > or |; nothing was checked"));
    f.EndProgram();
  }
  std::optional<Text> archive_word =
      f.CommandName(archive, frame::Frame::NameOrigin::kGiven);
  if (!archive_word) {
    f.ErrorWriteLine(f.MakeText(
        "BRANTOLE: the archive cannot be named safely to the command "
        "interpreter; nothing was checked"));
    f.EndProgram();
  }
  // Where any directory may hold anyone's files, only the suite's own
  // lister will do: without it nothing is checked.
  if (f.dos().ProgramSearchOrder() ==
      platform::ProgramSearch::kSuiteDirectoryFirst) {
    platform::DosStatus installed = f.dos().SuiteProgramInstalled("PKUNZIP");
    if (installed.critical()) f.RaiseCriticalError(*installed.critical());
    if (!installed.ok()) {
      f.ErrorWriteLine(f.MakeText(
          "BRANTOLE: the lister PKUNZIP is not installed with BRANTOLE; "
          "nothing was checked"));
      f.EndProgram();
    }
  }
  Text scratch = MakeScratchFile(f);
  f.RunWithCleanUp(
      [&] { f.RunShellCommand("PKUNZIP -V " + *archive_word + " > " + scratch); },
      // Nothing ran, so the file made for it is all this run leaves.
      [&] { f.DeleteFiles(scratch); });

  f.OpenTextFile(scratch, 1, -1, frame::ChannelMode::kInput);
  bool found = false;
  while (!f.AtEndOfFile(1)) {
    Text line = f.ReadLine(1);
    Text name_column = frame::TextMid(
        line, kNameColumn, static_cast<int>(frame::kMaxTextLength));
    if (frame::TextFind(name_column, wanted) != 0) {
      found = true;
      break;
    }
  }
  f.CloseAllFiles();
  f.DeleteFiles(scratch);
  f.SetExitCode(found ? 1 : 0);
  f.EndProgram();
}

namespace {

constexpr std::string_view kUsage =
    "Usage: brantole ARCHIVE TEXT\n"
    "Lists ARCHIVE with \"PKUNZIP -V ARCHIVE > BRANTOLE.$$$\" through the command\n"
    "interpreter and looks for TEXT from character 62 to the end of every\n"
    "line. The tail is upper-cased and split at its first space: TEXT is the\n"
    "rest, spaces included. The scratch file, BRANTOLE.$$$ or, when that name\n"
    "is taken, the first free of BRANTOL1.$$$, BRANTOL2.$$$, ..., is made in\n"
    "the current directory and deleted again; no file of yours is touched.\n"
    "Exit codes: 1 a member's name holds TEXT; 0 none does, or the check\n"
    "failed (its message is on standard output or standard error).\n";

}  // namespace

const frame::ProgramDefinition& BrantoleProgram() {
  static const frame::ProgramDefinition kProgram{
      .main_module = "BRANTOLE",
      .modules = {},
      .main_routine = BrantoleMain,
      .uses_text_files = true,
      .usage = kUsage,
      .failure_words = platform::FailureWords,
  };
  return kProgram;
}

}  // namespace brantole
