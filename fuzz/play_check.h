#pragma once
// Plays any byte string as a module file, the way a host program would (the control interface on
// the emulated PC with the software card), and watches the engine's state after every interrupt.
// The fuzz targets, the corpus replay and the soak share it, so a case the fuzzer once broke keeps
// being checked by the ordinary suites.
//
// The checks run after every interrupt of every execution, so they make no text while the rules
// hold: a broken rule is named by a plain record, and only a broken one is put into words.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "card/card_interface.h"
#include "engine/state/player_state.h"
#include "engine/state/tables.h"
#include "engine/timer.h"
#include "host/vector_level.h"
#include "loader/loader.h"
#include "loader/module_layout.h"
#include "platform/gf1/gf1.h"
#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"

// The checks are the fuzzers' oracle, not code under test: they read a fixed record after every
// interrupt, and the fuzzer's coverage hooks and the sanitizers' checks in them would cost a large
// part of an execution and guide the fuzzer nowhere.
#if defined(__clang__)
#define TROMBULATO_ORACLE __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define TROMBULATO_ORACLE
#endif

namespace trombulato::checks {

// The file's offsets come from the layout's one header (loader/module_layout.h); what the checks
// hold the engine to is worked out here from the bytes alone.
constexpr uint16_t kHighestPeriod = 907;  // the lowest note at finetune -8
constexpr uint16_t kHighestVolume = 63;
constexpr uint32_t kInterruptsPerSecond = 1000;

// How far one run goes.
struct PlayDepth {
  uint64_t interrupts;     // at most this many timer interrupts while the music plays
  uint32_t songTicks = 0;  // and at most this many song ticks, with the two stages after the last
                           // (0: no bound)
  bool mixing = true;      // the card renders its frames, as a program would hear them
  // The conventional memory DOS has free: the launcher's, or a small machine's, which costs
  // little to set up for each input and on which both ways of running out of it are reached.
  uint32_t dosBytes = HostDos::kDefaultArenaBytes;
  // The most sample bytes the file's records may declare (0: no bound). The loader writes every
  // declared byte to the card with five port accesses, present in the file or not, so a few
  // inputs that declare hundreds of kilobytes would take most of a fast target's time; such a file
  // is left to the target without the bound.
  uint32_t mostSampleBytes = 0;
};

// Three seconds with the card's mixing: about 150 song ticks at the start tempo, and several
// patterns' worth of rows for a module that speeds itself up.
constexpr PlayDepth kWholeRun{3 * kInterruptsPerSecond};
// The first rows: 64 song ticks (ten rows at the start speed), the card's voices programmed but
// not mixed, on a machine with 128 KB free (pattern blocks up to 64 KB load beside the loader's
// 64 KB scratch block), for modules whose samples declare at most 16 KB. A module that slows its
// tempo right away is cut off after two seconds.
constexpr PlayDepth kFirstRows{2 * kInterruptsPerSecond, 64, false, 128 * 1024, 16 * 1024};

// The channel count the signature at 1080 gives, or 0 when the file has none (the 15-sample
// layout).
inline int SignatureChannels(const std::vector<uint8_t>& file) {
  if (file.size() < kHeaderBytes31) return 0;
  const ModuleSignature* s = FindSignature(signatureTable, file.data() + kSignatureOffset);
  return s != nullptr ? s->channels : 0;
}

// The sample bytes a file's records declare, each cut as the loader cuts it (at most 65,534) and
// none for a length below three words, however many of them the file holds.
inline uint32_t DeclaredSampleBytes(const std::vector<uint8_t>& file) {
  const int records = SamplesInLayout(SignatureChannels(file) != 0);
  uint32_t total = 0;
  for (int i = 0; i < records; ++i) {
    const size_t at = SampleRecordOffset(i) + kRecordLength;
    if (at + 2 > file.size()) break;
    const uint32_t words = ReadBigEndian16(file.data() + at);
    if (words >= 3) total += std::min<uint32_t>(2 * words, 65534);
  }
  return total;
}

// Whether a run of this depth takes the file at all.
inline bool Takes(const PlayDepth& depth, const std::vector<uint8_t>& file) {
  return depth.mostSampleBytes == 0 || DeclaredSampleBytes(file) <= depth.mostSampleBytes;
}

// The pattern block a file asks for, worked out from its bytes alone (not from what the loader
// did): signature and channels, then one more than the highest order byte in 16 bits.
inline uint32_t PatternBlockBytes(const std::vector<uint8_t>& file) {
  const int signature = SignatureChannels(file);
  const int channels = signature != 0 ? signature : 4;
  const size_t orders = OrderTableOffset(signature != 0);
  unsigned highest = 0;
  for (size_t i = 0; i < kOrderPositions && orders + i < file.size(); ++i) {
    highest = std::max<unsigned>(highest, file[orders + i]);
  }
  return (highest + 1) * PatternBytes(uint32_t(channels));
}

// A broken rule: which one, where, and the values that break it. No rule broken: `rule` is null.
struct Breach {
  const char* rule = nullptr;
  int channel = -1;  // the channel record, or -1
  int sample = 0;    // the sample number (1..31), or 0
  uint32_t value = 0;
  uint32_t other = 0;  // a second value the rule compares with
  explicit operator bool() const { return rule != nullptr; }
};

inline Breach Channel(int c, const char* rule, uint32_t value, uint32_t other = 0) {
  return Breach{rule, c, 0, value, other};
}
inline Breach Sample(int i, const char* rule, uint32_t value, uint32_t other = 0) {
  return Breach{rule, -1, i + 1, value, other};
}

// The first broken rule of the state. blockBytes: the loaded module's pattern block (0 when none
// is loaded).
TROMBULATO_ORACLE inline Breach FirstBreach(const PlayerState& s, uint32_t blockBytes) {
  if (s.channelCount != 4 && s.channelCount != 6 && s.channelCount != 8) {
    return Breach{"channelCount", -1, 0, s.channelCount};
  }
  if (s.sampleCount != 15 && s.sampleCount != 31) {
    return Breach{"sampleCount", -1, 0, s.sampleCount};
  }
  // The next row is read at rowPointer while row is below 64.
  const uint32_t rowBytes = uint32_t{s.channelCount} * 4;
  if (blockBytes != 0 && s.row < 64 && s.rowPointer + rowBytes > blockBytes) {
    return Breach{"rowPointer past the pattern block", -1, 0, s.rowPointer, blockBytes};
  }
  const SampleInfo& info = s.sampleInfo;
  for (int i = 0; i < s.sampleCount && i < kSampleSlots; ++i) {
    const uint32_t length = info.sampleLength[i];
    if (length != 0 && info.sampleDramAddr[i] + length + 1 > kCardMemoryBytes) {
      return Sample(i, "passes the card's memory at", info.sampleDramAddr[i], length);
    }
    // A loop lies within its sample: a voice that loops outside it plays other samples' memory.
    // Summed in 32 bits, this also holds a loop that starts at or past the end to no length.
    const uint32_t loopEnd = uint32_t{info.sampleLoopStart[i]} + info.sampleLoopLength[i];
    if (loopEnd > length)
      return Sample(i, "loop ends past the sample's length at", loopEnd, length);
  }
  for (int c = 0; c < kChannelRecords; ++c) {
    const ChannelState& ch = s.channels[c];
    if (ch.volume > kHighestVolume) return Channel(c, "volume", ch.volume);
    if (ch.prevVolume > kHighestVolume) return Channel(c, "prevVolume", ch.prevVolume);
    if (ch.arpPhase != 0 && ch.arpPhase != 2 && ch.arpPhase != 4) {
      return Channel(c, "arpPhase", ch.arpPhase);
    }
    if ((ch.vibratoPos >> 8) != 0) return Channel(c, "vibratoPos", ch.vibratoPos);
    if (ch.sampleNum > s.sampleCount || ch.prevSampleNum > s.sampleCount) {
      return Channel(c, "sampleNum / prevSampleNum", ch.sampleNum, ch.prevSampleNum);
    }
    if (ch.finetuneRow % kPeriodRowBytes != 0 ||
        ch.finetuneRow / kPeriodRowBytes >= kFinetuneRows) {
      return Channel(c, "finetuneRow", ch.finetuneRow);
    }
    if (ch.period > kHighestPeriod) return Channel(c, "period", ch.period);
    if (ch.portaTarget > kHighestPeriod) return Channel(c, "portaTarget", ch.portaTarget);
    for (uint16_t p : ch.arpPeriod) {
      if (p > kHighestPeriod) return Channel(c, "arpPeriod", p);
    }
    if (ch.command > 15) return Channel(c, "command", ch.command);
    if (ch.trigger > kTriggerRestart) return Channel(c, "trigger", ch.trigger);
    if (ch.voiceMode != 0 && ch.voiceMode != 8) return Channel(c, "voiceMode", ch.voiceMode);
    if (ch.startOffset != 0 && ch.startOffset >= ch.sampleEnd) {
      return Channel(c, "startOffset at or past sampleEnd", ch.startOffset, ch.sampleEnd);
    }
    // A looping voice goes back to loopStart at sampleEnd: the loop must start before it.
    if (ch.voiceMode == 8 && ch.loopStart >= ch.sampleEnd) {
      return Channel(c, "looping with loopStart at or past sampleEnd", ch.loopStart, ch.sampleEnd);
    }
  }
  return {};
}

inline std::string Describe(const Breach& b) {
  if (!b) return {};
  std::string text;
  if (b.channel >= 0) text = "channel " + std::to_string(b.channel) + ": ";
  if (b.sample > 0) text = "sample " + std::to_string(b.sample) + ": ";
  text += std::string(b.rule) + " " + std::to_string(b.value);
  if (b.other != 0) text += " (against " + std::to_string(b.other) + ")";
  return text;
}

// The first broken rule in words, or "" when all hold.
inline std::string Broken(const PlayerState& s, uint32_t blockBytes) {
  return Describe(FirstBreach(s, blockBytes));
}

struct PlayOutcome {
  bool loaded = false;
  uint16_t loadError = 0;
  uint64_t interrupts = 0;   // delivered while the music played
  uint32_t songTicks = 0;    // of them, the song ticks
  uint64_t frameDigest = 0;  // of every frame the card mixed (FNV-1a over the 16-bit samples)
  std::string fault;         // the first broken rule, leak or unrestored timer; "" when none
};

// FNV-1a over 16-bit samples.
constexpr uint64_t kDigestStart = 14695981039346656037u;
TROMBULATO_ORACLE inline uint64_t Digest(uint64_t digest, const int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) digest = (digest ^ uint16_t(samples[i])) * 1099511628211u;
  return digest;
}

