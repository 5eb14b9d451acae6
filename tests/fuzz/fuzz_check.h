// What the fuzz targets share: a property check that stops the run with the
// failing property's description, so that libFuzzer keeps the input.
#ifndef TESTS_FUZZ_FUZZ_CHECK_H_
#define TESTS_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void Require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s\n",
               static_cast<int>(property.size()), property.data());
  std::abort();
}

}  // namespace fuzz

#endif  // TESTS_FUZZ_FUZZ_CHECK_H_
