/*
 * Turns one line of text into a Request, or into the reason why it is none. The line is cut into
 * words, the first word chooses the request, and the words after it are checked for their number
 * and range. The values gather in a local Request that is copied out only when all have passed, so
 * a refused line leaves the caller's Request as it was. Nothing is kept between calls.
 */
#include "tools/run/control_requests.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tools/common/sound_shaping.h"
#include "tools/common/visible_name.h"

namespace trombulato::run {
namespace {

constexpr char kRequests[] = "status, effect N [VOLUME [PAN]], pause, resume, stop, gain DB";

// The words are views into `line` and last no longer than its text. A blank line gives an empty
// list.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Blanks at the line's end leave nothing between `at` and `end`; without this test "stop "
    // would count as two words and be refused.
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string Quoted(std::string_view word) {
  return "\"" + tools::VisibleName(word) + "\"";
}

// Decimal digits only, at most six of them, up to `highest`.
bool Whole(std::string_view word, int lowest, int highest, int* value) {
  // Six digits fit an int, so atoi cannot overflow. A sign is refused, leading zeros pass: "007"
  // is 7.
  if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != word.npos) {
    return false;
  }
  const int v = std::atoi(std::string(word).c_str());
  if (v < lowest || v > highest) return false;
  *value = v;
  return true;
}

bool Decibels(std::string_view word, double* value) {
  const std::string text(word);
  // An empty text must go here: strtod would leave `end` on its terminator and give 0.
  if (text.empty() || text.size() > 16) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an older error would refuse a
  // good number.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // Plain decimals only: no hexadecimal, no infinity, no not-a-number.
  if (errno != 0 || *end != '\0' || !std::isfinite(v) ||
      text.find_first_not_of("+-.0123456789") != std::string::npos) {
    return false;
  }
  if (v < tools::kLowestGainDb || v > tools::kHighestGainDb) return false;
  *value = v;
  return true;
}

}  // namespace

bool ParseRequest(std::string_view line, Request* request, std::string* why) {
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) {
    *why = std::string("empty request; the requests are ") + kRequests;
    return false;
  }
  const std::string_view name = words[0];
  Request r;
  struct Plain {
    std::string_view name;
    Request::Kind kind;
  };
  static constexpr Plain kPlain[] = {{"status", Request::kStatus},
                                     {"pause", Request::kPause},
                                     {"resume", Request::kResume},
                                     {"stop", Request::kStop}};
  for (const Plain& p : kPlain) {
    if (name != p.name) continue;
    if (words.size() > 1) {
      *why = std::string(name) + " takes nothing more, not " + Quoted(words[1]);
      return false;
    }
    r.kind = p.kind;
    *request = r;
    return true;
  }
  if (name == "effect") {
    // The count includes the name: "effect 3 40 15" is four words, giving effect 3, volume 40 and
    // pan 15.
    if (words.size() < 2 || words.size() > 4) {
      *why = "effect takes N [VOLUME [PAN]]";
      return false;
    }
    r.kind = Request::kEffect;
    if (!Whole(words[1], 1, 999999, &r.effect)) {
      *why = "effect takes a number from 1 on, not " + Quoted(words[1]);
      return false;
    }
    int value = 0;
    // A word not given leaves its optional empty, which Music::FireEffect fills with its default.
    if (words.size() > 2) {
      if (!Whole(words[2], 0, tools::kLoudestEffect, &value)) {
        *why = "the volume is 0 to 63, not " + Quoted(words[2]);
        return false;
      }
      r.volume = value;
    }
    if (words.size() > 3) {
      if (!Whole(words[3], 0, kRightmostPan, &value)) {
        *why = "the pan is 0 (left) to 15 (right), not " + Quoted(words[3]);
        return false;
      }
      r.pan = value;
    }
    *request = r;
    return true;
  }
  if (name == "gain") {
    if (words.size() != 2) {
      *why = "gain takes DB, -60 to 40";
      return false;
    }
    r.kind = Request::kGain;
    if (!Decibels(words[1], &r.gainDb)) {
      *why = "gain takes decibels from -60 to 40, not " + Quoted(words[1]);
      return false;
    }
    *request = r;
    return true;
  }
  *why = "unknown request " + Quoted(name) + "; the requests are " + kRequests;
  return false;
}

}  // namespace trombulato::run