// One run: start-up, reset, load from memory, play as deep as `depth` says with the checks after
// every interrupt, stop, reset. Afterwards nothing may be held and the timer must be the PC's own.
// `versions`: the card's inner loops the run takes (every version must give the same frames).
inline PlayOutcome PlayModuleBytes(std::vector<uint8_t> file, const PlayDepth& depth,
                                   VectorLevel versions = ChosenVectorLevel()) {
  PlayOutcome out;
  const uint32_t blockBytes = PatternBlockBytes(file);
  EmulatedPc pc;
  Gf1Card card(kDefaultCardBasePort, versions);
  card.MapOn(pc.bus());
  // Not attached, the card is never clocked: its registers and memory take every access, but no
  // frame is rendered and its voices stand still.
  if (depth.mixing) {
    pc.AttachAudio(&card);
    out.frameDigest = kDigestStart;
    pc.SetFrameSink([&out](const int16_t* stereo, size_t frames, unsigned) {
      out.frameDigest = Digest(out.frameDigest, stereo, 2 * frames);
    });
  }
  HostDos dos(depth.dosBytes);
  dos.UnsetEnv("ULTRASND");  // the default port, whatever the environment holds
  dos.AddMemoryFile("data001.dat", std::move(file));
  PlayerControl control(pc.bus(), pc, dos);
  const PlayerState& state = control.player.state;
  const InterruptVector biosTimer = pc.GetVector(kTimerVector);

  PlayerStartup(control);
  ResetPlayer(control);
  LoadModule(control, MakeShortString("data001.dat"));
  out.loaded = control.moduleLoaded;
  out.loadError = state.loadError;
  if (dos.openFiles() != 0) out.fault = "the module file stayed open";
  if (out.fault.empty() && !out.loaded && dos.blocksHeld() != 0) {
    out.fault = "a failed load holds a memory block";
  }
  if (out.fault.empty()) out.fault = Broken(state, out.loaded ? blockBytes : 0);

  StartMusic(control);
  // After the last song tick the two output stages follow on the fourth and fifth interrupt.
  constexpr uint16_t kLastStage = 5;
  while (out.fault.empty() && control.playing && out.interrupts < depth.interrupts) {
    if (depth.songTicks != 0 && out.songTicks >= depth.songTicks && state.subStep >= kLastStage) {
      break;
    }
    pc.RunInterrupts(1);
    ++out.interrupts;
    if (state.subStep == 0) ++out.songTicks;  // a song tick starts the count of stages afresh
    if (const Breach b = FirstBreach(state, blockBytes)) {
      out.fault = "after interrupt " + std::to_string(out.interrupts) + ": " + Describe(b);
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
