// BoundedText<N>: a text that never holds more than N characters. Assigning or appending a
// longer text keeps its first N characters, the way the fixed-length strings of the data model
// behave (80-character answers, 12-character names, 40-character status messages).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

template <std::size_t N>
class BoundedText {
 public:
  static constexpr std::size_t CAPACITY = N;

  BoundedText() = default;
  BoundedText(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  BoundedText(const char* s) { assign(s); }       // NOLINT
  BoundedText& operator=(std::string_view s) { assign(s); return *this; }
  BoundedText& operator=(const char* s) { assign(s); return *this; }
  BoundedText& operator=(const std::string& s) { assign(s); return *this; }

  void assign(std::string_view s) { text_.assign(s.substr(0, N)); }
  void clear() { text_.clear(); }
  /// Appends as much of s as still fits.
  BoundedText& operator+=(std::string_view s) {
    text_.append(s.substr(0, N - text_.size()));
    return *this;
  }
  BoundedText& operator+=(char c) {
    if (text_.size() < N) text_.push_back(c);
    return *this;
  }

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT
  const char* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }
  /// Mutable access for in-place edits; the caller keeps the size within N.
  std::string& raw() { return text_; }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const BoundedText& a, const BoundedText& b) { return a.text_ == b.text_; }
  /// Comparing with a literal (Answer == "1") would otherwise be ambiguous.
  friend bool operator==(const BoundedText& a, const char* b) { return a.text_ == b; }

 private:
  std::string text_;
};
