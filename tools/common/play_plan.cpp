/*
 * Turns the start, repeat and length options into a start position, a number of passes and a time
 * limit. ParseStart checks only the fixed ranges; StartFitsSong needs the module's summary and so
 * comes after it is read.
 */
#include "tools/common/play_plan.h"

#include <algorithm>
#include <cstdlib>

namespace trombulato::tools {
namespace {

bool Number(const std::string& text, unsigned long limit, unsigned long* value) {
  // Digits only, since strtoul would also take signs and leading spaces; six of them cannot
  // overflow.
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::strtoul(text.c_str(), nullptr, 10);
  return *value <= limit;
}

}  // namespace

int PlayPlan::Passes() const {
  // --repeat 2 gives 3 passes and -1 gives 0, also when a length is set.
  if (repeatGiven) return repeat < 0 ? 0 : repeat + 1;
  // A length alone plays that long, loops or not; the default plays the song once.
  return seconds > 0 ? 0 : 1;
}

double PlayPlan::LongestHeard() const {
  if (seconds > 0) return seconds;
  const int passes = Passes();
  // Three passes give 5400 seconds; from 48 passes on the day is the limit. Endless play counts as
  // one pass here.
  return std::min(kLongestSeconds, kLongestPassSeconds * (passes == 0 ? 1 : passes));
}

bool ParseStart(const std::string& text, PlayPlan* plan, std::string* why) {
  const size_t colon = text.find(':');
  unsigned long order = 0;
  unsigned long row = 0;
  // Without a colon the row stays 0; "5:" has an empty row and is refused.
  const bool ok = Number(text.substr(0, colon), 127, &order) &&
                  (colon == std::string::npos || Number(text.substr(colon + 1), 63, &row));
  if (!ok) {
    *why = "--start takes ORDER or ORDER:ROW (an order position 0..127, a row 0..63), not \"" +
           text + "\"";
    return false;
  }
  plan->startGiven = true;
  plan->startOrder = static_cast<uint16_t>(order);
  plan->startRow = static_cast<uint16_t>(row);
  return true;
}

bool StartFitsSong(const PlayPlan& plan, const ModuleSummary& module, std::string* why) {
  if (!plan.startGiven || plan.startOrder < module.playedLength()) return true;
  const int length = module.playedLength();
  *why = "--start " + std::to_string(plan.startOrder) + ": the song has " +
         (length == 0 ? std::string("no order positions")
                      : std::to_string(length) + " order position" + (length == 1 ? "" : "s") +
                            " (0.." + std::to_string(length - 1) + ")");
  return false;
}

}  // namespace trombulato::tools
