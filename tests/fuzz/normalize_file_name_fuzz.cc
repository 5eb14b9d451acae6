// NormalizeFileName over arbitrary names on the simulated machine, from one
// of several current directories (the first byte picks it).
//
// Properties: the result is "D:" and a separator, D the name's drive
// letter upper-cased or the current drive, with no lower-case letter, at
// most 129 characters, no "." or ".." component left, every component at
// most 8 + 3 characters with at most one dot, no forbidden character, and
// the wildcard flag set exactly when the last component of the name given
// holds "*" or "?";
// or error 64 or 68 and nothing else. A doubled separator is passed on as
// it stands, as an empty component.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/frame.h"
#include "frame/run_time_error.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::Require;

const frame::ProgramDefinition& Program() {
  static const frame::ProgramDefinition kProgram{
      .main_module = "FUZZNAME", .main_routine = [](frame::Frame&) {}};
  return kProgram;
}

constexpr std::string_view kDirectories[] = {
    "", "WORK", "WORK\\SUB.DIR",
    "AAAAAAAA.AAA\\BBBBBBBB.BBB\\CCCCCCCC.CCC\\DDDDDDDD.DDD\\EEEEEEEE"};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

void CheckComponent(std::string_view component) {
  Require(component != "." && component != "..", "no . or .. component left");
  std::size_t dot = component.find('.');
  Require(dot == std::string_view::npos ||
              component.find('.', dot + 1) == std::string_view::npos,
          "at most one dot in a component");
  std::size_t name = dot == std::string_view::npos ? component.size() : dot;
  Require(name <= 8, "a name part of at most 8 characters");
  Require(dot == std::string_view::npos || component.size() - dot - 1 <= 3,
          "an extension of at most 3 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::string_view directory = kDirectories[bytes[0] % std::size(kDirectories)];
  std::string_view name(reinterpret_cast<const char*>(bytes) + 1, size - 1);

  platform::simulated::SimulatedMachine machine;
  machine.AddDrive('D');
  if (!directory.empty()) {
    machine.MakeDirectory(std::string("C:\\") + std::string(directory));
    machine.SetCurrentDirectory('C', std::string(directory));
  }
  auto process = machine.StartProcess({});
  frame::Frame f(*process, Program());

  frame::FullName full;
  try {
    full = f.NormalizeFileName(name);
  } catch (const frame::RuntimeError& e) {
    Require(e.number() == frame::error::kBadFileName ||
                e.number() == frame::error::kDeviceUnavailable,
            "a refused name raises 64 or 68");
    if (e.number() == frame::error::kDeviceUnavailable) {
      bool drive_given = name.size() >= 2 && name[1] == ':';
      char drive = drive_given ? Upper(name[0]) : 'C';
      bool from_root = name.size() > (drive_given ? 2u : 0u) &&
                       IsSeparator(name[drive_given ? 2 : 0]);
      Require(drive != 'C' && drive != 'D' && !from_root,
              "68 only for a drive without a current directory");
    }
    return 0;
  }

  const std::string& path = full.path;
  Require(path.size() >= 3 && path.size() <= 129,
          "a full name of 3 to 129 characters");
  char expected_drive =
      (name.size() >= 2 && name[1] == ':') ? Upper(name[0]) : 'C';
  Require(path[0] == expected_drive, "the drive is the name's or the current");
  Require(path[1] == ':' && IsSeparator(path[2]), "an absolute path");
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    Require(!(c >= 'a' && c <= 'z'), "no lower-case letter");
    if (i < 2) continue;
    auto u = static_cast<unsigned char>(c);
    Require(u >= 0x20 && std::string_view("\"+,:;<=>[]|").find(c) ==
                             std::string_view::npos,
            "no forbidden character after the drive");
  }
  // A wildcard marks the component even where the extension's limit drops
  // it, so the flag follows the name as given.
  std::string_view given =
      (name.size() >= 2 && name[1] == ':') ? name.substr(2) : name;
  std::size_t given_last = given.find_last_of("\\/");
  std::string_view last_given = given_last == std::string_view::npos
                                    ? given
                                    : given.substr(given_last + 1);
  Require(full.wildcard ==
              (last_given.find_first_of("*?") != std::string_view::npos),
          "the wildcard flag is that of the last component given");

  std::string_view rest = std::string_view(path).substr(3);
  while (true) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    bool last = end == rest.size();
    CheckComponent(rest.substr(0, end));
    if (last) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
