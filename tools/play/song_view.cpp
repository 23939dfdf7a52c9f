#include "tools/play/song_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/pc.h"
#include "tools/common/machine_time.h"
#include "tools/play/channel_lines.h"
#include "tools/play/pattern_view.h"
#include "tools/play/view_cache.h"

namespace trombulato::play {
namespace {

constexpr int kLeastPatternLines = 4;  // a heading and three rows
constexpr int kHeadingsFrom = 20;      // lines on the screen from which the channels get headings

struct Field {
  std::string text;
  Style style = Style::kPlain;
  bool cut = false;  // may be cut to what is left of the last line (a name)
};

// Fields side by side, `gap` spaces apart; one that does not fit the line starts the next, and
// what does not fit in `most` lines is left out (or cut, if it may be). A field wider than the
// screen is cut.
void Flow(const std::vector<Field>& fields, int width, int most, Frame& out, int gap = 2) {
  const std::string space(static_cast<size_t>(gap), ' ');
  int made = 0;
  Line line(width);
  for (const Field& f : fields) {
    if (f.text.empty()) continue;
    const int need = Columns(f.text) + (line.used() > 0 ? gap : 0);
    if (line.used() > 0 && need > line.left()) {
      if (made + 1 == most) {
        // A name cut to a few letters says nothing: then it is left out.
        if (f.cut && line.left() >= 8) line.Add(space).Add(f.text, f.style);
        break;
      }
      out.push_back(line);
      ++made;
      line = Line(width);
    }
    if (line.used() > 0) line.Add(space, f.style);
    line.Add(f.text, f.style);
  }
  if (line.used() > 0) out.push_back(line);
}

std::vector<Field> TitleFields(const ViewState& s) {
  const ModuleFacts& m = *s.module;
  std::vector<Field> f;
  std::string where = "trombulato-play";
  if (s.count > 1) where += " " + std::to_string(s.index + 1) + "/" + std::to_string(s.count);
  f.push_back({where, Style::kDim});
  f.push_back({m.file, Style::kStrong, true});
  if (!m.title.empty()) f.push_back({"\"" + m.title + "\"", Style::kStrong, true});
  f.push_back({m.format + ", " + std::to_string(m.channels) + " channels"});
  return f;
}

std::vector<Field> PositionFields(const ViewState& s) {
  const ModuleFacts& m = *s.module;
  const SongMoment& now = s.moment;
  std::vector<Field> f;
  const double seconds = double(now.elapsed) / double(kTimeUnitsPerSecond);
  // A song played for ever shows the length of one pass.
  f.push_back({"time " + tools::ClockText(seconds) + " / " + tools::ClockText(m.duration, true) +
                   (m.endless ? " (repeats)" : ""),
               Style::kStrong});
  if (s.paused) f.push_back({"[paused]", Style::kWarning});
  const std::string order = now.rowKnown ? std::to_string(now.order) : "-";
  f.push_back({"order " + order + "/" + std::to_string(m.songLength)});
  if (now.rowKnown && now.order >= 0 && now.order < 128) {
    f.push_back({"pattern " + std::to_string(m.summary.orders[now.order])});
  }
  f.push_back({"row " + (now.rowKnown ? std::to_string(now.row) : std::string("-"))});
  f.push_back({"speed " + std::to_string(now.position.speed)});
  f.push_back({std::to_string(TicksPerSecond(now.position.phaseStep)) + " ticks/s"});
  return f;
}

std::vector<Field> KeyFields(const ViewState& s, const Glyphs& g) {
  std::vector<Field> f;
  f.push_back({s.help ? "h close help" : "h help", Style::kDim});
  f.push_back({"q quit", Style::kDim});
  f.push_back({"space pause", Style::kDim});
  f.push_back({g.unicode ? "\u2190\u2192 10 s" : "left/right 10 s", Style::kDim});
  f.push_back({g.unicode ? "\u2191\u2193 order" : "up/down order", Style::kDim});
  if (s.count > 1) f.push_back({"n/p module", Style::kDim});
  if (!s.effects.empty())
    f.push_back({"1-" + std::to_string(s.effects.size()) + " effects", Style::kDim});
  return f;
}

void HelpLines(const ViewState& s, const Glyphs& g, int width, int lines, Frame& out) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"space", "pause or resume"},
      {g.unicode ? "\u2190 \u2192" : "left right", "ten seconds back or forward"},
      {g.unicode ? "\u2191 \u2193  [ ]" : "up down  [ ]",
       "the previous or the next order position"},
      {"n p", "the next or the previous module"},
      {"1 to 9", s.effects.empty() ? "sound effects (none: give --effects DIR)" : "sound effects:"},
      {"F1 to F8", "mute or hear again channel 1 to 8 (also Shift+1 to 8: ! @ # ...)"},
      {"Shift+F1..F8", "that channel alone, or all again"},
      {"0", "all channels heard"},
      {"h ?", "show or hide this help"},
      {"q", "quit"},
  };
  Frame all;
  Line heading(width);
  heading.Add("Keys", Style::kStrong);
  all.push_back(heading);
  for (const auto& [key, what] : keys) {
    Line line(width);
    line.Add("  ").Add(key, Style::kStrong).PadTo(16).Add(what);
    all.push_back(line);
    if (key == "1 to 9") {
      for (size_t i = 0; i < s.effects.size(); ++i) {
        Line effect(width);
        effect.PadTo(18).Add(std::to_string(i + 1) + "  " + s.effects[i], Style::kSample);
        all.push_back(effect);
      }
    }
  }
  Line seek(width);
  seek.Add("  A seek plays the song unheard up to the new place.", Style::kDim);
  all.push_back(seek);
  for (int i = 0; i < lines && i < static_cast<int>(all.size()); ++i) out.push_back(all[i]);
}

}  // namespace

