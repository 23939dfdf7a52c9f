#pragma once
// Converts 16-bit stereo frames from one fixed rate to another with a Kaiser-windowed sinc in
// polyphase form, for the exact ratio of the two rates (one filter phase per output position, no
// interpolation between phases). The passband ends at 12 kHz (or at 0.45 of the lower rate when
// that is less: the chip's rates below 26.7 kHz, or a low sink rate); the stopband starts where the
// first image of the passband's edge falls, so every image and alias of passband content is damped
// by at least kStopbandDb. The output carries no delay: output frame j is the input's value at time
// j * inRate / outRate.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/vector_level.h"

namespace trombulato {

namespace polyphase {
struct Kernels;
}

class PolyphaseConverter {
 public:
  static constexpr double kPassbandTopHz = 12000;
  static constexpr double kPassbandShare = 0.45;  // of the lower rate, at most
  static constexpr double kStopbandDb = 100;

  // The input rate is inNumerator / inDenominator hertz (the chip gives clock / voices). Null when
  // the ratio needs a phase table larger than this converter keeps. `versions` picks the versions
  // of its inner loops; they all give the same output.
  static std::unique_ptr<PolyphaseConverter> Create(uint64_t inNumerator, uint64_t inDenominator,
                                                    unsigned outRate,
                                                    VectorLevel versions = ChosenVectorLevel());

  // Appends every output frame the input so far fully determines.
  void Push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out);
  // The same in two halves, for output into a buffer of the caller's: Take only adds the input;
  // Ready says how many output frames the input so far determines, and Make writes the next
  // `count` of them (at most Ready()) as interleaved frames at `out`.
  void Take(const int16_t* stereo, size_t frames);
  size_t Ready() const { return Ready(UINT64_MAX); }
  void Make(size_t count, int16_t* out);
  // Ends the stream: the frames still owed (those up to the last input's time, which see silence
  // after it) are appended, and the converter starts over as if new.
  void Finish(std::vector<int16_t>& out);

  size_t taps() const { return taps_; }
  uint32_t phases() const { return up_; }

 private:
  PolyphaseConverter() = default;
  void Reset();
  void Room(size_t frames);  // the planes hold at least `frames`
  void Append(const int16_t* stereo, size_t frames);
  size_t Ready(uint64_t limit) const;  // no more than up to output `limit` of the stream
  void Drain(std::vector<int16_t>& out, uint64_t limit);

  const polyphase::Kernels* kernels_ = nullptr;  // the versions of the inner loops
  // Output j lies at input time j * down_ / up_.
  uint32_t up_ = 1;
  uint32_t down_ = 1;
  size_t taps_ = 0;
  // Outputs are made in groups of eight per set, one per vector lane, from one window of the
  // history: lane j of set h at its step i sees window frame h * stride_ + i + j. Each set's
  // coefficients are laid out to match (zero where a lane's taps do not reach), so no horizontal
  // sums are needed, and the sets share the window's loads. The groups repeat after patterns_.
  std::vector<float> table_;  // patterns_ x sets_ blocks of steps_ x 8 lanes
  size_t tableStart_ = 0;     // where the blocks start, 32-byte aligned
  size_t sets_ = 1;
  size_t stride_ = 0;  // window frames between two sets
  size_t steps_ = 0;   // window steps each set sees
  size_t window_ = 0;  // window frames a group's steps span
  size_t lead_ = 0;    // frames of the window before its first output's first tap
  uint32_t patterns_ = 1;
  std::vector<uint32_t> groupAdvance_;  // input frames from one group's window to the next's
  size_t cycle_ = 0;                    // the same over a whole cycle of the patterns

  // The input not yet left behind, as floats: one plane per channel, or (where the kernels take
  // the frames' channels side by side) one plane of frames in left_. History index 0 is the
  // current group's window start.
  std::vector<float> left_;
  std::vector<float> right_;
  size_t floats_ = 1;     // floats of a frame in a plane
  size_t held_ = 0;       // frames in the planes
  uint32_t pattern_ = 0;  // the current group's place in the pattern sequence
  uint32_t lane_ = 0;     // the next output's lane in the current group
  uint64_t taken_ = 0;    // input frames since the stream began
  uint64_t given_ = 0;    // output frames since the stream began
};

}  // namespace trombulato
