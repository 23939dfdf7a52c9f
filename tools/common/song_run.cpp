#include "tools/common/song_run.h"

#include <algorithm>
#include <cmath>

namespace trombulato::tools {
namespace {

constexpr uint64_t kUnitsPerMs = kTimeUnitsPerSecond / 1000;

uint64_t Units(double seconds) {
  return static_cast<uint64_t>(std::llround(seconds * double(kTimeUnitsPerSecond)));
}

}  // namespace

SongRun::SongRun(EmulatedPc& pc, PlayerControl& control, const PlayPlan& plan,
                 TickCallback onTick)
    : pc_(pc),
      control_(control),
      plan_(plan),
      onTick_(std::move(onTick)),
      passes_(plan.Passes()),
      observer_(pc, control, [this] {
        const SongPosition position = ReadSongPosition(control_);
        // The time is asked only when there is a seek: a plain run takes no lock for it.
        const bool heard = seek_ == 0 || pc_.now() >= start_ + seek_;
        if (onTick_) onTick_(position, heard);
        passes_.AfterTick(position);
      }) {
  longestHeard_ = plan.LongestHeard();
  seek_ = Units(plan.seekSeconds);
}

void SongRun::Start() {
  if (plan_.startGiven) SetSongStart(control_, plan_.startOrder, plan_.startRow);
  StartMusic(control_);
  observer_.Attach();
  start_ = now_ = pc_.now();
  end_ = start_ + seek_ + Units(longestHeard_);
}

bool SongRun::Step() {
  if (now_ >= end_ || passes_.over()) return false;
  const uint64_t step = std::min<uint64_t>(end_ - now_, kUnitsPerMs);
  pc_.RunFor(step);
  // A run moves the machine's time on by exactly its length, so the time is counted here.
  now_ += step;
  return now_ < end_ && !passes_.over();
}

void SongRun::Stop() {
  observer_.Detach();
  StopMusic(control_);
}

uint64_t SongRun::FramesInSeek(unsigned rate) const {
  // Frame i starts at i / rate seconds: those before the seek's end are the ones not heard.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(seek_) * rate;
  return static_cast<uint64_t>((scaled + kTimeUnitsPerSecond - 1) / kTimeUnitsPerSecond);
}

double SongRun::heardSeconds() const {
  const uint64_t done = elapsed();
  return done > seek_ ? double(done - seek_) / double(kTimeUnitsPerSecond) : 0.0;
}

}  // namespace trombulato::tools
