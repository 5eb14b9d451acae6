#include "interpreter/session.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::DosServices;
using platform::EqualsIgnoringCase;

bool NameMatches(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         EqualsIgnoringCase(entry.substr(0, name.size()), name);
}

}  // namespace

Session::Session(DosServices& services, const InterpreterSettings& s)
    : dos(services),
      settings(s),
      environment_limit(services.MaxEnvironmentLength()),
      environment_(services.EnvironmentStrings()) {}

std::size_t Session::EnvironmentSize() const {
  std::size_t size = 1;
  for (const std::string& entry : environment_) size += entry.size() + 1;
  return size;
}

std::optional<std::string_view> Session::Variable(std::string_view name) const {
  for (const std::string& entry : environment_) {
    if (NameMatches(entry, name)) {
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

bool Session::SetVariable(std::string_view name, std::string_view value) {
  auto found = std::find_if(
      environment_.begin(), environment_.end(),
      [name](const std::string& entry) { return NameMatches(entry, name); });
  if (value.empty()) {
    if (found == environment_.end()) return true;
    environment_.erase(found);
  } else {
    std::string entry = std::string(name) + "=" + std::string(value);
    std::size_t size = EnvironmentSize() + entry.size() + 1;
    if (found != environment_.end()) {
      if (*found == entry) return true;
      size -= found->size() + 1;
    }
    // An environment that came larger than the limit may still shrink.
    if (size > environment_limit && size > EnvironmentSize()) return false;
    if (found != environment_.end()) {
      *found = std::move(entry);
    } else {
      environment_.push_back(std::move(entry));
    }
  }
  environment_changed_ = true;
  return true;
}

void Session::PublishEnvironment() {
  if (!environment_changed_) return;
  dos.SetEnvironmentStrings(environment_);
  environment_changed_ = false;
}

}  // namespace interpreter
