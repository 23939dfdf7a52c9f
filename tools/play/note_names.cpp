#include "tools/play/note_names.h"

#include <cmath>

namespace trombulato::play {
namespace {

constexpr double kPeriodOfLowestC = 856.0;  // C-1 at finetune 0; each octave up halves it
constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                    "F#", "G-", "G#", "A-", "A#", "B-"};

}  // namespace

std::string NoteName(uint16_t period) {
  if (period == 0) return "---";
  const long semitones = std::lround(12.0 * std::log2(kPeriodOfLowestC / period));
  // Periods below the lowest C reach octave 0; the highest a 12-bit period can give is 9.
  const long octave = 1 + (semitones >= 0 ? semitones / 12 : -((11 - semitones) / 12));
  const long step = ((semitones % 12) + 12) % 12;
  return std::string(kNames[step]) + std::to_string(octave);
}

}  // namespace trombulato::play
