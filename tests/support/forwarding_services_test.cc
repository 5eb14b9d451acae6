// The forwarding base that every decorator builds on: each of its methods
// reaches the same method of its target, and tells Before and After which
// service it is.
#include "tests/support/forwarding_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dos_services.h"

namespace platform::testing {
namespace {

// Records the service of every method called; answers with empty values.
class RecordingServices : public DosServices {
 public:
  std::vector<Service> reached;

#define DOS_SERVICE(name, can_fail, Result, parameters, arguments) \
  Result name parameters override {                               \
    [](const auto&...) {} arguments;                              \
    reached.push_back(Service::k##name);                          \
    return std::type_identity_t<Result>();                        \
  }
#include "platform/dos_services.def"
};

// Records what Before and After are told, and stops every call whose
// service is `stop`.
class Watching : public ForwardingServices {
 public:
  using ForwardingServices::ForwardingServices;
  std::vector<Service> before, after;
  std::optional<Service> stop;

 protected:
  std::optional<DosStatus> Before(Service service) override {
    before.push_back(service);
    if (service == stop) return DosStatus::Error(dos_error::kAccessDenied);
    return std::nullopt;
  }
  void After(Service service, const DosStatus&) override {
    after.push_back(service);
  }
};

template <class Result, class... Parameters>
void CallWithEmptyArguments(DosServices& services,
                            Result (DosServices::*method)(Parameters...)) {
  (services.*method)(std::remove_cvref_t<Parameters>()...);
}

struct Method {
  Service service;
  const char* name;
  std::function<void(DosServices&)> call;
};

const std::vector<Method>& EveryMethod() {
  static const std::vector<Method> methods = {
#define DOS_SERVICE(name, can_fail, Result, parameters, arguments) \
  Method{Service::k##name, #name, [](DosServices& services) {      \
           CallWithEmptyArguments(services, &DosServices::name);   \
         }},
#include "platform/dos_services.def"
  };
  return methods;
}

TEST(ForwardingServicesTest, EachMethodReachesItsOwnServiceAndNamesIt) {
  ASSERT_EQ(EveryMethod().size(), kServices.size());
  for (const Method& method : EveryMethod()) {
    RecordingServices target;
    Watching forwarding(target);
    method.call(forwarding);
    std::vector<Service> one = {method.service};
    EXPECT_EQ(target.reached, one) << method.name;
    EXPECT_EQ(forwarding.before, one) << method.name;
    EXPECT_EQ(forwarding.after, one) << method.name;
    EXPECT_EQ(ServiceName(method.service), method.name);
  }
}

TEST(ForwardingServicesTest, ACallThatBeforeStopsNeverReachesTheTarget) {
  for (const Method& method : EveryMethod()) {
    RecordingServices target;
    Watching forwarding(target);
    forwarding.stop = method.service;
    method.call(forwarding);
    EXPECT_TRUE(target.reached.empty()) << method.name;
    EXPECT_TRUE(forwarding.after.empty()) << method.name;
  }
}

}  // namespace
}  // namespace platform::testing
