#include "maldrek/field_array.h"

#include <new>
#include <utility>

#include "frame/run_time_error.h"

namespace maldrek {

FieldArray::~FieldArray() { Discard(); }

void FieldArray::Discard() {
  if (!dimensioned_) return;
  pool_->Release(elements_.size() * kDescriptorBytes);
  elements_.clear();
  elements_.shrink_to_fit();
  dimensioned_ = false;
}

void FieldArray::Redimension(std::int16_t lower, std::int16_t upper,
                             std::source_location where) {
  if (upper < lower) {
    frame::RaiseRuntimeError(frame::error::kSubscriptOutOfRange, where);
  }
  // The old elements go first so that their room serves the new ones.
  Discard();
  std::size_t count = static_cast<std::size_t>(upper - lower) + 1;
  std::size_t bytes = count * kDescriptorBytes;
  if (bytes > pool_->free()) {
    frame::RaiseRuntimeError(frame::error::kOutOfMemory, where);
  }
  // Memory that the machine cannot give raises error 7 through the frame's
  // new handler.
  std::vector<frame::Text> fresh;
  fresh.reserve(count);
  for (std::size_t i = 0; i < count; ++i) fresh.emplace_back(*pool_);
  pool_->Reserve(bytes, where);
  elements_ = std::move(fresh);
  lower_ = lower;
  upper_ = upper;
  dimensioned_ = true;
}

std::size_t FieldArray::Offset(int index,
                               const std::source_location& where) const {
  if (!dimensioned_ || index < lower_ || index > upper_) {
    frame::RaiseRuntimeError(frame::error::kSubscriptOutOfRange, where);
  }
  return static_cast<std::size_t>(index - lower_);
}

frame::Text& FieldArray::At(int index, std::source_location where) {
  return elements_[Offset(index, where)];
}

const frame::Text& FieldArray::At(int index, std::source_location where) const {
  return elements_[Offset(index, where)];
}

std::int16_t FieldArray::LowerBound(std::source_location where) const {
  if (!dimensioned_) {
    frame::RaiseRuntimeError(frame::error::kSubscriptOutOfRange, where);
  }
  return lower_;
}

std::int16_t FieldArray::UpperBound(std::source_location where) const {
  if (!dimensioned_) {
    frame::RaiseRuntimeError(frame::error::kSubscriptOutOfRange, where);
  }
  return upper_;
}

}  // namespace maldrek
