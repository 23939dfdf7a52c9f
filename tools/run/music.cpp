#include "tools/run/music.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "player/song_position.h"
#include "tools/common/tick_line.h"

namespace trombulato::run {
namespace {

std::string Error(const std::string& reason) {
  return "error " + reason;
}

}  // namespace

Music::Music(const MusicSettings& settings) : settings_(settings), silence_("no module is loaded") {
  RealTimeOptions clock;
  clock.useDevice = settings_.useDevice;
  clock.latency = settings_.latency;
  clock.played = settings_.played;
  rig_ = std::make_unique<tools::Rig>(
      settings_.playback,
      tools::RigSetup{.trace = !settings_.tracePath.empty(), .realTime = clock});
  song_ = std::make_unique<tools::SongSession>(
      *rig_, settings_.playback, [this](const SongPosition&, bool) {
        // In the timer's vector, after a song tick: the loop is woken once, when the passes end.
        if (passesTold_ || !song_->songOver()) return;
        passesTold_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
      });
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Music::~Music() {
  std::string why;
  Finish(&why);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool Music::Start(std::string* why) {
  if (!settings_.tracePath.empty()) {
    if (!traceFile_.Open(settings_.tracePath, why)) {
      *why = "cannot write the trace file " + settings_.tracePath + ": " + *why;
      return false;
    }
    rig_->trace()->WriteTo(&traceFile_);
  }
  started_ = true;
  rig_->clock()
      ->Start();  // without a file to write it cannot fail; no device means the pacing clock
  return true;
}

std::string Music::NoDevice() const {
  const RealTimeDriver* clock = rig_->clock();
  if (!settings_.useDevice || clock->mode() == RealTimeDriver::Mode::kDevice) return "";
  return clock->deviceError().empty() ? "none found" : clock->deviceError();
}

void Music::FillBank(const std::vector<tools::EffectSound>& sounds,
                     std::vector<std::string>* noRoom) {
  effects_ = tools::FillEffectBank(rig_->control(), sounds, noRoom);
}

bool Music::Play(const tools::ModuleInput& module, std::string* why) {
  if (!song_->Load(module, why)) return false;
  // The clock runs already: the way to a start is played with it held, unheard.
  rig_->clock()->RunUnheard([&] { song_->Start(); });
  notice_ = song_->notice();
  return true;
}

void Music::Woken() {
  // Only the end of the passes writes here.
  uint64_t count = 0;
  const ssize_t n = read(wakeFd_, &count, sizeof count);
  if (n == static_cast<ssize_t>(sizeof count) && rig_->control().playing) {
    StopSong("the song has played its passes");
  }
}

void Music::StopSong(const std::string& reason) {
  song_->Stop();
  silence_ = reason;
}

std::string Music::Status() {
  if (!rig_->control().playing) return Error("no music is playing: " + silence_);
  // One moment of the song: no tick or output stage between the reads.
  const tools::SongMoment m = song_->Read();
  // Before the first row is read, the row about to be played: where the song starts.
  const tools::PlayPlan& plan = settings_.playback.plan;
  const PlayedRow row = m.rowKnown ? PlayedRow{uint16_t(m.order), uint16_t(m.row)}
                                   : PlayedRow{plan.startOrder, plan.startRow};
  return tools::TickLine(m.msCounter, m.position, m.channels) + tools::PlayedRowFields(row);
}

std::string Music::FireEffect(int number, std::optional<int> volume, std::optional<int> pan) {
  if (effects_.empty()) return Error("no sound effects are loaded (--effects DIR)");
  if (number < 1 || static_cast<size_t>(number) > effects_.size()) {
    return Error("effect " + std::to_string(number) + ": there " +
                 (effects_.size() == 1 ? "is 1 effect"
                                       : "are " + std::to_string(effects_.size()) + " effects"));
  }
  // The effect's own volume is the bank's loudest; VOLUME softens it.
  const uint16_t voice =
      tools::FireEffect(rig_->control(), effects_[static_cast<size_t>(number - 1)],
                        static_cast<uint16_t>(volume.value_or(tools::kLoudestEffect)),
                        static_cast<uint8_t>(pan.value_or(tools::kMiddlePan)));
  return "voice " + std::to_string(voice);
}

std::string Music::Pause() {
  rig_->clock()->Pause();
  return "paused";
}

std::string Music::Resume() {
  rig_->clock()->Resume();
  return "resumed";
}

std::string Music::Stop() {
  if (rig_->control().playing) StopSong("it was stopped");
  return "stopped";
}

std::string Music::SetGain(double gainDb) {
  tools::Shaping shaping = settings_.playback.shaping();
  shaping.gainDb = gainDb;
  rig_->frames()->SetShaping(shaping);
  char text[48];
  std::snprintf(text, sizeof text, "gain %g dB", gainDb);
  return text;
}

bool Music::Finish(std::string* why) {
  if (finished_ || !started_) return true;
  finished_ = true;
  song_->Stop();
  // The song's voices stop with the music; the card reset also stops the effects still sounding.
  ResetPlayer(rig_->control());
  rig_->clock()->Stop();
  if (!traceFile_.isOpen()) return true;
  if (rig_->trace()->Flush() && traceFile_.Close(why)) return true;
  if (why->empty()) *why = "a write failed";
  *why = "the trace file " + settings_.tracePath + " is incomplete: " + *why;
  traceFile_.Discard();
  return false;
}

}  // namespace trombulato::run
