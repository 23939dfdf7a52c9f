/*
 * Formats a filled ModuleReport as aligned text or as a single line of JSON, reading nothing but
 * the report itself. Both forms draw on the same summary, durations and ignored effects, but treat
 * names differently: the text escapes them for a terminal through Named, while PutName keeps the
 * raw bytes in the JSON value and leaves the repair of bad UTF-8 to the final dump. Where the file
 * is a variant, its own signature and channel count are given beside the layout it is played in.
 */
#include "tools/render/info_report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/common/play_plan.h"
#include "tools/common/song_session.h"
#include "tools/common/visible_name.h"

namespace trombulato::render {
namespace {

using tools::VisibleName;

// A name as the terminal may show it; one that is no UTF-8 also as Latin-1 reads it, since the
// escapes alone (caf\xe9) do not say what was meant.
std::string Named(const std::string& name) {
  if (tools::IsUtf8(name)) return VisibleName(name);
  return VisibleName(name) + " (Latin-1: " + VisibleName(tools::Latin1Reading(name)) + ")";
}

// Where the song goes on after its last order position: the restart byte where the player
// honours it (below 120), else the first position.
std::string Length(const tools::ModuleSummary& m) {
  std::string text = std::to_string(m.songLength) +
                     (m.songLength == 1 ? " order position" : " order positions") + ", ";
  // Leaving here for 120 and above also keeps the index into the order table below 120 in the code
  // that follows.
  if (m.restartPos >= 120) {
    return text + "then again from 0 (restart byte " + std::to_string(m.restartPos) +
           ", which the player honours only below 120)";
  }
  text += "restart at " + std::to_string(m.restartPos);
  // Positions count from 0, so a restart equal to the song length is already past the end: with 10
  // positions and restart 10, the pattern shown is the one at orders[10], the eleventh entry.
  if (m.restartPos >= m.songLength) {
    const int pattern = m.orders[m.restartPos];
    text += " (past the last position: pattern " + std::to_string(pattern) +
            ", there in the order table, repeats for ever)";
  }
  return text;
}

// A name for JSON: as UTF-8 where it is that (else with U+FFFD for what is not), and beside it,
// when it is not, its bytes and their Latin-1 reading.
void PutName(nlohmann::ordered_json& j, const std::string& key, const std::string& name) {
  // The raw bytes are stored even when they are not UTF-8; that holds only because dump is called
  // with the replace handler, as the default one throws on such a string.
  j[key] = name;
  if (tools::IsUtf8(name)) return;
  std::vector<int> bytes;
  // Plain char may be signed: without the cast the byte 0xE9 could be listed as -23 instead of
  // 233.
  for (const char c : name) bytes.push_back(static_cast<uint8_t>(c));
  j[key + "_bytes"] = bytes;
  j[key + "_latin1"] = tools::Latin1Reading(name);
}

std::string Duration(const tools::SongDuration& d) {
  // Without a loop there is no length to print, so the seconds are not looked at.
  if (!d.loops) {
    return "more than 30:00 (the song does not come back to a row it has played)";
  }
  // Rounded to whole milliseconds before it is split, so that a carry reaches the minutes: 59.9996
  // s becomes 60000 ms and prints as 1:00.000, not 0:60.000. Likewise 83.4567 s becomes 83457 ms,
  // which is 1:23.457.
  const long ms = std::lround(d.seconds * 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld.%03ld", ms / 60000, ms / 1000 % 60, ms % 1000);
  return text;
}

// The columns' widths follow the widest name, so that the table stays aligned.
std::string SampleTable(const tools::ModuleSummary& m) {
  // Starts at the width of the heading "name", so the column holds its heading even when the
  // sample names are all shorter.
  size_t nameWidth = 4;
  std::vector<std::string> names;
  for (const tools::SampleSummary& s : m.samples) {
    names.push_back(Named(s.name));
    nameWidth = std::max(nameWidth, names.back().size());
  }
  std::string out = "  samples (lengths and loops in bytes)\n";
  char line[256];
  // The widths 6, 10, 11, 6 and 8 here are repeated in the row format below; change them together.
  std::snprintf(line, sizeof line, "   #  %-*s  %6s  %10s  %11s  %6s  %8s\n",
                static_cast<int>(nameWidth), "name", "length", "loop start", "loop length",
                "volume", "finetune");
  out += line;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const tools::SampleSummary& s = m.samples[i];
    std::snprintf(line, sizeof line, "  %2d  ", s.number);
    out += line;
    // Names go straight into the result, not through the fixed buffer, so a long one is not cut in
    // its row.
    out += names[i];
    // The subtraction is unsigned and cannot wrap, since nameWidth is the largest of these sizes.
    out += std::string(nameWidth - names[i].size(), ' ');
    // The plus flag gives the finetune its sign in every row, so zero reads +0.
    std::snprintf(line, sizeof line, "  %6u  %10u  %11u  %6d  %+8d\n", s.length, s.loopStart,
                  s.loopLength, s.volume, s.finetune);
    out += line;
  }
  return out;
}

}  // namespace

std::string InfoText(const ModuleReport& r) {
  const tools::ModuleSummary& m = r.summary;
  std::string out = VisibleName(r.path) + "\n";
  auto field = [&out](const char* name, const std::string& value) {
    char label[24];
    // Labels are padded to ten characters after two spaces, so values start in the same column; a
    // label longer than ten would push its value out of line.
    std::snprintf(label, sizeof label, "  %-10s", name);
    out += label;
    out += value;
    out += '\n';
  };
  field("title", Named(m.title));
  // For a variant the summary describes the layout it is played in, so the file's own signature
  // and channel count have to come from the variant.
  if (r.variant) {
    field("format", "\"" + VisibleName(r.variant->signature) + "\", 31 samples, played in the \"" +
                        m.signature + "\" layout");
    field("channels", std::to_string(r.variant->channels));
  } else {
    field("format", m.thirtyOneSamples ? "\"" + VisibleName(m.signature) + "\", 31 samples"
                                       : std::string("15-sample layout (no signature)"));
    field("channels", std::to_string(m.channels));
  }
  field("length", Length(m));
  field("patterns", std::to_string(m.patterns));
  const SongRuleSet other = OtherSongRules(r.rules);
  field("duration", Duration(r.duration) + " under " + std::string(SongRuleSetName(r.rules)) +
                        " rules, " + Duration(r.otherDuration) + " under " +
                        std::string(SongRuleSetName(other)) + " rules");
  if (!r.ignored.empty()) {
    field("ignored", tools::IgnoredEffectsText(r.ignored) + " (under " +
                         std::string(SongRuleSetName(r.rules)) + " rules)");
  }
  if (!r.duration.samplesOffCard.empty()) {
    field("card", tools::OffCardText(r.duration.samplesOffCard));
  }
  out += SampleTable(m);
  return out;
}

std::string InfoJson(const ModuleReport& r) {
  const tools::ModuleSummary& m = r.summary;
  // The ordered type keeps keys as they are inserted, so the order of the assignments below is the
  // order in the output.
  nlohmann::ordered_json j;
  j["file"] = r.path;
  PutName(j, "title", m.title);
  j["format"] = r.variant ? r.variant->signature : m.thirtyOneSamples ? m.signature : "15-sample";
  j["samples_in_layout"] = m.thirtyOneSamples ? 31 : 15;
  j["channels"] = r.variant ? r.variant->channels : m.channels;
  if (r.variant) {
    j["played_as"] = m.signature;
    j["played_channels"] = m.channels;
  }
  j["song_length"] = m.songLength;
  j["restart_position"] = m.restartPos;
  j["patterns"] = m.patterns;
  // The list stops at playedLength(), which need not be the whole order table.
  j["orders"] = std::vector<int>(m.orders, m.orders + m.playedLength());
  j["loops"] = r.duration.loops;
  if (r.duration.loops) {
    // Kept to whole milliseconds, as in the text form: 83.45678 becomes 83.457.
    j["duration_seconds"] = std::round(r.duration.seconds * 1000) / 1000;
  } else {
    // The key is present even without a length, as null, so a script can read it without testing
    // for it first.
    j["duration_seconds"] = nullptr;
  }
  j["rules"] = SongRuleSetName(r.rules);
  nlohmann::ordered_json durations;
  for (const tools::SongDuration* d : {&r.duration, &r.otherDuration}) {
    // The address tells which of the two durations this is, and so which rule set names its key.
    const SongRuleSet rules = d == &r.duration ? r.rules : OtherSongRules(r.rules);
    durations[std::string(SongRuleSetName(rules))] =
        d->loops ? nlohmann::ordered_json(std::round(d->seconds * 1000) / 1000)
                 : nlohmann::ordered_json(nullptr);
  }
  j["durations_seconds"] = durations;
  // Made an array from the start, so that an empty list is written as [] and not as null.
  nlohmann::ordered_json ignored = nlohmann::ordered_json::array();
  for (const tools::IgnoredEffect& e : r.ignored) {
    ignored.push_back({{"effect", e.effect}, {"name", e.name}, {"cells", e.cells}});
  }
  j["ignored_effects"] = ignored;
  j["samples_off_card"] = r.duration.samplesOffCard;
  nlohmann::ordered_json samples = nlohmann::ordered_json::array();
  for (const tools::SampleSummary& s : m.samples) {
    nlohmann::ordered_json sample = {{"number", s.number}};
    PutName(sample, "name", s.name);
    sample["length"] = s.length;
    sample["loop_start"] = s.loopStart;
    sample["loop_length"] = s.loopLength;
    sample["volume"] = s.volume;
    sample["finetune"] = s.finetune;
    samples.push_back(std::move(sample));
  }
  j["samples"] = samples;
  // Names are bytes of the file: what is no UTF-8 becomes U+FFFD (the bytes and the Latin-1
  // reading stand beside); control characters are escaped by JSON itself.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string InfoErrorJson(const std::string& path, const std::string& error) {
  nlohmann::ordered_json j;
  j["file"] = path;
  j["error"] = error;
  // The path and the message may hold bytes that are not UTF-8; replacing them keeps this from
  // throwing while a failure is being reported.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace trombulato::render
