// CHOICE [/C[:]keys] [/N] [/S] [/T[:]c,nn] [text]: shows the text and the
// keys ("[Y,N]?" when /C names none), waits for one of them and returns
// its place among them (1 for the first): the batch file tests it with IF
// ERRORLEVEL. /N leaves the keys out of the prompt, /S tells upper from
// lower case, /T takes c after nn seconds (0 to 99) without a key. Another
// key rings the bell and is not taken. The keys are read from standard
// input, where a line end is no key; Ctrl-C returns 0; an input that ends
// with no key taken, or a command written wrong, 255.
#include <cstdint>
#include <optional>
#include <string>

#include "interpreter/command_text.h"
#include "interpreter/commands.h"
#include "interpreter/standard_io.h"
#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::DosResult;
using platform::DosServices;

constexpr int kError = 255;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int Usage(DosServices& dos, std::string_view message) {
  WriteLine(dos, message);
  return kError;
}

}  // namespace

int RunChoice(Session& session, const Invocation& call) {
  DosServices& dos = session.dos;
  std::string keys = "YN";
  bool show_keys = true;
  bool exact_case = false;
  std::optional<char> default_key;
  int seconds = 0;
  std::string_view rest = TrimFront(call.text);
  while (!rest.empty() && rest[0] == '/') {
    std::size_t end = 1;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest = TrimFront(rest.substr(end));
    char letter = word.size() > 1 ? Upper(word[1]) : '\0';
    std::string_view value = word.substr(std::min<std::size_t>(2, word.size()));
    if (!value.empty() && value[0] == ':') value.remove_prefix(1);
    switch (letter) {
      case 'C':
        if (value.empty()) {
          return Usage(dos,
                       "CHOICE: invalid choice switch syntax. Expected form: "
                       "/C[:]choices");
        }
        keys = std::string(value);
        break;
      case 'N':
        if (word.size() != 2) {
          return Usage(dos, "CHOICE: invalid switch - " + std::string(word));
        }
        show_keys = false;
        break;
      case 'S':
        if (word.size() != 2) {
          return Usage(dos, "CHOICE: invalid switch - " + std::string(word));
        }
        exact_case = true;
        break;
      case 'T': {
        std::size_t comma = value.find(',');
        std::string_view number =
            comma == std::string_view::npos ? "" : value.substr(comma + 1);
        if (comma != 1 || number.empty() || number.size() > 2 ||
            number.find_first_not_of("0123456789") != std::string_view::npos) {
          return Usage(dos,
                       "CHOICE: Incorrect timeout syntax.  Expected form "
                       "Tc,nn or T:c,nn");
        }
        default_key = value[0];
        seconds = std::stoi(std::string(number));
        break;
      }
      default:
        return Usage(dos, "CHOICE: invalid switch - " + std::string(word));
    }
  }
  if (!exact_case) {
    for (char& c : keys) c = Upper(c);
    if (default_key) default_key = Upper(*default_key);
  }
  if (default_key && keys.find(*default_key) == std::string::npos) {
    return Usage(dos,
                 "CHOICE: Timeout default not in specified (or default) "
                 "choices.");
  }
  // The text may stand in double quotes, so that it can hold a "/".
  std::string_view text = TrimBack(rest);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  std::string prompt(text);
  if (show_keys) {
    if (!prompt.empty()) prompt += ' ';
    prompt += '[';
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) prompt += ',';
      prompt += keys[i];
    }
    prompt += "]?";
  }
  WriteText(dos, prompt);

  auto take = [&](char key) {
    WriteText(dos, std::string(1, key) + "\r\n");
    return static_cast<int>(keys.find(key)) + 1;
  };
  while (true) {
    if (default_key) {
      // A key typed within the time, or the default.
      bool ready = false;
      for (int waited = 0; waited <= seconds * 10; ++waited) {
        DosResult<bool> input = dos.InputReady(platform::kStandardInput);
        if (input.ok() && input.value) {
          ready = true;
          break;
        }
        if (waited < seconds * 10) dos.Wait(100000);
      }
      if (!ready) return take(*default_key);
    }
    std::uint8_t byte = 0;
    DosResult<std::size_t> read =
        dos.ReadFile(platform::kStandardInput, std::span(&byte, 1));
    if (!read.ok() || read.value == 0) {
      if (default_key) return take(*default_key);
      WriteText(dos, "\r\n");
      return kError;
    }
    char key = static_cast<char>(byte);
    if (key == '\x03') {
      WriteText(dos, "\r\n");
      return 0;
    }
    if (key == '\r' || key == '\n') continue;
    char compared = exact_case ? key : Upper(key);
    if (keys.find(compared) != std::string::npos) return take(compared);
    WriteText(dos, "\a");
  }
}

}  // namespace interpreter
