#include "interpreter/session.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace interpreter {

namespace {

using platform::AsciiUpper;
using platform::DosServices;

// The name of an entry, "NAME" of "NAME=value", in upper case.
std::string NameOf(std::string_view entry) {
  return AsciiUpper(entry.substr(0, entry.find('=')));
}

}  // namespace

Session::Session(DosServices& services, const InterpreterSettings& s)
    : dos(services),
      settings(s),
      environment_limit(services.MaxEnvironmentLength()),
      environment_(services.EnvironmentStrings()) {
  Reindex();
}

void Session::Reindex() {
  index_.clear();
  environment_size_ = 1;
  for (std::size_t i = 0; i < environment_.size(); ++i) {
    const std::string& entry = environment_[i];
    environment_size_ += entry.size() + 1;
    // The first of two entries of one name is the one found, as DOS finds.
    if (entry.find('=') != std::string::npos) index_.emplace(NameOf(entry), i);
  }
}

std::size_t Session::EnvironmentSize() const { return environment_size_; }

std::optional<std::string_view> Session::Variable(std::string_view name) const {
  auto found = index_.find(AsciiUpper(name));
  if (found == index_.end()) return std::nullopt;
  return std::string_view(environment_[found->second]).substr(name.size() + 1);
}

bool Session::SetVariable(std::string_view name, std::string_view value) {
  std::string upper = AsciiUpper(name);
  auto found = index_.find(upper);
  if (value.empty()) {
    if (found == index_.end()) return true;
    environment_.erase(environment_.begin() +
                       static_cast<std::ptrdiff_t>(found->second));
    Reindex();
    environment_changed_ = true;
    return true;
  }
  std::string entry = std::string(name) + "=" + std::string(value);
  std::size_t size = environment_size_ + entry.size() + 1;
  if (found != index_.end()) {
    const std::string& old = environment_[found->second];
    if (old == entry) return true;
    size -= old.size() + 1;
  }
  // An environment that came larger than the limit may still shrink.
  if (size > environment_limit && size > environment_size_) return false;
  environment_size_ = size;
  if (found != index_.end()) {
    environment_[found->second] = std::move(entry);
  } else {
    index_.emplace(std::move(upper), environment_.size());
    environment_.push_back(std::move(entry));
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
