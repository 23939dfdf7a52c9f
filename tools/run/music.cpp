#include "tools/run/music.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "effects/effect_bank.h"
#include "platform/machine.h"
#include "player/song_position.h"
#include "tools/common/module_info.h"
#include "tools/common/module_load.h"
#include "tools/common/tick_line.h"

namespace trombulato::run {
namespace {

constexpr uint16_t kEffectVolume = 63;     // the bank's loudest: VOLUME softens it
constexpr uint8_t kEffectPanMiddle = 7;
constexpr uint8_t kEffectOnce = 0x00;      // voice control: play to the end and stop

// The passes after which the music stops: none (for ever) unless --repeat gives a count.
int LivePasses(const tools::PlayPlan& plan) {
  return plan.repeatGiven && plan.repeat >= 0 ? plan.repeat + 1 : 0;
}

std::string Error(const std::string& reason) {
  return "error " + reason;
}

}  // namespace

Music::Music(const MusicSettings& settings)
    : settings_(settings),
      passes_(LivePasses(settings.playback.plan)),
      nextVoice_(kFirstEffectVoice),
      silence_("no module is loaded") {
  // The card is installed at the port the variable names, as a real one would be jumpered.
  if (settings_.playback.ultrasnd) dos_.SetEnv("ULTRASND", *settings_.playback.ultrasnd);
  installed_ = std::make_unique<InstalledPc>(dos_);
  EmulatedPc& pc = installed_->pc;
  shaped_ = std::make_unique<tools::ShapedCard>(pc, installed_->card, settings_.playback.gainDb,
                                                settings_.playback.stereoPercent);
  trace_ = std::make_unique<tools::TraceBus>(pc.bus());
  PortBus& bus = settings_.tracePath.empty() ? static_cast<PortBus&>(pc.bus()) : *trace_;
  control_ = std::make_unique<PlayerControl>(bus, pc, dos_);
  observer_ = std::make_unique<tools::TickObserver>(pc, *control_, [this] {
    // In the timer's vector, after a song tick: the loop is woken once, when the passes end.
    if (passesTold_ || !passes_.AfterTick(ReadSongPosition(*control_))) return;
    passesTold_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
  });
  RealTimeOptions options;
  options.useDevice = settings_.useDevice;
  options.latency = settings_.latency;
  driver_ = std::make_unique<RealTimeDriver>(pc, *shaped_, options);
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
    trace_->WriteTo(&traceFile_);
  }
  started_ = true;
  driver_->Start();  // without a file to write it cannot fail; no device means the pacing clock
  PlayerStartup(*control_);
  trace_->WatchCounter(control_->sharedPointers.msCounter);
  ResetPlayer(*control_);
  return true;
}

void Music::FillBank(const std::vector<tools::EffectSound>& sounds,
                     std::vector<std::string>* noRoom) {
  for (const tools::EffectSound& sound : sounds) {
    const int16_t slot =
        AddEffectSample(control_->player, sound.data.data(),
                        static_cast<uint16_t>(sound.data.size()), kEffectVolume, 0, 0, 0x00);
    if (slot < 0) {
      noRoom->push_back(sound.name);
      continue;
    }
    effects_.push_back({sound.name, static_cast<uint16_t>(slot), sound.rate});
  }
}

bool Music::Play(const std::string& name, const std::string& shown,
                 std::span<const uint8_t> bytes, std::string* why) {
  if (!tools::LoadFromMemory(*control_, dos_, name, bytes, why)) {
    *why = "cannot load " + shown + ": " + *why;
    return false;
  }
  const tools::PlayPlan& plan = settings_.playback.plan;
  tools::ModuleSummary summary;
  if (plan.startGiven && tools::ReadModuleSummary(bytes, &summary) &&
      !tools::StartFitsSong(plan, summary, why)) {
    *why = shown + ": " + *why;
    StopMusic(*control_);
    return false;
  }
  if (plan.startGiven) SetSongStart(*control_, plan.startOrder, plan.startRow);
  StartMusic(*control_);
  if (LivePasses(plan) > 0) observer_->Attach();
  return true;
}

void Music::Woken() {
  // Only the end of the passes writes here.
  uint64_t count = 0;
  const ssize_t n = read(wakeFd_, &count, sizeof count);
  if (n == static_cast<ssize_t>(sizeof count) && control_->playing) {
    StopSong("the song has played its passes");
  }
}

void Music::StopSong(const std::string& reason) {
  observer_->Detach();
  StopMusic(*control_);
  silence_ = reason;
}

std::string Music::Status() {
  if (!control_->playing) return Error("no music is playing: " + silence_);
  const SharedPointers& shared = control_->sharedPointers;
  SongPosition position;
  uint32_t ms;
  ChannelState channels[kChannelRecords];
  {
    // One moment of the song: no tick or output stage between the reads.
    InterruptGuard guard(installed_->pc);
    position = ReadSongPosition(*control_);
    ms = *shared.msCounter;
    std::copy(shared.channels, shared.channels + kChannelRecords, channels);
  }
  return tools::TickLine(ms, position, channels);
}

std::string Music::FireEffect(int number, std::optional<int> volume, std::optional<int> pan) {
  if (effects_.empty()) return Error("no sound effects are loaded (--effects DIR)");
  if (number < 1 || static_cast<size_t>(number) > effects_.size()) {
    return Error("effect " + std::to_string(number) + ": there " +
                 (effects_.size() == 1 ? "is 1 effect" : "are " + std::to_string(effects_.size()) +
                                                             " effects"));
  }
  const Effect& e = effects_[static_cast<size_t>(number - 1)];
  // The bank plays a slot at the volume in its table, which the host sets through the shared
  // pointer record; the timer interrupt never reads it.
  control_->sharedPointers.effectVolume[e.slot] =
      static_cast<uint16_t>(volume.value_or(kEffectVolume));
  PlayEffect(control_->player, e.slot, e.rate,
             static_cast<uint8_t>(pan.value_or(kEffectPanMiddle)), kEffectOnce);
  const uint16_t voice = nextVoice_;
  nextVoice_ = voice == kLastEffectVoice ? kFirstEffectVoice : static_cast<uint16_t>(voice + 1);
  return "voice " + std::to_string(voice);
}

std::string Music::Pause() {
  driver_->Pause();
  return "paused";
}

std::string Music::Resume() {
  driver_->Resume();
  return "resumed";
}

std::string Music::Stop() {
  if (control_->playing) StopSong("it was stopped");
  return "stopped";
}

std::string Music::SetGain(double gainDb) {
  shaped_->SetShaping(gainDb, settings_.playback.stereoPercent);
  char text[48];
  std::snprintf(text, sizeof text, "gain %g dB", gainDb);
  return text;
}

bool Music::Finish(std::string* why) {
  if (finished_ || !started_) return true;
  finished_ = true;
  observer_->Detach();
  // The song's voices stop with the music; the card reset also stops the effects still sounding.
  ResetPlayer(*control_);
  driver_->Stop();
  if (!traceFile_.isOpen()) return true;
  if (trace_->Flush() && traceFile_.Close(why)) return true;
  if (why->empty()) *why = "a write failed";
  *why = "the trace file " + settings_.tracePath + " is incomplete: " + *why;
  traceFile_.Discard();
  return false;
}

}  // namespace trombulato::run
