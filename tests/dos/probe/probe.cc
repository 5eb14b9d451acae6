#include "tests/dos/probe/probe.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dos_probe {
namespace {

using platform::DosHandle;
using platform::DosStatus;
using platform::OpenAccess;
namespace attr = platform::attribute;

class Log {
 public:
  explicit Log(platform::DosServices& dos) : dos_(dos) {}
  void Line(std::string_view step, std::string_view answer) {
    text_ += std::string(step) + ": " + std::string(answer) + "\r\n";
  }
  static std::string Answer(const DosStatus& status) {
    if (status.critical()) {
      return "critical " + std::to_string(status.critical()->code);
    }
    if (!status.ok()) return "error " + std::to_string(status.error());
    return "ok";
  }
  void Status(std::string_view step, const DosStatus& status) {
    Line(step, Answer(status));
  }
  // The answer, and for a failure the extended error that follows it.
  void Failure(std::string_view step, const DosStatus& status) {
    std::string answer = Answer(status);
    if (!status.ok()) answer += ", extended " + std::to_string(dos_.ExtendedError());
    Line(step, answer);
  }
  const std::string& text() const { return text_; }

 private:
  platform::DosServices& dos_;
  std::string text_;
};

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What a find record says of an entry, its date and time left out (they are
// the clock's).
std::string Entry(const platform::FindRecord& record) {
  return std::string(record.name.data()) + " attributes " +
         std::to_string(record.attribute) + " size " +
         std::to_string(record.size);
}

void Search(platform::DosServices& dos, Log& log, std::string_view step,
            const std::string& pattern, std::uint8_t mask) {
  platform::FindRecord record;
  dos.SetTransferArea(&record);
  DosStatus found = dos.FindFirst(pattern, mask);
  std::string answer = Log::Answer(found);
  int entries = 0;
  while (found.ok() && entries < 20) {
    answer += ", " + Entry(record);
    ++entries;
    found = dos.FindNext();
    if (!found.ok()) answer += ", then " + Log::Answer(found);
  }
  log.Line(step, answer);
}

}  // namespace

std::string RunProbe(platform::DosServices& dos) {
  Log log(dos);

  // Create, create new, and what each leaves.
  auto made = dos.CreateFile("ONE.TXT", 0);
  log.Status("create ONE.TXT", made.status);
  if (made.ok()) {
    log.Status("write hello", dos.WriteFile(made.value, Bytes("hello")).status);
    log.Status("close", dos.CloseFile(made.value));
  }
  auto again = dos.CreateNewFile("ONE.TXT", 0);
  log.Failure("create new over ONE.TXT", again.status);
  if (again.ok()) dos.CloseFile(again.value);
  auto fresh = dos.CreateNewFile("TWO.TXT", 0);
  log.Status("create new TWO.TXT", fresh.status);
  if (fresh.ok()) dos.CloseFile(fresh.value);
  auto truncated = dos.CreateFile("TWO.TXT", attr::kHidden);
  log.Status("create over TWO.TXT, hidden", truncated.status);
  if (truncated.ok()) dos.CloseFile(truncated.value);
  log.Failure("create in a missing directory",
              dos.CreateFile("NODIR\\X.TXT", 0).status);

  // Open modes.
  log.Failure("open a missing file", dos.OpenFile("NONE.TXT", OpenAccess::kRead).status);
  log.Failure("open in a missing directory",
              dos.OpenFile("NODIR\\X.TXT", OpenAccess::kRead).status);
  auto reading = dos.OpenFile("ONE.TXT", OpenAccess::kRead);
  log.Status("open ONE.TXT for reading", reading.status);
  if (reading.ok()) {
    std::uint8_t buffer[16] = {};
    auto got = dos.ReadFile(reading.value, buffer);
    log.Line("read it", Log::Answer(got.status) + " " + std::to_string(got.value) +
                            " bytes " +
                            std::string(reinterpret_cast<char*>(buffer), got.value));
    log.Failure("write to it", dos.WriteFile(reading.value, Bytes("x")).status);
    log.Status("close", dos.CloseFile(reading.value));
  }
  auto writing = dos.OpenFile("ONE.TXT", OpenAccess::kWrite);
  log.Status("open ONE.TXT for writing", writing.status);
  if (writing.ok()) {
    std::uint8_t buffer[4];
    log.Failure("read from it", dos.ReadFile(writing.value, buffer).status);
    log.Status("close", dos.CloseFile(writing.value));
  }
  log.Failure("close it again", dos.CloseFile(writing.ok() ? writing.value : 19));

  // Searches: attributes, wildcards, the record.
  log.Status("make directory SUB", dos.MakeDirectory("SUB"));
  Search(dos, log, "find *.TXT", "*.TXT", 0);
  Search(dos, log, "find *.TXT with hidden", "*.TXT", attr::kHidden);
  Search(dos, log, "find ?NE.*", "?NE.*", 0);
  Search(dos, log, "find *.* with directories", "*.*", attr::kDirectory);
  Search(dos, log, "find S*", "S*", attr::kDirectory);
  Search(dos, log, "find a name that is not there", "NOTHING.*", 0);
  Search(dos, log, "find in a missing directory", "NODIR\\*.*", 0);
  Search(dos, log, "find in SUB", "SUB\\*.*", attr::kDirectory);

  // Rename and delete.
  log.Failure("rename TWO.TXT over ONE.TXT", dos.RenameFile("TWO.TXT", "ONE.TXT"));
  log.Failure("rename a missing file", dos.RenameFile("NONE.TXT", "X.TXT"));
  log.Status("rename TWO.TXT to THREE.TXT", dos.RenameFile("TWO.TXT", "THREE.TXT"));
  log.Status("rename THREE.TXT into SUB", dos.RenameFile("THREE.TXT", "SUB\\THREE.TXT"));
  log.Status("delete SUB\\THREE.TXT", dos.DeleteFile("SUB\\THREE.TXT"));
  log.Failure("delete it again", dos.DeleteFile("SUB\\THREE.TXT"));
  log.Failure("delete in a missing directory", dos.DeleteFile("NODIR\\X.TXT"));
  log.Status("make ONE.TXT read-only", dos.SetFileAttributes("ONE.TXT", attr::kReadOnly));
  log.Failure("delete the read-only ONE.TXT", dos.DeleteFile("ONE.TXT"));
  log.Failure("open the read-only ONE.TXT for writing",
              dos.OpenFile("ONE.TXT", OpenAccess::kWrite).status);
  auto attributes = dos.GetFileAttributes("ONE.TXT");
  log.Line("attributes of ONE.TXT",
           Log::Answer(attributes.status) + " " + std::to_string(attributes.value));
  log.Status("make it writable", dos.SetFileAttributes("ONE.TXT", 0));
  log.Status("delete the writable ONE.TXT", dos.DeleteFile("ONE.TXT"));
  log.Failure("remove SUB", dos.RemoveDirectory("SUB"));

  // A program and its return code.
  std::string tail = std::string("\x03 42\r", 5);
  log.Status("execute RETURN.COM 42", dos.Execute("RETURN.COM", tail));
  log.Line("its return code", std::to_string(dos.ChildReturnCode()));
  log.Failure("execute a missing program", dos.Execute("NONE.COM", tail));

  // The exit-code hook: the next program to end ends with the byte, and the
  // hook goes with it.
  dos.HookExitCode(7);
  dos.HookExitCode(9);
  log.Status("execute RETURN.COM 42 with the hook in place",
             dos.Execute("RETURN.COM", tail));
  log.Line("its return code", std::to_string(dos.ChildReturnCode()));
  log.Status("execute RETURN.COM 42 after it", dos.Execute("RETURN.COM", tail));
  log.Line("its return code", std::to_string(dos.ChildReturnCode()));
  return log.text();
}

}  // namespace dos_probe
