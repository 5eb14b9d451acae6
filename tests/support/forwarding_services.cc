#include "tests/support/forwarding_services.h"

#include <utility>

namespace platform::testing {

#define DOS_SERVICE(name, can_fail, Result, parameters, arguments) \
  Result ForwardingServices::name parameters {                    \
    return Forward<Result>(Service::k##name,                      \
                           [&] { return target_.name arguments; }); \
  }
#include "platform/dos_services.def"

}  // namespace platform::testing
