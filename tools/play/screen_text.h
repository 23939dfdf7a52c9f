#pragma once
// Text laid out on a terminal of a given width: how many columns a piece takes, cutting it to
// fit, and lines made of styled pieces that never pass the width. Everything put on the screen
// goes through here, so nothing wraps.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trombulato::play {

// Columns on the terminal: each character takes its wcwidth (East Asian wide ones two).
int Columns(std::string_view text);
// The longest start of `text` that takes at most `columns` columns, never cutting a character.
std::string CutToColumns(std::string_view text, int columns);
// `text` for a terminal whose character set is not UTF-8: every byte past ASCII becomes \xNN.
std::string AsciiOnly(std::string_view text);

enum class Style {
  kPlain,
  kStrong,  // the title, headings
  kDim,     // empty cells, separators
  kNote,
  kSample,
  kEffect,
  kCurrentRow,  // the pattern row playing
  kWarning,     // no sound, a module skipped
  kBar,         // a channel's level
};

struct Span {
  std::string text;
  Style style = Style::kPlain;
  bool operator==(const Span&) const = default;
};

// One screen line: pieces added while they fit the width; what does not fit is cut. Copies share
// the pieces (a view copies the pattern rows it keeps, 25 times a second) until one is changed.
class Line {
 public:
  explicit Line(int width) : width_(width) {}
  Line& Add(std::string_view text, Style style = Style::kPlain);
  // Spaces up to column `column` (nothing when the line is there already).
  Line& PadTo(int column);
  int used() const { return used_; }
  int left() const { return width_ - used_; }
  const std::vector<Span>& spans() const { return spans_ ? *spans_ : kNone; }
  std::string Text() const;  // the spans' text together, for tests and the plain output
  bool operator==(const Line& other) const {
    return spans_ == other.spans_ || spans() == other.spans();
  }

 private:
  int width_;
  int used_ = 0;
  static const std::vector<Span> kNone;
  std::shared_ptr<std::vector<Span>> spans_;
};

using Frame = std::vector<Line>;

}  // namespace trombulato::play
