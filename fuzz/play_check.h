#pragma once
// Plays any byte string as a module file, the way a host program would (the control interface on
// the emulated PC with the software card), and watches the engine's state after every interrupt.
// The fuzz target, the corpus replay and the soak share it, so a case the fuzzer once broke keeps
// being checked by the ordinary suites.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/state/player_state.h"
#include "card/card_interface.h"
#include "engine/state/tables.h"
#include "engine/timer.h"
#include "loader/loader.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"

namespace trombulato::checks {

constexpr size_t kHeader31 = 1084;
constexpr size_t kHeader15 = 600;
constexpr size_t kSignatureOffset = 1080;
constexpr size_t kOrderOffset31 = 952;
constexpr size_t kOrderOffset15 = 472;
constexpr uint16_t kHighestPeriod = 907;  // the lowest note at finetune -8
constexpr uint32_t kInterruptsPerSecond = 1000;

// The channel count the signature at 1080 gives, or 0 when the file has none (the 15-sample
// layout).
inline int SignatureChannels(const std::vector<uint8_t>& file) {
  if (file.size() < kHeader31) return 0;
  static const struct {
    char text[5];
    int channels;
  } kSignatures[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};
  for (const auto& s : kSignatures) {
    if (std::equal(s.text, s.text + 4, file.begin() + kSignatureOffset)) return s.channels;
  }
  return 0;
}

// The pattern block a file asks for, worked out from its bytes alone (not from what the loader
// did): signature and channels, then one more than the highest order byte in 16 bits.
inline uint32_t PatternBlockBytes(const std::vector<uint8_t>& file) {
  const int signature = SignatureChannels(file);
  const int channels = signature != 0 ? signature : 4;
  const size_t orders = signature != 0 ? kOrderOffset31 : kOrderOffset15;
  unsigned highest = 0;
  for (size_t i = 0; i < kOrderPositions && orders + i < file.size(); ++i) {
    highest = std::max<unsigned>(highest, file[orders + i]);
  }
  return (highest + 1) * uint32_t(channels) * 256;
}

// The first broken rule of the state, or "" when all hold. blockBytes: the loaded module's
// pattern block (0 when none is loaded).
inline std::string Broken(const PlayerState& s, uint32_t blockBytes) {
  auto num = [](unsigned v) { return std::to_string(v); };
  if (s.channelCount != 4 && s.channelCount != 6 && s.channelCount != 8) {
    return "channelCount " + num(s.channelCount);
  }
  if (s.sampleCount != 15 && s.sampleCount != 31) return "sampleCount " + num(s.sampleCount);
  // The next row is read at rowPointer while row is below 64.
  const uint32_t rowBytes = uint32_t{s.channelCount} * 4;
  if (blockBytes != 0 && s.row < 64 && s.rowPointer + rowBytes > blockBytes) {
    return "rowPointer " + num(s.rowPointer) + " row " + num(s.row) + " in a block of " +
           num(blockBytes);
  }
  for (int i = 0; i < s.sampleCount && i < kSampleSlots; ++i) {
    const uint32_t length = s.sampleInfo.sampleLength[i];
    if (length != 0 && s.sampleInfo.sampleDramAddr[i] + length + 1 > kCardMemoryBytes) {
      return "sample " + num(i + 1) + " passes the card's memory";
    }
  }
  for (int c = 0; c < kChannelRecords; ++c) {
    const ChannelState& ch = s.channels[c];
    const std::string at = "channel " + num(c) + ": ";
    if (ch.volume > 63) return at + "volume " + num(ch.volume);
    if (ch.prevVolume > 63) return at + "prevVolume " + num(ch.prevVolume);
    if (ch.arpPhase != 0 && ch.arpPhase != 2 && ch.arpPhase != 4) {
      return at + "arpPhase " + num(ch.arpPhase);
    }
    if ((ch.vibratoPos >> 8) != 0) return at + "vibratoPos " + num(ch.vibratoPos);
    if (ch.sampleNum > s.sampleCount || ch.prevSampleNum > s.sampleCount) {
      return at + "sampleNum " + num(ch.sampleNum) + " prevSampleNum " + num(ch.prevSampleNum);
    }
    if (ch.finetuneRow % kPeriodRowBytes != 0 ||
        ch.finetuneRow / kPeriodRowBytes >= kFinetuneRows) {
      return at + "finetuneRow " + num(ch.finetuneRow);
    }
    if (ch.period > kHighestPeriod) return at + "period " + num(ch.period);
    if (ch.portaTarget > kHighestPeriod) return at + "portaTarget " + num(ch.portaTarget);
    for (uint16_t p : ch.arpPeriod) {
      if (p > kHighestPeriod) return at + "arpPeriod " + num(p);
    }
    if (ch.command > 15) return at + "command " + num(ch.command);
    if (ch.trigger > kTriggerRestart) return at + "trigger " + num(ch.trigger);
    if (ch.voiceMode != 0 && ch.voiceMode != 8) return at + "voiceMode " + num(ch.voiceMode);
    if (ch.startOffset != 0 && ch.startOffset >= ch.sampleEnd) {
      return at + "startOffset " + num(ch.startOffset) + " past " + num(ch.sampleEnd);
    }
  }
  return {};
}

struct PlayOutcome {
  bool loaded = false;
  uint16_t loadError = 0;
  uint64_t interrupts = 0;  // delivered while the music played
  std::string fault;        // the first broken rule, leak or unrestored timer; "" when none
};

// One run: start-up, reset, load from memory, play `interrupts` timer interrupts with the checks
// after each, stop, reset. Afterwards nothing may be held and the timer must be the PC's own.
inline PlayOutcome PlayModuleBytes(std::vector<uint8_t> file, uint64_t interrupts) {
  PlayOutcome out;
  const uint32_t blockBytes = PatternBlockBytes(file);
  EmulatedPc pc;
  Gf1Card card;
  card.MapOn(pc.bus());
  pc.AttachAudio(&card);
  HostDos dos;
  dos.UnsetEnv("ULTRASND");  // the default port, whatever the environment holds
  dos.AddMemoryFile("data001.dat", std::move(file));
  PlayerControl control(pc.bus(), pc, dos);
  const InterruptVector biosTimer = pc.GetVector(kTimerVector);

  PlayerStartup(control);
  ResetPlayer(control);
  LoadModule(control, MakeShortString("data001.dat"));
  out.loaded = control.moduleLoaded;
  out.loadError = control.player.state.loadError;
  if (dos.openFiles() != 0) out.fault = "the module file stayed open";
  if (out.fault.empty() && !out.loaded && dos.blocksHeld() != 0) {
    out.fault = "a failed load holds a memory block";
  }
  if (out.fault.empty()) out.fault = Broken(control.player.state, out.loaded ? blockBytes : 0);

  StartMusic(control);
  while (out.fault.empty() && control.playing && out.interrupts < interrupts) {
    pc.RunInterrupts(1);
    ++out.interrupts;
    out.fault = Broken(control.player.state, blockBytes);
    if (!out.fault.empty()) {
      out.fault = "after interrupt " + std::to_string(out.interrupts) + ": " + out.fault;
    }
  }
  StopMusic(control);
  ResetPlayer(control);
  if (out.fault.empty() && dos.blocksHeld() != 0) out.fault = "memory blocks held after the stop";
  if (out.fault.empty() && !(pc.GetVector(kTimerVector) == biosTimer)) {
    out.fault = "the timer vector was not restored";
  }
  if (out.fault.empty() && pc.timerDivisor() != 65536) {
    out.fault = "the timer divisor stayed " + std::to_string(pc.timerDivisor());
  }
  return out;
}

}  // namespace trombulato::checks
