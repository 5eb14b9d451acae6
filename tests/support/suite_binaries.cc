#include "tests/support/suite_binaries.h"

#include <memory>

#include "tests/support/files.h"

namespace test_support {

const std::filesystem::path& SuiteBin() {
  static std::unique_ptr<ScratchDirectory> bin = [] {
    auto dir = std::make_unique<ScratchDirectory>();
    for (const char* built : {BRANTOLE_BINARY, MALDREK_BINARY, SORVELIN_BINARY,
                              CMDINTERP_BINARY, PKUNZIP_BINARY}) {
      std::filesystem::path from(built);
      std::filesystem::copy_file(from, dir->path() / from.filename());
    }
    return dir;
  }();
  return bin->path();
}

std::string Program(const std::string& name) {
  return (SuiteBin() / name).string();
}

}  // namespace test_support
