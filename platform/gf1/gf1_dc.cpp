#include "platform/gf1/gf1_dc.h"

#include <algorithm>
#include <cmath>

#include "platform/gf1/gf1_versions.h"

// Every product is rounded on its own, so the output's bits do not hang on whether the compiler
// may fuse a multiply and an add.
#include "platform/separate_rounding.h"

namespace trombulato {
namespace {

int16_t Saturate(int32_t x) {
  return static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
}

// x less the level L / 65536 rounded to nearest, ties to even (the default rounding mode), as the
// vector versions round it: adding 1.5 * 2^52 leaves no bits below the unit (L / 65536 stays
// within 16 bits), and costs less than a call to a rounding function.
int16_t LessLevel(int32_t x, double level) {
  constexpr double kShifter = 0x1.8p52;
  const double rounded = (level / 65536.0 + kShifter) - kShifter;
  return Saturate(x - static_cast<int32_t>(rounded));
}

}  // namespace

void DcStage::Frame(int16_t* frame) {
  for (int c = 0; c < 2; ++c) {
    const double u = frame[c] * weights.k;  // exact: |x| <= 2^15 and k < 2^16
    partial[c] = phase == 0 ? u : weights.a * partial[c] + u;
    const double level = weights.power[phase] * start[c] + partial[c];
    if (phase == 3) start[c] = level;
    frame[c] = LessLevel(frame[c], level);
  }
  phase = (phase + 1) & 3;
}

namespace plain {

void DcGroups(DcStage& stage, int16_t* stereo, size_t groups) {
  for (size_t i = 0; i < 4 * groups; ++i) stage.Frame(stereo + 2 * i);
}

void DcOutput(DcStage& stage, const int32_t* left, const int32_t* right, int16_t* stereo,
              size_t groups) {
  Output(left, right, stereo, 4 * groups);
  DcGroups(stage, stereo, groups);
}

}  // namespace plain

int32_t DcCoefficient(double frameRate) {
  constexpr double kPi = 3.14159265358979323846;
  return static_cast<int32_t>(
      std::lround(65536.0 * (1.0 - std::exp(-2.0 * kPi * kDcCutoffHz / frameRate))));
}

DcWeights DcWeights::For(int32_t k) {
  DcWeights w;
  w.k = k;
  w.a = static_cast<double>(65536 - k) / 65536.0;
  w.power[0] = w.a;
  for (int i = 1; i < 4; ++i) w.power[i] = w.power[i - 1] * w.a;
  return w;
}

void DcStage::UseWeight(int32_t k) {
  if (k == weights.k) return;
  if (phase > 0) {  // the group closes at the level of its last frame
    for (int c = 0; c < 2; ++c) start[c] = weights.power[phase - 1] * start[c] + partial[c];
    phase = 0;
  }
  weights = DcWeights::For(k);
}

void DcStage::ProcessSums(const Gf1Stages& versions, const int32_t* left, const int32_t* right,
                          int16_t* stereo, size_t frames, int32_t k) {
  UseWeight(k);
  size_t i = 0;
  for (; phase != 0 && i < frames; ++i) {
    stereo[2 * i] = Saturate(left[i]);
    stereo[2 * i + 1] = Saturate(right[i]);
    Frame(stereo + 2 * i);
  }
  const size_t groups = (frames - i) / 4;
  if (groups > 0) versions.dcOutput(*this, left + i, right + i, stereo + 2 * i, groups);
  for (i += 4 * groups; i < frames; ++i) {
    stereo[2 * i] = Saturate(left[i]);
    stereo[2 * i + 1] = Saturate(right[i]);
    Frame(stereo + 2 * i);
  }
}

void DcStage::Process(const Gf1Stages& versions, int16_t* stereo, size_t frames, int32_t k) {
  UseWeight(k);
  for (; phase != 0 && frames > 0; --frames, stereo += 2) Frame(stereo);
  const size_t groups = frames / 4;
  if (groups > 0) versions.dcGroups(*this, stereo, groups);
  stereo += 8 * groups;
  for (frames -= 4 * groups; frames > 0; --frames, stereo += 2) Frame(stereo);
}

}  // namespace trombulato
