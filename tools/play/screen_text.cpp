#include "tools/play/screen_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace trombulato::play {
namespace {

// The UTF-8 character at `at`: its length and its columns. A byte that starts no character (text
// here has been through VisibleName, so this is rare) counts as one column.
void Character(std::string_view s, size_t at, size_t* length, int* columns) {
  const auto lead = static_cast<uint8_t>(s[at]);
  if (lead < 0x80) {  // the common case, without asking the locale
    *length = 1;
    *columns = 1;
    return;
  }
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + n > s.size()) n = 1;
  uint32_t code = n == 1 ? lead : lead & (0xFF >> (n + 1));
  for (size_t i = 1; i < n; ++i) code = code << 6 | (static_cast<uint8_t>(s[at + i]) & 0x3F);
  // Below U+1100 nothing is wide, and the symbols drawn here (arrows, boxes, blocks) are narrow:
  // only other characters are asked of the locale.
  const bool narrow = code < 0x1100 || (code >= 0x2000 && code < 0x2E80);
  const int w = n == 1 && lead >= 0x80 ? 1 : narrow ? 1 : wcwidth(static_cast<wchar_t>(code));
  *length = n;
  *columns = w < 0 ? 1 : w;
}

}  // namespace

int Columns(std::string_view text) {
  int total = 0;
  for (size_t at = 0; at < text.size();) {
    size_t length = 0;
    int columns = 0;
    Character(text, at, &length, &columns);
    total += columns;
    at += length;
  }
  return total;
}

std::string CutToColumns(std::string_view text, int limit) {
  int total = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t length = 0;
    int columns = 0;
    Character(text, at, &length, &columns);
    if (total + columns > limit) break;
    total += columns;
    at += length;
  }
  return std::string(text.substr(0, at));
}

std::string AsciiOnly(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned{b});
    out += escaped;
  }
  return out;
}

const std::vector<Span> Line::kNone;

Line& Line::Add(std::string_view text, Style style) {
  if (used_ >= width_ || text.empty()) return *this;
  // Most of what is drawn is ASCII that fits: no character needs to be looked at then.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  std::string_view piece = text;
  std::string cut;
  if (!ascii || static_cast<int>(text.size()) > width_ - used_) {
    cut = CutToColumns(text, width_ - used_);
    piece = cut;
  }
  if (piece.empty()) return *this;
  used_ += ascii ? static_cast<int>(piece.size()) : Columns(piece);
  // Pieces of one style in a row are one span: fewer pieces to compare and to draw.
  if (!spans_) {
    spans_ = std::make_shared<std::vector<Span>>();
  } else if (spans_.use_count() > 1) {
    spans_ = std::make_shared<std::vector<Span>>(*spans_);
  }
  std::vector<Span>& spans = *spans_;
  if (!spans.empty() && spans.back().style == style) {
    spans.back().text += piece;
  } else {
    spans.push_back({std::string(piece), style});
  }
  return *this;
}

Line& Line::PadTo(int column) {
  if (column > used_) Add(std::string(static_cast<size_t>(column - used_), ' '));
  return *this;
}

std::string Line::Text() const {
  std::string text;
  for (const Span& s : spans()) text += s.text;
  return text;
}

}  // namespace trombulato::play
