#include "tests/support/replacing_interpreter.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_path.h"

namespace test_support {

namespace {

using platform::DosHandle;
using platform::DosServices;

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool IsDirectory(DosServices& dos, const std::string& path) {
  auto attributes = dos.GetFileAttributes(path);
  return attributes.ok() &&
         (attributes.value & platform::attribute::kDirectory) != 0;
}

bool Exists(DosServices& dos, const std::string& path) {
  return dos.GetFileAttributes(path).ok();
}

// DOS 6.20 brought COPY's question before it replaces a file.
bool AsksBeforeReplacing(DosServices& dos) {
  platform::DosVersion v = dos.Version();
  return v.major > 6 || (v.major == 6 && v.minor >= 20);
}

void Copy(DosServices& dos, const std::string& source, std::string target,
          bool overwrite) {
  if (IsDirectory(dos, target)) {
    target = platform::JoinDosPath(target, platform::LastComponent(source));
  }
  if (Exists(dos, target) && !overwrite && AsksBeforeReplacing(dos)) {
    // Nobody is there to answer: no key is taken for "no".
    dos.WaitForKey();
    return;
  }
  auto from = dos.OpenFile(source, platform::OpenAccess::kRead);
  if (!from.ok()) return;
  auto to = dos.CreateFile(target, 0);
  if (!to.ok()) {
    dos.CloseFile(from.value);
    return;
  }
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (;;) {
    auto read = dos.ReadFile(from.value, piece);
    if (!read.ok() || read.value == 0) break;
    auto written = dos.WriteFile(
        to.value, std::span<const std::uint8_t>(piece.data(), read.value));
    if (!written.ok() || written.value != read.value) break;
  }
  auto stamp = dos.GetFileDateTime(from.value);
  if (stamp.ok()) dos.SetFileDateTime(to.value, stamp.value);
  dos.CloseFile(to.value);
  dos.CloseFile(from.value);
}

}  // namespace

void RunReplacingInterpreter(DosServices& dos) {
  std::string tail = dos.CommandTailBytes();
  std::vector<std::string> words = Words(tail);
  auto unknown = [&] {
    throw std::invalid_argument("the replacing interpreter was handed \"" +
                                tail + "\"");
  };
  if (words.size() < 3 || words[0] != "/C" || words.back() != ">NUL") {
    unknown();
  }
  words.erase(words.begin());
  words.pop_back();
  if (words[0] == "del" && words.size() == 2) {
    dos.DeleteFile(words[1]);
    return;
  }
  if (words[0] != "copy") unknown();
  bool overwrite = words.size() > 1 && (words[1] == "/Y" || words[1] == "/y");
  if (overwrite) words.erase(words.begin() + 1);
  if (words.size() != 3) unknown();
  Copy(dos, words[1], words[2], overwrite);
}

}  // namespace test_support
