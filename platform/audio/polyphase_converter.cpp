#include "platform/audio/polyphase_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/audio/polyphase_kernels.h"

// Every product is rounded on its own, as in the vector versions, so the plain loops give their
// bits on every machine.
#include "platform/separate_rounding.h"

namespace trombulato {
namespace polyphase {
namespace {

// The plain versions of the loops, one tap and one output at a time.

void PlainWindowSeries(size_t taps, double offset, double centre, double beta, double* sum) {
  const double halfSpan = double(taps) / 2;
  for (size_t k = 0; k < taps; ++k) {
    const double r = (double(k) - centre - offset) / halfSpan;
    const double y = r * r < 1 ? beta * beta * (1 - r * r) / 4 : 0;
    double term = 1;
    double total = 1;
    for (size_t n = 1; n <= kWindowTerms; ++n) {
      term *= y * kInverseSquares[n];
      total += term;
    }
    sum[k] = total;
  }
}

void PlainWindowedSinc(const double* sines, const double* sum, size_t taps, double offset,
                       double centre, double cutoff, double i0Beta, double* h) {
  const double halfSpan = double(taps) / 2;
  for (size_t k = 0; k < taps; ++k) {
    const double t = double(k) - centre - offset;
    const double x = 2 * cutoff * t;
    const double r = t / halfSpan;
    const double sinc = x < 1e-12 && x > -1e-12 ? 1.0 : sines[k] / (M_PI * x);
    h[k] = r < 1 && r > -1 ? sinc * sum[k] / i0Beta : 0;
  }
}

// A sum clamped to 16 bits and rounded to nearest, ties to even (the default rounding mode).
int16_t Sample(float sum) {
  sum = sum < -32768.0f ? -32768.0f : sum;
  sum = sum > 32767.0f ? 32767.0f : sum;
  return static_cast<int16_t>(std::nearbyint(sum));
}

// One output's sum on one channel: lane j of set h of the group whose window starts at `window`,
// over the set's steps in the runs the layout makes of them (polyphase_kernels.h).
float LaneSum(const Layout& layout, size_t sets, const float* window, const float* coefficients,
              size_t h, size_t j) {
  const float* x = window + h * layout.stride + j;
  float sum = 0;
  size_t t = 0;  // the set's own step
  auto run = [&](size_t steps, size_t together) {
    const bool split = together <= 3;
    float odd = 0;
    for (size_t i = 0; i < steps; ++i, ++t) {
      const float product = x[t] * coefficients[t * kLanes + j];
      if (split && i % 2 == 1) {
        odd += product;
      } else {
        sum += product;
      }
    }
    if (split) sum += odd;
  };
  for (size_t k = h; k + 1 < sets; ++k) run(layout.stride, k + 1);  // sets 0..k join
  run(layout.steps - (sets - 1) * layout.stride, sets);
  for (size_t k = 1; k <= h; ++k) run(layout.stride, sets - k);  // sets k.. are left
  return sum;
}

void PlainConvolve(const Layout& layout, size_t sets, const float* left, const float* right,
                   size_t lane, size_t count, Cursor& cursor, int16_t* out) {
  const size_t outputs = sets * kLanes;
  const size_t block = layout.steps * kLanes;
  while (count != 0) {
    const size_t n = std::min(outputs - lane, count);
    for (size_t x = lane; x < lane + n; ++x, out += 2) {
      const size_t h = x / kLanes;
      const float* coefficients = layout.table + (cursor.pattern * sets + h) * block;
      out[0] = Sample(LaneSum(layout, sets, left + cursor.pos, coefficients, h, x % kLanes));
      out[1] = Sample(LaneSum(layout, sets, right + cursor.pos, coefficients, h, x % kLanes));
    }
    count -= n;
    lane += n;
    if (lane == outputs) {
      lane = 0;
      cursor.pos += layout.advance[cursor.pattern];
      if (++cursor.pattern == layout.patterns) cursor.pattern = 0;
    }
  }
}

void PlainDeinterleave(const int16_t* stereo, size_t frames, float* left, float* right) {
  for (size_t i = 0; i < frames; ++i) {
    left[i] = stereo[2 * i];
    right[i] = stereo[2 * i + 1];
  }
}

void PlainWiden(const int16_t* stereo, size_t frames, float* out) {
  for (size_t i = 0; i < 2 * frames; ++i) out[i] = stereo[i];
}

constexpr Kernels kPlain{
    .name = "plain",
    .windowSeries = PlainWindowSeries,
    .windowedSinc = PlainWindowedSinc,
    .convolve = PlainConvolve,
    .deinterleave = PlainDeinterleave,
    .widen = PlainWiden,
};

}  // namespace

const Kernels& KernelsFor(VectorLevel level) {
  return VersionsFor(level, kPlain, &VectorKernels(), Avx2Kernels(), Avx512Kernels());
}

}  // namespace polyphase

namespace {

using polyphase::kLanes;
using polyphase::kMaxTaps;

// A table beyond this many coefficients (1 MB) is left to the general-purpose converter.
constexpr uint64_t kMaxTableFloats = uint64_t{1} << 18;
// Sets of eight outputs that share one window of the history: each needs two registers for its
// sums, and the window's two and a coefficient need three more of the sixteen.
constexpr uint64_t kMaxSets = 4;

// The modified Bessel function of the first kind, order 0 (the Kaiser window's shape), to a
// relative 1e-10: far below what a float coefficient keeps.
double BesselI0(double x) {
  const double y = x * x / 4;
  double sum = 1;
  double term = 1;
  for (size_t k = 1; k < polyphase::kInverseSquares.size() && term > sum * 1e-10; ++k) {
    term *= y * polyphase::kInverseSquares[k];
    sum += term;
  }
  return sum;
}

// One phase row of the Kaiser-windowed sinc, not yet scaled: tap k lies t = k - centre - offset
// input frames from the output. The taps are worked on side by side (the series and the sine's
// rotation each run across the row), which is what makes designing a table of a thousand or more
// phases cheap enough to do at every start.
void PhaseRow(const polyphase::Kernels& kernels, double* h, size_t taps, double offset,
              double centre, double cutoff, double beta, double i0Beta) {
  double sum[kMaxTaps + 16];
  kernels.windowSeries(taps, offset, centre, beta, sum);
  // sin(pi x) for x = 2 cutoff t, rotated from tap to tap by the angle of one frame.
  const double step = 2 * M_PI * cutoff;
  const double stepCos = std::cos(step);
  const double stepSin = std::sin(step);
  const double start = step * (-centre - offset);
  double sines[kMaxTaps + 4];
  double sine = std::sin(start);
  double cosine = std::cos(start);
  // Up to the next multiple of four: the vector versions finish the taps four at a time.
  for (size_t k = 0; k < (taps + 3) / 4 * 4; ++k) {
    sines[k] = sine;
    const double next = sine * stepCos + cosine * stepSin;
    cosine = cosine * stepCos - sine * stepSin;
    sine = next;
  }
  kernels.windowedSinc(sines, sum, taps, offset, centre, cutoff, i0Beta, h);
}

}  // namespace

std::unique_ptr<PolyphaseConverter> PolyphaseConverter::Create(uint64_t inNumerator,
                                                               uint64_t inDenominator,
                                                               unsigned outRate,
                                                               VectorLevel versions) {
  const polyphase::Kernels& kernels = polyphase::KernelsFor(versions);
  if (inNumerator == 0 || inDenominator == 0 || outRate == 0) return nullptr;
  // out / in = up / down.
  const uint64_t upWide = uint64_t{outRate} * inDenominator;
  const uint64_t g = std::gcd(upWide, inNumerator);
  const uint64_t up = upWide / g;
  const uint64_t down = inNumerator / g;
  if (up > kMaxTableFloats || down > UINT32_MAX) return nullptr;

  const double in = double(inNumerator) / double(inDenominator);
  const double out = outRate;
  const double pass = std::min(kPassbandTopHz, kPassbandShare * std::min(in, out));
  // The passband's edge mirrored about the lower of the two Nyquist frequencies: from there on,
  // what is left would come back as an image (or alias) inside the passband.
  const double stop = std::min(in, out) - pass;
  const double width = 2 * M_PI * (stop - pass) / in;  // radians per input frame
  size_t taps = static_cast<size_t>(std::ceil((kStopbandDb - 7.95) / (2.285 * width))) + 1;
  // An even count keeps the centre between two taps; the lanes take any length, so no more are
  // added (30 at 30,870 Hz, 16 at 44,100 Hz).
  taps = std::max<size_t>((taps + 1) / 2 * 2, 2);
  // Each output moves the taps on by no more than their length, so the history always holds
  // the next output's first tap.
  if (taps > kMaxTaps || up * taps > kMaxTableFloats || (down + up - 1) / up > taps) return nullptr;

  // Outputs are made in groups of 8 * sets, which start at every (8 * sets)th output of the
  // stream and repeat after lcm(up, 8 * sets) outputs. Output x lies `first(x)` input frames
  // after output 0's first tap. Lane j of set h of a group whose window starts at input frame w
  // sees frame w + h * stride + i + j at its step i; the window starts `lead` frames before the
  // group's first output's first tap, so every lane's taps fit in its steps.
  auto first = [&](uint64_t x) { return x * down / up; };
  struct Plan {
    uint64_t sets;
    uint64_t stride;
    uint64_t patterns;
    int64_t lowest;  // the least of (a lane's first tap) - (its first step's frame)
    size_t steps;    // per set
  };
  // For each set of a group, the least and the most of (a lane's first tap) - (its lane) over
  // every pattern: they do not depend on the stride, so they are found once per number of sets.
  struct Extent {
    int64_t least;
    int64_t most;
  };
  auto extents = [&](uint64_t sets) {
    std::array<Extent, kMaxSets> e{};
    const uint64_t patterns = up / std::gcd(up, kLanes * sets);
    for (uint64_t h = 0; h < sets; ++h) e[h] = {INT64_MAX, INT64_MIN};
    for (uint64_t g = 0; g < patterns; ++g) {
      const uint64_t start = kLanes * sets * g;
      for (uint64_t h = 0; h < sets; ++h) {
        for (uint64_t j = 0; j < kLanes; ++j) {
          const auto offset = int64_t(first(start + kLanes * h + j) - first(start)) - int64_t(j);
          e[h].least = std::min(e[h].least, offset);
          e[h].most = std::max(e[h].most, offset);
        }
      }
    }
    return e;
  };
  auto plan = [&](uint64_t sets, uint64_t stride, const std::array<Extent, kMaxSets>& e) {
    Plan p{sets, stride, up / std::gcd(up, kLanes * sets), 0, 0};
    int64_t highest = 0;
    for (uint64_t h = 0; h < sets; ++h) {
      p.lowest = std::min(p.lowest, e[h].least - int64_t(h * stride));
      highest = std::max(highest, e[h].most - int64_t(h * stride));
    }
    p.steps = static_cast<size_t>(highest - p.lowest) + taps;
    return p;
  };
  // The layout with the least work per output, by a model of one step with n sets: 2 + n vector
  // loads (two per cycle), 2n multiplies (two per cycle), and the adds' latency of three cycles,
  // halved where a set keeps two sums (three sets or fewer). Counted in half cycles.
  auto work = [](const Plan& p) {
    auto step = [](uint64_t n) { return std::max({2 + n, 2 * n, n <= 3 ? uint64_t{3} : 6}); };
    uint64_t total = (p.steps - (p.sets - 1) * p.stride) * step(p.sets);
    for (uint64_t n = 1; n < p.sets; ++n) total += 2 * p.stride * step(n);
    return total;
  };
  Plan layout = plan(1, 0, extents(1));
  const uint64_t reach = kLanes * down / up + 2;
  for (uint64_t sets = 2; sets <= kMaxSets; ++sets) {
    if (up / std::gcd(up, kLanes * sets) * sets * taps * kLanes > kMaxTableFloats) continue;
    const std::array<Extent, kMaxSets> e = extents(sets);
    for (uint64_t stride = 1; stride <= reach; ++stride) {
      const Plan p = plan(sets, stride, e);
      // The sets must all be running at once for a while, and the table must fit.
      if (p.steps < (sets - 1) * stride || p.patterns * sets * p.steps * kLanes > kMaxTableFloats) {
        continue;
      }
      if (work(p) * layout.sets < work(layout) * sets) layout = p;
    }
  }
  if (layout.patterns * layout.sets * layout.steps * kLanes > kMaxTableFloats) return nullptr;

  std::unique_ptr<PolyphaseConverter> c(new PolyphaseConverter);
  c->kernels_ = &kernels;
  c->floats_ = kernels.framesTogether ? 2 : 1;
  c->up_ = static_cast<uint32_t>(up);
  c->down_ = static_cast<uint32_t>(down);
  c->taps_ = taps;
  c->sets_ = layout.sets;
  c->stride_ = layout.stride;
  c->steps_ = layout.steps;
  c->window_ = (layout.sets - 1) * layout.stride + layout.steps;
  c->lead_ = static_cast<size_t>(-layout.lowest);
  c->patterns_ = static_cast<uint32_t>(layout.patterns);
  c->groupAdvance_.resize(layout.patterns);
  const uint64_t outputs = kLanes * layout.sets;
  for (uint64_t g = 0; g < layout.patterns; ++g) {
    c->groupAdvance_[g] = static_cast<uint32_t>(first(outputs * (g + 1)) - first(outputs * g));
  }
  c->cycle_ = static_cast<size_t>(first(outputs * layout.patterns));

  const double beta = 0.1102 * (kStopbandDb - 8.7);
  const double i0Beta = BesselI0(beta);
  const double cutoff = (pass + stop) / 2 / in;  // cycles per input frame
  const double center = double(taps) / 2 - 1;    // the tap nearest the output's time
  // The phase rows in the order the outputs visit them. Phase p and phase up - p are one row read
  // backwards (the sinc and the window are even), so only phases up to up / 2 are computed.
  std::vector<uint32_t> stepOfPhase(up);
  for (uint64_t s = 0; s < up; ++s) stepOfPhase[s * down % up] = static_cast<uint32_t>(s);
  std::vector<float> rows(up * taps);
  std::vector<double> h(taps + 4);  // rows are made four taps at a time
  for (uint64_t phase = 0; phase <= up / 2; ++phase) {
    // The output lies phase / up of an input frame after its centre tap.
    PhaseRow(kernels, h.data(), taps, double(phase) / double(up), center, cutoff, beta, i0Beta);
    double sum = 0;
    for (size_t k = 0; k < taps; ++k) sum += h[k];
    // Each phase passes a constant exactly, so no phase adds a ripple at the output rate.
    float* row = rows.data() + size_t{stepOfPhase[phase]} * taps;
    for (size_t k = 0; k < taps; ++k) row[k] = static_cast<float>(h[k] / sum);
    if (phase != 0 && phase * 2 != up) {
      float* mirror = rows.data() + size_t{stepOfPhase[up - phase]} * taps;
      for (size_t k = 0; k < taps; ++k) mirror[taps - 1 - k] = row[k];
    }
  }
  // Each set's block: for its step i, lane j holds the tap of its output that meets the frame
  // lane j sees there (zero where the output's taps do not reach); once, or once per channel
  // where the kernels take the frames' channels side by side.
  const size_t copies = kernels.framesTogether ? 2 : 1;
  const size_t block = layout.steps * kLanes * copies;
  c->table_.assign(layout.patterns * layout.sets * block + 2 * kLanes, 0.0f);
  const auto address = reinterpret_cast<uintptr_t>(c->table_.data());
  c->tableStart_ = ((64 - address % 64) % 64) / sizeof(float);
  float* at = c->table_.data() + c->tableStart_;
  for (uint64_t g = 0; g < layout.patterns; ++g) {
    const uint64_t start = outputs * g;
    for (uint64_t h = 0; h < layout.sets; ++h, at += block) {
      for (uint64_t j = 0; j < kLanes; ++j) {
        const uint64_t x = start + kLanes * h + j;
        const float* row = rows.data() + x % up * taps;
        // The output's first tap meets step `shift`.
        const auto shift = size_t(int64_t(first(x) - first(start)) -
                                  int64_t(h * layout.stride + j) - layout.lowest);
        for (size_t k = 0; k < taps; ++k) {
          for (size_t copy = 0; copy < copies; ++copy) {
            at[((shift + k) * kLanes + j) * copies + copy] = row[k];
          }
        }
      }
    }
  }
  c->Reset();
  return c;
}

void PolyphaseConverter::Reset() {
  // The stream begins with silence before it, so the first output (at the first input's time)
  // has its centre tap on the first input frame; group 0's window starts lead_ frames earlier.
  held_ = lead_ + taps_ / 2 - 1;
  Room(held_ + window_ + kLanes);
  std::fill_n(left_.begin(), held_ * floats_, 0.0f);
  if (!kernels_->framesTogether) std::fill_n(right_.begin(), held_, 0.0f);
  pattern_ = 0;
  lane_ = 0;
  taken_ = 0;
  given_ = 0;
}

void PolyphaseConverter::Room(size_t frames) {
  if (left_.size() >= frames * floats_) return;
  const size_t size = std::max(frames * floats_, 2 * left_.size());
  left_.resize(size);
  if (!kernels_->framesTogether) right_.resize(size);
}

void PolyphaseConverter::Append(const int16_t* stereo, size_t frames) {
  // A group's window may be read up to window_ + 7 frames past its start, beyond what is held.
  Room(held_ + frames + window_ + kLanes);
  if (kernels_->framesTogether) {
    float* at = left_.data() + 2 * held_;
    if (stereo) {
      kernels_->widen(stereo, frames, at);
    } else {
      std::fill_n(at, 2 * frames, 0.0f);
    }
    held_ += frames;
    return;
  }
  float* l = left_.data() + held_;
  float* r = right_.data() + held_;
  if (stereo) {
    kernels_->deinterleave(stereo, frames, l, r);
  } else {
    std::fill_n(l, frames, 0.0f);
    std::fill_n(r, frames, 0.0f);
  }
  held_ += frames;
}

size_t PolyphaseConverter::Ready(uint64_t limit) const {
  // Output x of the current group (its lane x, or a later group's) has its first tap at history
  // index lead_ + first(start + x) - first(start); it can be made while its last tap is held.
  if (given_ >= limit || held_ < lead_ + taps_) return 0;
  const uint64_t start = kLanes * sets_ * pattern_;
  const uint64_t last = held_ - lead_ - taps_ + start * down_ / up_;
  const uint64_t fit = ((last + 1) * up_ + down_ - 1) / down_ - start;
  if (fit <= lane_) return 0;
  return static_cast<size_t>(std::min(fit - lane_, limit - given_));
}

void PolyphaseConverter::Make(size_t count, int16_t* out) {
  if (count == 0) return;
  polyphase::Cursor cursor{0, pattern_};
  const polyphase::Layout layout{.table = table_.data() + tableStart_,
                                 .stride = stride_,
                                 .steps = steps_,
                                 .advance = groupAdvance_.data(),
                                 .patterns = patterns_,
                                 .cycle = cycle_};
  kernels_->convolve(layout, sets_, left_.data(), right_.data(), lane_, count, cursor, out);
  given_ += count;
  lane_ = static_cast<uint32_t>((lane_ + count) % (kLanes * sets_));
  pattern_ = cursor.pattern;
  // Keep what the current group and later ones still need.
  held_ -= cursor.pos;
  std::memmove(left_.data(), left_.data() + cursor.pos * floats_, held_ * floats_ * sizeof(float));
  if (!kernels_->framesTogether) {
    std::memmove(right_.data(), right_.data() + cursor.pos, held_ * sizeof(float));
  }
}

void PolyphaseConverter::Drain(std::vector<int16_t>& out, uint64_t limit) {
  // Counted first, so the output grows once by exactly what is written.
  const size_t count = Ready(limit);
  if (count == 0) return;
  const size_t at = out.size();
  out.resize(at + 2 * count);
  Make(count, out.data() + at);
}

void PolyphaseConverter::Take(const int16_t* stereo, size_t frames) {
  if (frames == 0) return;
  Append(stereo, frames);
  taken_ += frames;
}

void PolyphaseConverter::Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) {
  if (frames == 0) return;
  Take(stereo, frames);
  Drain(out, UINT64_MAX);
}

void PolyphaseConverter::Finish(std::vector<int16_t>& out) {
  // Silence after the end gives the last outputs their taps; the outputs stop at the last input's
  // time, so the stream keeps its length.
  const uint64_t owed = (taken_ * up_ + down_ - 1) / down_;
  Append(nullptr, taps_ / 2);
  Drain(out, owed);
  Reset();
}

}  // namespace trombulato