Glyphs GlyphsFor(bool unicode) {
  if (!unicode) return Glyphs{};
  return Glyphs{true, "\u2588", "\u00b7", "\u2502"};
}

Frame ComposeView(const ViewState& s, int width, int height, const Glyphs& g, ViewCache& cache) {
  Frame top;
  Frame bottom;
  if (height <= 0 || width <= 0 || s.module == nullptr) return top;
  // The header, the sound line, the status and the keys, as far as the height allows: each one
  // takes a line only while lines are left for the channels; the song's position takes up to
  // three lines where the width makes it flow over.
  const int channels = std::min(
      s.moment.position.channelCount > 0 ? int(s.moment.position.channelCount) : s.module->channels,
      kChannelRecords);
  Frame title;
  Flow(TitleFields(s), width, 1, title);
  for (Line& line : title) top.push_back(std::move(line));
  const auto room = [&] { return height - static_cast<int>(top.size() + bottom.size()); };
  if (room() >= 3) Flow(KeyFields(s, g), width, 1, bottom);
  Frame notes;
  // A text's words, to flow over a second line where one is left rather than be cut.
  const auto words = [](const std::string& text, Style style) {
    std::vector<Field> out;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find(' ', at), text.size());
      out.push_back({text.substr(at, end - at), style});
      at = end + 1;
    }
    return out;
  };
  if (!s.sound.empty() && (s.soundProblem || height >= 20) && room() >= 4) {
    // Why nothing is heard is worth a second line where one is left.
    Flow(words(s.sound, s.soundProblem ? Style::kWarning : Style::kDim), width,
         room() >= 6 + channels ? 2 : 1, notes, 1);
  }
  if (!s.status.empty() && room() >= 4 + static_cast<int>(notes.size())) {
    // What happened last, as many lines as it needs (up to three) while the channels keep theirs.
    const int spare = room() - static_cast<int>(notes.size()) - 4 - channels;
    Flow(words(s.status, Style::kWarning), width, std::clamp(spare + 1, 1, 3), notes, 1);
  }
  if (room() >= 2) {
    const int spare = room() - static_cast<int>(notes.size()) - channels;
    Flow(PositionFields(s), width, std::clamp(spare, 1, 3), top);
  }
  for (Line& line : notes) top.push_back(std::move(line));

  Frame body;
  const int lines = room();
  if (s.help) {
    HelpLines(s, g, width, lines, body);
  } else if (lines > 0) {
    const ChannelColumns columns = ChannelColumnsFor(width);
    const bool headings = height >= kHeadingsFrom && lines > channels + 1;
    const int channelLines = channels + (headings ? 1 : 0);
    const int cell = PatternCellWidth(channels, width);
    const int patternLines = lines - channelLines - 1;  // a blank line between the two
    if (headings) body.push_back(ChannelHeadings(columns, width));
    // More channels than lines: the last line says how many are not shown.
    const int shown = channelLines <= lines ? channels : std::max(0, lines - 1);
    for (int c = 0; c < shown; ++c) {
      body.push_back(cache.channels.Row(c, s.moment.channels[c], (s.muted >> c & 1) != 0, *s.module,
                                        columns, width, g));
    }
    if (shown < channels && lines >= 1) {
      Line more(width);
      more.Add("+" + std::to_string(channels - shown) + " channels", Style::kWarning);
      body.push_back(more);
    }
    if (cell > 0 && columns.Complete() && patternLines >= kLeastPatternLines) {
      body.push_back(Line(width));
      PatternView(s, cell, width, patternLines, g, cache.pattern, body);
    }
  }
  top.reserve(static_cast<size_t>(height));
  for (Line& line : body) top.push_back(std::move(line));
  // The keys stay on the last line.
  while (static_cast<int>(top.size() + bottom.size()) < height && !bottom.empty()) {
    top.push_back(Line(width));
  }
  for (Line& line : bottom) top.push_back(std::move(line));
  if (static_cast<int>(top.size()) > height) top.erase(top.begin() + height, top.end());
  return top;
}

}  // namespace trombulato::play
