#include "tools/play/playing_song.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/common/module_load.h"

namespace trombulato::play {
namespace {

constexpr uint64_t kUnitsPerMs = kTimeUnitsPerSecond / 1000;
// A song whose order position does not change for this long is not waited for by a seek.
constexpr uint64_t kLongestOrderWait = 30 * 60 * kTimeUnitsPerSecond;

uint64_t Units(double seconds) {
  return static_cast<uint64_t>(std::llround(seconds * double(kTimeUnitsPerSecond)));
}

}  // namespace

PlayingSong::PlayingSong(EmulatedPc& pc, PlayerControl& control, HostDos& dos, std::string name,
                         std::span<const uint8_t> bytes, const tools::ModuleSummary& module,
                         const tools::PlayPlan& plan)
    : pc_(pc),
      control_(control),
      dos_(dos),
      name_(std::move(name)),
      bytes_(bytes),
      module_(module),
      plan_(plan),
      observer_(pc, control, [this] { AfterTick(); }) {}

bool PlayingSong::Start(std::string* why) {
  if (!Reload(why)) return false;
  // The channel records as the previous song left them: every replay starts from these.
  std::memcpy(initialChannels_, control_.sharedPointers.channels, sizeof initialChannels_);
  Begin();
  if (plan_.seekSeconds > 0) Forward(Units(plan_.seekSeconds));
  return true;
}

bool PlayingSong::Reload(std::string* why) {
  return tools::LoadFromMemory(control_, dos_, name_, bytes_, why);
}

void PlayingSong::Begin() {
  std::memcpy(control_.sharedPointers.channels, initialChannels_, sizeof initialChannels_);
  // Always set, also to 0:0: a pattern break pending from the last song would move the start.
  SetSongStart(control_, plan_.startOrder, plan_.startRow);
  rows_ = tools::RowWatch();
  passes_ = tools::SongPasses(plan_.Passes());
  before_ = ReadSongPosition(control_);
  rowKnown_ = false;
  fetches_.clear();
  StartMusic(control_);
  start_ = pc_.now();
  observer_.Attach();
  started_ = true;
}

void PlayingSong::Stop() {
  if (!started_) return;
  observer_.Detach();
  StopMusic(control_);
  started_ = false;
}

void PlayingSong::AfterTick() {
  const SongPosition now = ReadSongPosition(control_);
  if (rows_.AfterTick(now)) {
    if (before_.row >= 64) {
      // This row began with a fetch: the player wrapped the order position as it does.
      int order = before_.orderPos;
      if (order >= module_.songLength) order = module_.restartPos < 120 ? module_.restartPos : 0;
      order_ = order;
      row_ = before_.breakRow;
      fetches_.push_back({pc_.now() - start_, order});
    } else {
      row_ = before_.row;
    }
    rowKnown_ = true;
  }
  before_ = now;
  passes_.AfterTick(now);
}

void PlayingSong::Forward(uint64_t to) {
  if (!started_) return;
  // The card's frames are rendered in large pieces while nobody hears them.
  pc_.SetDeferredFrames(true);
  for (uint64_t now = Elapsed(); now < to && !passes_.over(); now = Elapsed()) {
    pc_.RunFor(std::min(to - now, kUnitsPerMs));
  }
  pc_.SetDeferredFrames(false);
}

void PlayingSong::Replay(uint64_t to) {
  Stop();
  std::string why;
  // The same bytes loaded before: only a machine out of DOS memory could refuse them now.
  if (!Reload(&why)) return;
  Begin();
  Forward(to);
}

void PlayingSong::SeekBy(int64_t units) {
  if (!started_) return;
  const uint64_t now = Elapsed();
  if (units >= 0) {
    Forward(now + static_cast<uint64_t>(units));
  } else {
    const uint64_t back = static_cast<uint64_t>(-units);
    Replay(back < now ? now - back : 0);
  }
}

void PlayingSong::NextOrder() {
  if (!started_) return;
  const size_t fetched = fetches_.size();
  const uint64_t from = Elapsed();
  pc_.SetDeferredFrames(true);
  while (fetches_.size() == fetched && !passes_.over() && Elapsed() - from < kLongestOrderWait) {
    pc_.RunFor(kUnitsPerMs);
  }
  pc_.SetDeferredFrames(false);
}

void PlayingSong::PreviousOrder() {
  if (!started_) return;
  // Just past the tick that fetched the order position before the current one.
  Replay(fetches_.size() >= 2 ? fetches_[fetches_.size() - 2].at + 1 : 0);
}

SongMoment PlayingSong::Read() {
  SongMoment m;
  InterruptGuard guard(pc_);
  m.elapsed = started_ ? Elapsed() : 0;
  m.over = passes_.over() || !started_;
  m.rowKnown = rowKnown_;
  m.order = order_;
  m.row = row_;
  m.position = ReadSongPosition(control_);
  std::memcpy(m.channels, control_.sharedPointers.channels, sizeof m.channels);
  return m;
}

}  // namespace trombulato::play
