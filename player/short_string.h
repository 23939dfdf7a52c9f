#pragma once
// A length-prefixed string: one length byte, then up to 255 characters. The launcher's texts and
// file names are held in this form, and LoadModule takes its file name in it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trombulato {

constexpr size_t kShortStringCapacity = 255;

struct ShortString {
  uint8_t length = 0;
  char chars[kShortStringCapacity] = {};

  std::string_view view() const { return {chars, length}; }

  // The first 255 characters of text.
  static constexpr ShortString From(std::string_view text) {
    ShortString s;
    const size_t n = text.size() < kShortStringCapacity ? text.size() : kShortStringCapacity;
    for (size_t i = 0; i < n; ++i) s.chars[i] = text[i];
    s.length = static_cast<uint8_t>(n);
    return s;
  }
};
static_assert(sizeof(ShortString) == 256);

// From a literal; a literal longer than 255 characters does not compile.
template <size_t N>
constexpr ShortString MakeShortString(const char (&text)[N]) {
  static_assert(N - 1 <= kShortStringCapacity, "a length-prefixed string holds 255 characters");
  return ShortString::From(std::string_view(text, N - 1));
}

}  // namespace trombulato
