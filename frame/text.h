// Text: the frame's counted string of 8-bit characters, and the text
// operations the programs are written with.
//
// A text holds 0 to 32767 bytes of any value. Every text of a program lives
// in the program's one TextPool, whose budget stands for the text storage of
// the program's 64 KB data area: a text that does not fit raises error 14,
// "Out of string space". Operations yield new texts and leave their
// arguments alone; copying a text gives the copy its own storage. Positions
// count from 1 and counts are 16-bit; the errors for out-of-range arguments
// are those of the table below each operation.
#ifndef FRAME_TEXT_H_
#define FRAME_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace frame {

inline constexpr std::size_t kMaxTextLength = 32767;

class Text;

class TextPool {
 public:
  // The text storage of the program's data area once the frame's variables,
  // channel records and stack have their share.
  static constexpr std::size_t kDefaultBudget = 48 * 1024;

  explicit TextPool(std::size_t budget = kDefaultBudget);
  ~TextPool();
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  std::size_t budget() const { return budget_; }
  std::size_t used() const { return used_; }
  std::size_t free() const { return budget_ - used_; }
  // Raises error 14 when `bytes` more do not fit.
  void Reserve(std::size_t bytes,
               std::source_location where = std::source_location::current());
  void Release(std::size_t bytes) { used_ -= bytes; }

  // Storage for a new text's bytes: empty, with the room a text released
  // of late had, so that a loop that makes one text after another (a line
  // read, then the next) asks the heap for nothing.
  std::string TakeStorage() { return std::move(spare_); }
  void KeepStorage(std::string&& storage);

 private:
  friend class Text;
  friend void ReleaseAbandonedTexts(const void*, const void*);
  // The most room kept: a line as a listing holds it. DOS's heap is small.
  static constexpr std::size_t kMostKept = 1024;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::string spare_;
  // Every live text of the pool, and the pools of the program: a failure
  // that leaves by a jump (platform/non_local_exit.h) releases the texts of
  // the frames it leaves, as their destructors would have.
  Text* first_text_ = nullptr;
  TextPool* next_pool_ = nullptr;
};

// The leaving hook of the texts: every text of every pool whose object lies
// between the two addresses is released and its bytes freed.
void ReleaseAbandonedTexts(const void* deepest, const void* landing);

class Text {
 public:
  explicit Text(TextPool& pool) : pool_(&pool) { Link(); }
  // Raises error 14 when the pool is full, error 5 beyond 32767 bytes.
  Text(TextPool& pool, std::string_view bytes,
       std::source_location where = std::source_location::current());
  // A text of the bytes `bytes` holds, taking their storage (one from
  // TextPool::TakeStorage, say); raises as the constructor above.
  static Text Adopt(TextPool& pool, std::string&& bytes,
                    std::source_location where = std::source_location::current());
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  std::string_view view() const { return bytes_; }
  std::string str() const { return bytes_; }
  std::int16_t length() const { return static_cast<std::int16_t>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  TextPool& pool() const { return *pool_; }
  // The text's own storage, for the in-place helpers that rewrite its
  // characters without changing its length.
  char* data() { return bytes_.data(); }

  bool operator==(std::string_view other) const { return bytes_ == other; }
  bool operator==(const Text& other) const { return bytes_ == other.bytes_; }

 private:
  friend void ReleaseAbandonedTexts(const void*, const void*);
  void Link();
  void Unlink();
  void MoveTo(TextPool* pool);

  TextPool* pool_;
  Text* previous_ = nullptr;
  Text* next_ = nullptr;
  std::string bytes_;
};

// Concatenation; a result longer than 32767 characters raises error 5.
Text operator+(const Text& a, const Text& b);
Text operator+(const Text& a, std::string_view b);
Text operator+(std::string_view a, const Text& b);

using Where = std::source_location;

std::int16_t TextLength(const Text& t);
// n < 0 raises error 5.
Text TextLeft(const Text& t, int n, Where where = Where::current());
Text TextRight(const Text& t, int n, Where where = Where::current());
// n < 0, then start < 1, raise error 5.
Text TextMid(const Text& t, int start, int n, Where where = Where::current());
// 0 when there is none; an empty t gives 0, an empty p in a non-empty t 1.
std::int16_t TextFind(const Text& t, const Text& p);
std::int16_t TextFind(const Text& t, std::string_view p);
Text TextUpper(const Text& t, Where where = Where::current());
// n < 0 raises error 5.
Text TextSpaces(TextPool& pool, int n, Where where = Where::current());

}  // namespace frame

#endif  // FRAME_TEXT_H_
