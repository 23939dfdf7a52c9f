#pragma once
// The polyphase converter's inner loops: the design of a phase row (the Kaiser window's series
// and the windowed sinc) and the convolution with its input planes. Each has a plain version,
// built everywhere, that reads as what it computes (polyphase_converter.cpp); the vector versions
// beside it (polyphase_vectors.cpp) make the same float operations in the same order, none fused,
// and so give the same bits. A converter takes one table of them when it is made.

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/vector_level.h"

namespace trombulato::polyphase {

// Outputs made side by side, one per vector lane: a set.
constexpr size_t kLanes = 8;
constexpr size_t kMaxTaps = 512;

// 1 / k^2 for the Bessel series.
inline constexpr auto kInverseSquares = [] {
  std::array<double, 64> a{};
  for (size_t k = 1; k < a.size(); ++k) a[k] = 1.0 / double(k * k);
  return a;
}();

// Terms of the window's Bessel series summed for every tap of a row at once: with the argument
// at most the stopband's beta (about 10), term 24 lies below 1e-17 of the sum, far under what a
// float coefficient keeps.
constexpr size_t kWindowTerms = 24;
static_assert(kWindowTerms < kInverseSquares.size());

struct Cursor {
  size_t pos;        // history index of the current group's window start
  uint32_t pattern;  // the current group's place in the pattern sequence
};

// Outputs are made in groups of `sets` sets of eight from one window of the history: lane j of
// set h sees window frame h * stride + t + j at its step t, and the coefficient at block
// (pattern * sets + h), step t, lane j of the table. The sets join one stride apart, all run
// together for steps - (sets - 1) * stride steps, and leave one stride apart; each such run of
// three sets or fewer sums its odd steps apart and adds them to the rest at its end (the vector
// version's second sums, which keep each step from waiting on the one before).
struct Layout {
  const float* table;
  size_t stride;            // window frames from one set of eight outputs to the next
  size_t steps;             // window steps each set sees, at least (sets - 1) * stride
  const uint32_t* advance;  // input frames from one group's window to the next's, by pattern
  uint32_t patterns;
  size_t cycle;  // input frames from a group's window to the next one's of the same pattern
};

struct Kernels {
  const char* name;
  // The Kaiser window's Bessel series I0(beta sqrt(1 - r^2)) for taps 0..taps of a row, r the
  // tap's place in the window (-1..1), as kWindowTerms terms of y^n / (n!)^2, y = the argument's
  // square / 4; 1 outside the window. `sum` has room for sixteen more.
  void (*windowSeries)(size_t taps, double offset, double centre, double beta, double* sum);
  // The row's taps: the windowed sinc sin(pi x) / (pi x) * sum / i0Beta at x = 2 cutoff t, t the
  // tap's distance from the output, given sin(pi x) by tap; 0 outside the window. `h` has room
  // for four more.
  void (*windowedSinc)(const double* sines, const double* sum, size_t taps, double offset,
                       double centre, double cutoff, double i0Beta, double* h);
  // Makes `count` output frames from lane `lane` of the cursor's group on, as interleaved 16-bit
  // frames at `out` (each sum clamped and rounded to nearest, ties to even), and moves the cursor
  // past the groups that are done. The history holds their taps, and may be read eight frames
  // past a group's window.
  void (*convolve)(const Layout& layout, size_t sets, const float* left, const float* right,
                   size_t lane, size_t count, Cursor& cursor, int16_t* out);
  // Interleaved 16-bit frames to one float plane per channel.
  void (*deinterleave)(const int16_t* stereo, size_t frames, float* left, float* right);
  // How `convolve` takes the history and the table: false, one plane per channel (`left`,
  // `right`) and each coefficient once, at step t lane j of a block; true, one plane of frames
  // (`left`: left, right, left, ...; `right` unused) and each coefficient twice, for the two
  // channels of its lane side by side (block entries 2 (t * 8 + j) and the one after).
  bool framesTogether = false;
  // Interleaved 16-bit frames to floats as they lie, for the plane of frames.
  void (*widen)(const int16_t* stereo, size_t frames, float* out) = nullptr;
};

// The highest versions the machine has up to `level`.
const Kernels& KernelsFor(VectorLevel level);
// The vector versions: for the architecture's baseline, for AVX2 and for AVX-512 (null where not
// built).
const Kernels& VectorKernels();
const Kernels* Avx2Kernels();
const Kernels* Avx512Kernels();

}  // namespace trombulato::polyphase
