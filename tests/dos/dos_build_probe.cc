// Whether the compiler has the C++ library's headers for -m16 code.
#include <functional>
#include <string>
#include <vector>
