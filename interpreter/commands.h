// The interpreter's own commands, in one list: each row a name, the function
// that runs it and how its line reaches it. The line runner (line_runner.h)
// looks a command word up here once and calls the row's function; a word
// that no row names is a program or a batch file (programs.h).
//
// Each command lives in a file of its own or of its small group, whose
// header comment says what it does: echo_command.cc, environment_commands.cc
// (SET, PATH, PROMPT), if_command.cc, for_command.cc, batch_commands.cc
// (REM, GOTO, SHIFT, CALL, PAUSE), directory_commands.cc (CD, MD, RD),
// rename_command.cc, type_command.cc, copy_command.cc, delete_command.cc,
// dir_command.cc,
// system_commands.cc (VER, VOL, CLS, BREAK, VERIFY, CHCP, CTTY, DATE, TIME,
// EXIT, LH); and DOS's programs that batch files lean on, which the suite
// provides so that no host program of the same name stands in: find_,
// sort_, more_, choice_, xcopy_, move_, attrib_ and deltree_command.cc.
//
// Every command but a kProgram returns kCommandSucceeded or kCommandFailed
// and leaves ERRORLEVEL alone, as DOS's internal commands do; its messages
// go to handle 1.
#ifndef INTERPRETER_COMMANDS_H_
#define INTERPRETER_COMMANDS_H_

#include <span>
#include <string>
#include <string_view>

#include "interpreter/session.h"

namespace interpreter {

// What a command is given.
struct Invocation {
  // What follows the command's name: the line's own text when the line
  // redirects nothing (every blank kept, as ECHO and SET want it), else the
  // text with its redirections cut out and trailing blanks dropped. For a
  // name joined to what follows ("ECHO.", "CD..") the joined characters come
  // first.
  std::string_view text;
  // The words after the name, redirections removed; a joined part is the
  // first of them.
  std::span<const std::string> words;
  // The text after the command word with the redirections cut out, its
  // leading blank kept and trailing blanks dropped: what a program started
  // by the line would get as its tail.
  std::string_view tail;
};

using CommandFunction = int (*)(Session& session, const Invocation& call);

// How a command's line reaches it.
enum class CommandForm {
  // Nothing after the name is looked at: its redirections and pipes are
  // words too (REM).
  kRemark,
  // It takes its line as written, before any redirection is made: those
  // belong to the command it runs (IF, FOR). A pipe in the line is split
  // first, as DOS splits it.
  kLine,
  // Its redirections are made for the whole of its run, then it runs.
  kRedirected,
  // One of DOS's own programs that the suite provides (FIND, SORT, MORE,
  // CHOICE, XCOPY, MOVE, ATTRIB, DELTREE): made as kRedirected, and what it
  // returns is its return code, which becomes ERRORLEVEL as a program's
  // does.
  kProgram,
};

struct Command {
  std::string_view name;  // upper case
  CommandFunction run;
  CommandForm form;
  // Characters that may follow the name directly and begin its text ("."
  // for "ECHO.", ".\\/" for "CD.." and "CD\").
  std::string_view joins;
};

// Every row: name, function, form, joined characters.
#define INTERPRETER_COMMANDS(X)                       \
  X("REM", RunRemark, kRemark, "")                    \
  X("IF", RunIf, kLine, "")                           \
  X("FOR", RunFor, kLine, "")                         \
  X("LH", RunLoadHigh, kLine, "")                     \
  X("LOADHIGH", RunLoadHigh, kLine, "")               \
  X("ECHO", RunEcho, kRedirected, ".")                \
  X("SET", RunSet, kRedirected, "")                   \
  X("PATH", RunPath, kRedirected, "=;")               \
  X("PROMPT", RunPrompt, kRedirected, "=")            \
  X("GOTO", RunGoto, kRedirected, "")                 \
  X("SHIFT", RunShift, kRedirected, "")               \
  X("CALL", RunCall, kRedirected, "")                 \
  X("PAUSE", RunPause, kRedirected, "")               \
  X("EXIT", RunExit, kRedirected, "")                 \
  X("COPY", RunCopy, kRedirected, "/")                \
  X("DEL", RunDelete, kRedirected, "/")               \
  X("ERASE", RunDelete, kRedirected, "/")             \
  X("CD", RunChangeDirectory, kRedirected, ".\\/")    \
  X("CHDIR", RunChangeDirectory, kRedirected, ".\\/") \
  X("MD", RunMakeDirectory, kRedirected, "\\/")       \
  X("MKDIR", RunMakeDirectory, kRedirected, "\\/")    \
  X("RD", RunRemoveDirectory, kRedirected, "\\/")     \
  X("RMDIR", RunRemoveDirectory, kRedirected, "\\/")  \
  X("REN", RunRename, kRedirected, "")                \
  X("RENAME", RunRename, kRedirected, "")             \
  X("TYPE", RunType, kRedirected, "")                 \
  X("DIR", RunDir, kRedirected, "/\\")                \
  X("VER", RunVer, kRedirected, "/")                  \
  X("VOL", RunVol, kRedirected, "")                   \
  X("CLS", RunCls, kRedirected, "")                   \
  X("BREAK", RunBreak, kRedirected, "")               \
  X("VERIFY", RunVerify, kRedirected, "")             \
  X("CHCP", RunChcp, kRedirected, "")                 \
  X("CTTY", RunCtty, kRedirected, "")                 \
  X("DATE", RunDate, kRedirected, "")                 \
  X("TIME", RunTime, kRedirected, "")                 \
  X("FIND", RunFind, kProgram, "")                    \
  X("SORT", RunSort, kProgram, "")                    \
  X("MORE", RunMore, kProgram, "")                    \
  X("CHOICE", RunChoice, kProgram, "")                \
  X("XCOPY", RunXcopy, kProgram, "")                  \
  X("MOVE", RunMove, kProgram, "")                    \
  X("ATTRIB", RunAttrib, kProgram, "")                \
  X("DELTREE", RunDeltree, kProgram, "")

#define INTERPRETER_DECLARE_COMMAND(name, function, form, joins) \
  int function(Session& session, const Invocation& call);
INTERPRETER_COMMANDS(INTERPRETER_DECLARE_COMMAND)
#undef INTERPRETER_DECLARE_COMMAND

// The row of the command that `word` names, compared without regard to
// case, or that begins `word` followed directly by one of its joined
// characters; null when there is none.
const Command* FindCommand(std::string_view word);

// Every row, in the list's order.
std::span<const Command> AllCommands();

}  // namespace interpreter

#endif  // INTERPRETER_COMMANDS_H_
