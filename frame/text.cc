#include "frame/text.h"

#include <utility>

#include "frame/run_time_error.h"

namespace frame {

void TextPool::Reserve(std::size_t bytes, std::source_location where) {
  if (bytes > free()) RaiseRuntimeError(error::kOutOfStringSpace, where);
  used_ += bytes;
}

Text::Text(TextPool& pool, std::string_view bytes, std::source_location where)
    : pool_(&pool) {
  if (bytes.size() > kMaxTextLength) {
    RaiseRuntimeError(error::kIllegalFunctionCall, where);
  }
  pool.Reserve(bytes.size(), where);
  bytes_.assign(bytes);
}

Text::Text(const Text& other) : pool_(other.pool_) {
  pool_->Reserve(other.bytes_.size());
  bytes_ = other.bytes_;
}

Text::Text(Text&& other) noexcept
    : pool_(other.pool_), bytes_(std::exchange(other.bytes_, {})) {}

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  other.pool_->Reserve(other.bytes_.size());
  pool_->Release(bytes_.size());
  pool_ = other.pool_;
  bytes_ = other.bytes_;
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  pool_->Release(bytes_.size());
  pool_ = other.pool_;
  bytes_ = std::exchange(other.bytes_, {});
  return *this;
}

Text::~Text() { pool_->Release(bytes_.size()); }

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

std::int16_t TextFind(const Text& t, std::string_view p) {
  std::string_view v = t.view();
  if (v.empty()) return 0;
  std::size_t at = v.find(p);
  return at == std::string_view::npos ? 0 : static_cast<std::int16_t>(at + 1);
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
