#include "tools/common/song_session.h"

#include <algorithm>
#include <cstring>

#include "tools/common/load_from_memory.h"
#include "tools/common/machine_time.h"

namespace trombulato::tools {
namespace {

// A song whose order position does not change for this long is not waited for by a seek.
constexpr uint64_t kLongestOrderWait = 30 * 60 * kTimeUnitsPerSecond;

}  // namespace

std::string OffCardText(const std::vector<int>& samples) {
  if (samples.empty()) return "";
  // Runs of numbers as ranges: "samples 3, 17\u201331".
  std::string list;
  for (size_t i = 0; i < samples.size();) {
    size_t j = i;
    while (j + 1 < samples.size() && samples[j + 1] == samples[j] + 1) ++j;
    if (!list.empty()) list += ", ";
    list += std::to_string(samples[i]);
    if (j > i) list += "\u2013" + std::to_string(samples[j]);
    i = j + 1;
  }
  const bool one = samples.size() == 1;
  return (one ? "sample " : "samples ") + list + (one ? " does" : " do") +
         " not fit the card's 1 MB and " + (one ? "stays" : "stay") + " silent";
}

SongSession::SongSession(Rig& rig, const PlaybackOptions& options, TickCallback onTick)
    : rig_(rig),
      pc_(rig.pc()),
      control_(rig.control()),
      plan_(options.plan),
      channelsNamed_(options.mutedChannels | options.soloChannels),
      rules_(options.rules),
      onTick_(std::move(onTick)),
      observer_(rig.pc(), rig.control(), [this] { AfterTick(); }),
      seekAsked_(UnitsOf(options.plan.seekSeconds)),
      seek_(seekAsked_) {}

SongSession::~SongSession() {
  Stop();
}

bool SongSession::Load(const ModuleInput& input, std::string* message) {
  std::string why;
  if (!LoadFromMemory(control_, rig_.dos(), input.path, input.file.bytes, &why)) {
    *message = "cannot load " + input.shown + ": " + why;
    return false;
  }
  input_ = &input;
  // The loader takes no file shorter than its layout's header, so the header reads.
  ReadModuleSummary(input.file.bytes, &module_);
  if (!StartFitsSong(plan_, module_, &why)) {
    *message = input.shown + ": " + why;
    StopMusic(control_);
    return false;
  }
  // The card has 1 MB: the loader leaves off a sample that would pass its end.
  offCard_.clear();
  for (const SampleSummary& sample : module_.samples) {
    const int i = sample.number - 1;
    if (sample.length >= 6 && i < kSampleSlots && control_.sharedPointers.sampleLength[i] == 0) {
      offCard_.push_back(sample.number);
    }
  }
  // The channel records as the song before left them: every start of this one begins from these.
  std::memcpy(initialChannels_, control_.sharedPointers.channels, sizeof initialChannels_);
  return true;
}

bool SongSession::Reload(std::string* why) {
  return input_ != nullptr &&
         LoadFromMemory(control_, rig_.dos(), input_->path, input_->file.bytes, why);
}

void SongSession::Begin(uint16_t order, uint16_t row) {
  std::memcpy(control_.sharedPointers.channels, initialChannels_, sizeof initialChannels_);
  // Always set, also to 0:0: a pattern break pending from a song before would move the start.
  SetSongStart(control_, order, row);
  rows_ = RowWatch();
  passes_ = SongPasses(plan_.Passes());
  before_ = ReadSongPosition(control_);
  rowKnown_ = false;
  fetches_.clear();
  ForgetMoments();
  ChooseSongRules(control_, rules_);
  StartMusic(control_);
  start_ = pc_.now();
  stepped_ = 0;
  end_ = seek_ + UnitsOf(plan_.LongestHeard());
  observer_.Attach();
  started_ = true;
}

void SongSession::Start() {
  notice_ = OffCardText(offCard_);
  if (module_.channels < 8 && (channelsNamed_ >> module_.channels) != 0) {
    notice_ += std::string(notice_.empty() ? "" : "; ") +
               "--mute and --solo name channels past the module's " +
               std::to_string(module_.channels);
  }
  seek_ = seekAsked_;
  const bool elsewhere = plan_.startGiven && (plan_.startOrder != 0 || plan_.startRow != 0);
  if (!elsewhere) {
    Begin(0, 0);
    return;
  }
  reaching_ = true;
  missed_ = false;
  reachLoops_ = LoopDetector();
  Begin(0, 0);
  if (ReachStart()) return;
  // Not on the song's way: straight there, with the speed and tempo of the song's start.
  reaching_ = false;
  seek_ = seekAsked_;
  Stop();
  std::string why;
  if (!Reload(&why)) return;
  Begin(plan_.startOrder, plan_.startRow);
  notice_ += std::string(notice_.empty() ? "" : "; ") + "--start " +
             std::to_string(plan_.startOrder) + ":" + std::to_string(plan_.startRow) +
             ": the song does not get there from its beginning; it starts there directly, with "
             "the speed and tempo of its beginning";
}

bool SongSession::ReachStart() {
  // Unknown until the row is read: nothing is heard and nothing ends the run before it.
  seek_ = UINT64_MAX / 2;
  end_ = UINT64_MAX;
  pc_.SetDeferredFrames(true);
  const uint64_t longest = UnitsOf(kLongestPassSeconds);
  while (reaching_ && !missed_ && stepped_ < longest) {
    pc_.RunFor(kUnitsPerMs);
    stepped_ += kUnitsPerMs;
  }
  pc_.SetDeferredFrames(false);
  if (reaching_) return false;
  // The tick that read the start row set seek_; the run goes on from that time.
  stepped_ = elapsed();
  end_ = seek_ + UnitsOf(plan_.LongestHeard());
  return true;
}

void SongSession::Stop() {
  if (started_) observer_.Detach();
  // Also a module loaded and never started goes: its pattern block is released.
  if (input_ != nullptr) StopMusic(control_);
  started_ = false;
}

void SongSession::AfterTick() {
  const SongPosition now = ReadSongPosition(control_);
  if (rows_.AfterTick(now)) {
    const PlayedRow read = RowJustRead(control_, before_);
    if (before_.row >= kRowsPerPattern) fetches_.push_back({pc_.now() - start_, read.orderPos});
    order_ = read.orderPos;
    row_ = read.row;
    rowKnown_ = true;
    if (reaching_) {
      if (read.orderPos == plan_.startOrder && read.row == plan_.startRow) {
        // Heard from this tick on (after the seek, if one was asked for).
        reaching_ = false;
        seek_ = pc_.now() - start_ + seekAsked_;
      } else if (reachLoops_.RowRead(now)) {
        missed_ = true;
      }
    }
  }
  before_ = now;
  passes_.AfterTick(now);
  if (keepMoments_) {
    if (moments_.empty()) moments_.resize(kKeptMoments);
    const size_t at = (kept_ + count_) % moments_.size();
    moments_[at] = {pc_.now(), MomentNow()};
    if (count_ < moments_.size()) {
      ++count_;
    } else {
      kept_ = (kept_ + 1) % moments_.size();
    }
  }
  // The time is asked only when there is a seek: a plain run takes no lock for it.
  if (onTick_) onTick_(now, seek_ == 0 || (!reaching_ && pc_.now() >= start_ + seek_));
}

bool SongSession::Step() {
  if (stepped_ >= end_ || passes_.over()) return false;
  const uint64_t step = std::min<uint64_t>(end_ - stepped_, kUnitsPerMs);
  pc_.RunFor(step);
  // A run moves the machine's time on by exactly its length, so the time is counted here.
  stepped_ += step;
  return stepped_ < end_ && !passes_.over();
}

uint64_t SongSession::elapsed() const {
  return pc_.now() - start_;
}

void SongSession::Forward(uint64_t to) {
  if (!started_) return;
  // The card's frames are rendered in large pieces while nobody hears them.
  pc_.SetDeferredFrames(true);
  for (uint64_t now = elapsed(); now < to && !passes_.over(); now = elapsed()) {
    pc_.RunFor(std::min(to - now, kUnitsPerMs));
  }
  pc_.SetDeferredFrames(false);
  ForgetMoments();  // those of the old place, and of the way here
}

void SongSession::Replay(uint64_t to) {
  Stop();
  std::string why;
  // The same bytes loaded before: only a machine out of DOS memory could refuse them now.
  if (!Reload(&why)) return;
  Start();
  Forward(to);
}

void SongSession::SeekBy(int64_t units) {
  if (!started_) return;
  const uint64_t now = elapsed();
  if (units >= 0) {
    Forward(now + static_cast<uint64_t>(units));
  } else {
    const uint64_t back = static_cast<uint64_t>(-units);
    Replay(back < now ? now - back : 0);
  }
}

void SongSession::NextOrder() {
  if (!started_) return;
  const size_t fetched = fetches_.size();
  const uint64_t from = elapsed();
  pc_.SetDeferredFrames(true);
  while (fetches_.size() == fetched && !passes_.over() && elapsed() - from < kLongestOrderWait) {
    pc_.RunFor(kUnitsPerMs);
  }
  pc_.SetDeferredFrames(false);
  ForgetMoments();
}

void SongSession::PreviousOrder() {
  if (!started_) return;
  // Just past the tick that fetched the order position before the current one.
  Replay(fetches_.size() >= 2 ? fetches_[fetches_.size() - 2].at + 1 : 0);
}

SongMoment SongSession::Read() {
  InterruptGuard guard(pc_);
  return MomentNow();
}

SongMoment SongSession::ReadAt(uint64_t machineTime) {
  InterruptGuard guard(pc_);
  if (count_ == 0) return MomentNow();
  size_t chosen = kept_;
  for (size_t i = 0; i < count_; ++i) {
    const size_t at = (kept_ + i) % moments_.size();
    if (moments_[at].at > machineTime) break;
    chosen = at;
  }
  SongMoment m = moments_[chosen].moment;
  // Whether the song is over is the present's: the tool moves on when it is.
  m.over = passes_.over() || !started_;
  return m;
}

void SongSession::ForgetMoments() {
  InterruptGuard guard(pc_);
  kept_ = 0;
  count_ = 0;
}

SongMoment SongSession::MomentNow() const {
  SongMoment m;
  m.elapsed = started_ ? elapsed() : 0;
  m.over = passes_.over() || !started_;
  m.rowKnown = rowKnown_;
  m.order = order_;
  m.row = row_;
  m.msCounter = *control_.sharedPointers.msCounter;
  m.position = ReadSongPosition(control_);
  std::memcpy(m.channels, control_.sharedPointers.channels, sizeof m.channels);
  return m;
}

PlayedRow SongSession::rowPlayed() const {
  if (!rowKnown_) return {plan_.startOrder, plan_.startRow};
  return {static_cast<uint16_t>(order_), static_cast<uint16_t>(row_)};
}

uint64_t SongSession::FramesInSeek(unsigned rate) const {
  if (reaching_) return UINT64_MAX;
  // Frame i starts at i / rate seconds: those before the seek's end are the ones not heard.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(seek_) * rate;
  return static_cast<uint64_t>((scaled + kTimeUnitsPerSecond - 1) / kTimeUnitsPerSecond);
}

double SongSession::heardSeconds() const {
  return stepped_ > seek_ ? SecondsOf(stepped_ - seek_) : 0.0;
}

}  // namespace trombulato::tools
