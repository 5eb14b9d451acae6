// FieldArray: a re-dimensionable array of texts with a lower and an upper
// bound, and bounds-checked access.
//
// An array starts undimensioned. Redimension(L, U) discards every element
// (its text is freed) and creates U - L + 1 elements, each the empty text.
// Each element also takes a 4-byte text descriptor from the program's data
// area (the TextPool), so an array that does not fit raises error 7, "Out of
// memory"; the old elements are freed first, so after that error the array
// is undimensioned. An upper bound below the lower bound raises error 9,
// "Subscript out of range", and leaves the array as it was.
//
// At(i) reaches element i for lower <= i <= upper; any other index, and any
// access to an array never dimensioned, raises error 9. MALDREK relies on
// that error to catch a command line with too few arguments.
//
// Every operation that can raise takes the caller's place as its last,
// defaulted argument, so the error reports the line that made the access.
#ifndef MALDREK_FIELD_ARRAY_H_
#define MALDREK_FIELD_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <vector>

#include "frame/text.h"

namespace maldrek {

class FieldArray {
 public:
  // What one element's descriptor takes from the data area.
  static constexpr std::size_t kDescriptorBytes = 4;

  explicit FieldArray(frame::TextPool& pool) : pool_(&pool) {}
  FieldArray(const FieldArray&) = delete;
  FieldArray& operator=(const FieldArray&) = delete;
  ~FieldArray();

  void Redimension(
      std::int16_t lower, std::int16_t upper,
      std::source_location where = std::source_location::current());

  frame::Text& At(int index,
                  std::source_location where = std::source_location::current());
  const frame::Text& At(int index, std::source_location where =
                                       std::source_location::current()) const;

  bool dimensioned() const { return dimensioned_; }
  // Raise error 9 when the array was never dimensioned.
  std::int16_t LowerBound(
      std::source_location where = std::source_location::current()) const;
  std::int16_t UpperBound(
      std::source_location where = std::source_location::current()) const;

  frame::TextPool& pool() const { return *pool_; }

 private:
  void Discard();
  std::size_t Offset(int index, const std::source_location& where) const;

  frame::TextPool* pool_;
  bool dimensioned_ = false;
  std::int16_t lower_ = 0;
  std::int16_t upper_ = 0;
  std::vector<frame::Text> elements_;
};

}  // namespace maldrek

#endif  // MALDREK_FIELD_ARRAY_H_
