// The suite's built programs, copied together into one scratch directory as
// an installation would have them, so that each finds the interpreter and
// the lister beside itself.
#ifndef TESTS_SUPPORT_SUITE_BINARIES_H_
#define TESTS_SUPPORT_SUITE_BINARIES_H_

#include <filesystem>
#include <string>

namespace test_support {

// The directory holding brantole, maldrek, sorvelin, cmdinterp and pkunzip.
const std::filesystem::path& SuiteBin();
std::string Program(const std::string& name);

}  // namespace test_support

#endif  // TESTS_SUPPORT_SUITE_BINARIES_H_
