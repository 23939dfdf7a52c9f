#include "engine/timer.h"

#include "card/voice_registers.h"
#include "engine/output_stages.h"
#include "engine/rules.h"
#include "engine/sequencer.h"

namespace trombulato {
namespace {

constexpr uint16_t kPitModePort = 0x43;
constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kPitChannel0Mode3 = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr uint8_t kEndOfInterrupt = 0x20;

void ProgramTimer(Player& p, uint16_t divisor) {
  p.bus.out8(kPitModePort, kPitChannel0Mode3);
  p.bus.out8(kPitChannel0Port, static_cast<uint8_t>(divisor & 0xFF));
  p.bus.out8(kPitChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

}  // namespace

void SetTickRate(PlayerState& state, uint16_t ticksPerSecond) {
  // Two 32-by-16-bit divisions give floor(rate * 2^32 / 1000) exactly.
  const uint32_t highDividend = uint32_t{ticksPerSecond} << 16;
  const uint32_t high = highDividend / 1000;
  const uint32_t remainder = highDividend % 1000;
  const uint32_t low = (remainder << 16) / 1000;
  state.phaseStep = (high << 16) | (low & 0xFFFF);
}

void TimerInstall(Player& p) {
  PlayerState& s = p.state;
  p.machine.DisableInterrupts();
  s.chainCountdown = kChainInterval;
  for (int c = 0; c < s.channelCount && c < kChannelRecords; ++c) {
    s.channels[c].freqControl = 0;
    s.channels[c].volume = 0;
  }
  s.oldTimerVector = p.machine.GetVector(kTimerVector);
  p.machine.SetVector(kTimerVector, InterruptVector{&TimerTickHandler, &p});
  ProgramTimer(p, kTimerDivisor);
  SetTickRate(s, kTickRateStart);
  if (p.rules != nullptr) p.rules->start(p);
  s.phaseAcc = 0;
  s.subStep = kSubStepAtInstall;  // keeps both stages from running before the first tick
  s.msCounter = 0;
  p.machine.EnableInterrupts();
}

void TimerRemove(Player& p) {
  PlayerState& s = p.state;
  p.machine.DisableInterrupts();
  ProgramTimer(p, 0);  // divisor 0 counts as 65536: the power-on rate
  p.machine.SetVector(kTimerVector, s.oldTimerVector);
  p.machine.EnableInterrupts();
  // The handler is gone now; stop the song's voices and their ramps, highest first.
  for (int v = s.channelCount - 1; v >= 0; --v) {
    SelectVoice(p, static_cast<uint8_t>(v));
    StopSelectedVoice(p);
    StopSelectedRamp(p);
  }
}

void TimerTick(Player& p) {
  PlayerState& s = p.state;
  p.bus.out8(kPicCommandPort, kEndOfInterrupt);
  // The emulated PC delivers interrupts one after another and never nests them; the handler's
  // own re-enabling is a no-op there.
  p.machine.EnableInterrupts();
  ++s.msCounter;
  ++s.subStep;
  const uint32_t before = s.phaseAcc;
  s.phaseAcc += s.phaseStep;
  if (s.phaseAcc < before) {  // carry out of bit 31: a song tick, which always wins over a stage
    s.subStep = 0;
    if (p.rules != nullptr) {
      p.rules->songTick(p);
    } else {
      SongTick(p);
    }
  } else if (s.subStep == 4) {
    VolumeStage(p);
  } else if (s.subStep == 5) {
    if (p.rules != nullptr) {
      p.rules->voiceStage(p);
    } else {
      VoiceStage(p);
    }
  }
  if (--s.chainCountdown == 0) {
    s.chainCountdown = kChainInterval;
    const InterruptVector old = s.oldTimerVector;
    if (old.handler) old.handler(old.context);
  }
}

void TimerTickHandler(void* context) {
  TimerTick(*static_cast<Player*>(context));
}

}  // namespace trombulato
