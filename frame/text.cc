#include "frame/text.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "frame/run_time_error.h"
#include "platform/non_local_exit.h"

namespace frame {

namespace {

// The pools alive, newest first. The programs are single-threaded.
TextPool* pools = nullptr;

}  // namespace

TextPool::TextPool(std::size_t budget) : budget_(budget), next_pool_(pools) {
  pools = this;
  platform::SetLeavingHook(ReleaseAbandonedTexts);
}

TextPool::~TextPool() {
  for (TextPool** at = &pools; *at; at = &(*at)->next_pool_) {
    if (*at == this) {
      *at = next_pool_;
      break;
    }
  }
}

void ReleaseAbandonedTexts(const void* deepest, const void* landing) {
  auto low = reinterpret_cast<std::uintptr_t>(deepest);
  auto high = reinterpret_cast<std::uintptr_t>(landing);
  for (TextPool* pool = pools; pool; pool = pool->next_pool_) {
    for (Text* text = pool->first_text_; text;) {
      Text* next = text->next_;
      auto at = reinterpret_cast<std::uintptr_t>(text);
      if (at > low && at < high) {
        pool->Release(text->bytes_.size());
        text->Unlink();
        std::destroy_at(&text->bytes_);
      }
      text = next;
    }
  }
}

void Text::Link() {
  previous_ = nullptr;
  next_ = pool_->first_text_;
  if (next_) next_->previous_ = this;
  pool_->first_text_ = this;
}

void Text::Unlink() {
  if (previous_) {
    previous_->next_ = next_;
  } else {
    pool_->first_text_ = next_;
  }
  if (next_) next_->previous_ = previous_;
  previous_ = next_ = nullptr;
}

void TextPool::Reserve(std::size_t bytes, std::source_location where) {
  if (bytes > free()) RaiseRuntimeError(error::kOutOfStringSpace, where);
  used_ += bytes;
}

void TextPool::KeepStorage(std::string&& storage) {
  std::size_t room = storage.capacity();
  if (room > kMostKept || room <= spare_.capacity()) return;
  storage.clear();
  spare_ = std::move(storage);
}

namespace {

// A short text's bytes live in the text itself; a longer one's in storage
// that the pool may have kept.
const std::size_t kHeldInPlace = std::string().capacity();

}  // namespace

Text::Text(TextPool& pool, std::string_view bytes, std::source_location where)
    : pool_(&pool) {
  if (bytes.size() > kMaxTextLength) {
    RaiseRuntimeError(error::kIllegalFunctionCall, where);
  }
  pool.Reserve(bytes.size(), where);
  if (bytes.size() > kHeldInPlace) bytes_ = pool.TakeStorage();
  bytes_.assign(bytes);
  // Only a text that is made is linked: one whose making failed is never
  // destroyed.
  Link();
}

Text Text::Adopt(TextPool& pool, std::string&& bytes,
                 std::source_location where) {
  std::size_t size = bytes.size();
  if (size > kMaxTextLength || size > pool.free()) {
    pool.KeepStorage(std::move(bytes));
    if (size > kMaxTextLength) {
      RaiseRuntimeError(error::kIllegalFunctionCall, where);
    }
    RaiseRuntimeError(error::kOutOfStringSpace, where);
  }
  pool.Reserve(size, where);
  Text text(pool);
  text.bytes_ = std::move(bytes);
  return text;
}

Text::Text(const Text& other) : pool_(other.pool_) {
  pool_->Reserve(other.bytes_.size());
  if (other.bytes_.size() > kHeldInPlace) bytes_ = pool_->TakeStorage();
  bytes_ = other.bytes_;
  Link();
}

Text::Text(Text&& other) noexcept
    : pool_(other.pool_), bytes_(std::exchange(other.bytes_, {})) {
  Link();
}

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  other.pool_->Reserve(other.bytes_.size());
  pool_->Release(bytes_.size());
  MoveTo(other.pool_);
  bytes_ = other.bytes_;
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  pool_->Release(bytes_.size());
  MoveTo(other.pool_);
  bytes_ = std::exchange(other.bytes_, {});
  return *this;
}

void Text::MoveTo(TextPool* pool) {
  if (pool == pool_) return;
  Unlink();
  pool_ = pool;
  Link();
}

Text::~Text() {
  pool_->Release(bytes_.size());
  Unlink();
  if (bytes_.capacity() > kHeldInPlace) pool_->KeepStorage(std::move(bytes_));
}

namespace {

Text Concatenate(TextPool& pool, std::string_view a, std::string_view b,
                 Where where) {
  if (a.size() + b.size() > kMaxTextLength) {
    RaiseRuntimeError(error::kIllegalFunctionCall, where);
  }
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b);
  return Text(pool, joined, where);
}

}  // namespace

Text operator+(const Text& a, const Text& b) {
  return Concatenate(a.pool(), a.view(), b.view(), Where::current());
}
Text operator+(const Text& a, std::string_view b) {
  return Concatenate(a.pool(), a.view(), b, Where::current());
}
Text operator+(std::string_view a, const Text& b) {
  return Concatenate(b.pool(), a, b.view(), Where::current());
}

std::int16_t TextLength(const Text& t) { return t.length(); }

Text TextLeft(const Text& t, int n, Where where) {
  if (n < 0) RaiseRuntimeError(error::kIllegalFunctionCall, where);
  return Text(t.pool(), t.view().substr(0, static_cast<std::size_t>(n)), where);
}

Text TextRight(const Text& t, int n, Where where) {
  if (n < 0) RaiseRuntimeError(error::kIllegalFunctionCall, where);
  std::string_view v = t.view();
  std::size_t keep = std::min(v.size(), static_cast<std::size_t>(n));
  return Text(t.pool(), v.substr(v.size() - keep), where);
}

Text TextMid(const Text& t, int start, int n, Where where) {
  if (n < 0) RaiseRuntimeError(error::kIllegalFunctionCall, where);
  if (start < 1) RaiseRuntimeError(error::kIllegalFunctionCall, where);
  std::string_view v = t.view();
  auto from = static_cast<std::size_t>(start - 1);
  if (from >= v.size()) return Text(t.pool());
  return Text(t.pool(), v.substr(from, static_cast<std::size_t>(n)), where);
}

// Texts are mostly a line's few characters, where a plain loop finds the
// first character sooner than the C library's search, made for long runs.
std::int16_t TextFind(const Text& t, std::string_view p) {
  std::string_view v = t.view();
  if (v.empty()) return 0;
  if (p.empty()) return 1;
  if (p.size() > v.size()) return 0;
  const char first = p.front();
  const char* begin = v.data();
  const char* last = begin + (v.size() - p.size());
  for (const char* at = begin; at <= last; ++at) {
    if (*at == first && std::memcmp(at + 1, p.data() + 1, p.size() - 1) == 0) {
      return static_cast<std::int16_t>(at - begin + 1);
    }
  }
  return 0;
}

std::int16_t TextFind(const Text& t, const Text& p) {
  return TextFind(t, p.view());
}

Text TextUpper(const Text& t, Where where) {
  std::string out(t.view());
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return Text(t.pool(), out, where);
}

Text TextSpaces(TextPool& pool, int n, Where where) {
  if (n < 0) RaiseRuntimeError(error::kIllegalFunctionCall, where);
  if (static_cast<std::size_t>(n) > kMaxTextLength) {
    RaiseRuntimeError(error::kIllegalFunctionCall, where);
  }
  return Text(pool, std::string(static_cast<std::size_t>(n), ' '), where);
}

}  // namespace frame
