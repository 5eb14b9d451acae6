// The simulated DOS machine, with the scratch directory C:\WORK current, for
// the conformance suite.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/platform/world.h"

namespace platform::testing {

namespace {

class SimulatedWorld : public World {
 public:
  SimulatedWorld() {
    machine_.MakeDirectory("C:\\WORK");
    machine_.SetCurrentDirectory('C', "WORK");
    process_ = machine_.StartProcess({});
  }

  std::string name() const override { return "simulated"; }
  DosServices& services() override { return *process_; }
  std::string root() override { return "C:\\WORK"; }

  void MakeDirectory(const std::string& relative) override {
    machine_.MakeDirectory(Full(relative));
  }

  void PutFile(const std::string& relative, const FileToPut& file) override {
    FileDateTime stamp{PackDate(file.year, file.month, file.day),
                       PackTime(file.hour, file.minute, file.second)};
    machine_.PutFile(Full(relative), file.bytes, file.attributes, stamp);
  }

  std::optional<std::string> FileBytes(const std::string& relative) override {
    return machine_.FileBytes(Full(relative));
  }

  bool Exists(const std::string& relative) override {
    return machine_.Exists(Full(relative));
  }

  std::vector<std::string> AllNames() override {
    return machine_.Names("C:\\WORK");
  }
  bool SupportsLongNames() override { return false; }
  bool SupportsHiddenAttributes() override { return true; }

 private:
  std::string Full(const std::string& relative) const {
    return relative.empty() ? "C:\\WORK" : "C:\\WORK\\" + relative;
  }

  simulated::SimulatedMachine machine_;
  std::unique_ptr<simulated::SimulatedProcess> process_;
};

}  // namespace

std::unique_ptr<World> MakeSimulatedWorld() {
  return std::make_unique<SimulatedWorld>();
}

}  // namespace platform::testing
