#include "brantole/brantole.h"

namespace brantole {

namespace {

using frame::Text;

// Where the listing shows a member's name.
constexpr int kNameColumn = 62;
constexpr int kNameWidth = 12;

bool HoldsRedirection(const Text& text) {
  return text.view().find_first_of("<>|") != std::string_view::npos;
}

}  // namespace

void BrantoleMain(frame::Frame& f) {
  Text tail = frame::TextUpper(f.CommandTail());
  int space = frame::TextFind(tail, " ");
  Text archive = frame::TextLeft(tail, space - 1);
  Text wanted = frame::TextRight(tail, frame::TextLength(tail) - space);

  if (HoldsRedirection(archive)) {
    f.ScreenWriteLine(f.MakeText(
        "BRANTOLE: the archive name holds <, > or |; nothing was checked"));
    f.EndProgram();
  }
  f.RunShellCommand("PKUNZIP -V " + archive + " > BRANTOLE.$$$");

  Text scratch = f.MakeText("BRANTOLE.$$$");
  f.OpenTextFile(scratch, 1, -1, frame::ChannelMode::kInput);
  bool found = false;
  while (!f.AtEndOfFile(1)) {
    Text line = f.ReadLine(1);
    Text name_column = frame::TextMid(line, kNameColumn, kNameWidth);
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
    "interpreter and looks for TEXT in characters 62 to 73 of every line.\n"
    "The tail is upper-cased and split at its first space: TEXT is the rest,\n"
    "spaces included. The scratch file BRANTOLE.$$$ in the current directory\n"
    "is deleted again.\n"
    "Exit codes: 1 a member's name holds TEXT; 0 none does, or the check\n"
    "failed (its message is on standard output or standard error).\n"
    "See brantole(1).\n";

}  // namespace

const frame::ProgramDefinition& BrantoleProgram() {
  static const frame::ProgramDefinition kProgram{
      .main_module = "BRANTOLE",
      .modules = {},
      .main_routine = BrantoleMain,
      .uses_text_files = true,
      .usage = kUsage,
  };
  return kProgram;
}

}  // namespace brantole
