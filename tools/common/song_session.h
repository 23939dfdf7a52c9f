#pragma once
// One song played through the control interface, the same way for every tool, on either clock:
// the module's bytes loaded (with the reasons when they are not) and the start position checked,
// the start (the channel records as the first start found them, the start position, StartMusic),
// the song watched from the timer's vector as a resident program would watch it (where each row
// was read, the order positions fetched, the passes by the loop rule), the seeks played unheard in
// the machine's own time, and the length a tool plays.
//
// In virtual time the tool runs it a millisecond at a time (Step), so that a loop ends the sound
// within one interrupt of its row, and its --seek is the first part of that run, not heard. In
// real time the clock's thread runs the machine, and the seeks run it forward with the clock held
// (RealTimeDriver::RunUnheard): nothing of them is heard, and the state after them is that of
// playing there.
//
// What a song is played with comes from the shared options (PlaybackOptions): a new way to play
// one (a rule set, channels muted, a start reached by playing) goes there and here, and every tool
// has it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "player/control.h"
#include "player/song_position.h"
#include "tools/common/front_door.h"
#include "tools/common/module_info.h"
#include "tools/common/playback_options.h"
#include "tools/common/rig.h"
#include "tools/common/row_watch.h"
#include "tools/common/song_passes.h"
#include "tools/common/tick_observer.h"

namespace trombulato::tools {

// Where the song is, all from one moment.
struct SongMoment {
  uint64_t elapsed = 0;    // time units since the start
  bool over = false;       // the passes are played (or the song is stopped)
  bool rowKnown = false;   // false until the first row is read
  int order = 0;           // the order position of the row just read
  int row = 0;             // the row just read (64 and 65 after a break past the pattern's end)
  uint32_t msCounter = 0;  // the player's interrupt count
  SongPosition position;
  ChannelState channels[kChannelRecords] = {};
};

// "samples 17\u201331 do not fit the card's 1 MB and stay silent" for these sample numbers (in
// order); empty for none.
std::string OffCardText(const std::vector<int>& samples);

class SongSession {
 public:
  // After every song tick, from inside the timer's vector; `heard` is false during the seek of a
  // run in virtual time.
  using TickCallback = std::function<void(const SongPosition& position, bool heard)>;

  SongSession(Rig& rig, const PlaybackOptions& options, TickCallback onTick = {});
  ~SongSession();
  SongSession(const SongSession&) = delete;
  SongSession& operator=(const SongSession&) = delete;

  // The module's bytes loaded under its path, then its start position checked. False with the
  // message for people: "cannot load SHOWN: why", or "SHOWN: --start ...". The input's bytes
  // must outlive the session (a seek back loads them again).
  bool Load(const ModuleInput& input, std::string* message);
  // The loaded module's header.
  const ModuleSummary& module() const { return module_; }

  // StartMusic and the watch; the time counts from here. A start elsewhere than at the song's
  // beginning (--start) is reached as playing gets there: the song plays unheard from its
  // beginning up to the tick that first reads that row (in the machine's own time, like a seek;
  // in real time within RunUnheard), so that speed, tempo and every channel are what they are
  // there, and the passes count the rows played on the way (a pass from a start ends where the
  // song goes back). Only a row the song never reaches from its beginning is jumped to straight
  // away, as SetSongStart leads there, and notice() says so.
  void Start();
  // What a tool should tell about the start, or "".
  const std::string& notice() const { return notice_; }
  // The loaded module's samples that the card's memory did not hold, by number.
  const std::vector<int>& samplesOffCard() const { return offCard_; }
  // The watch off and StopMusic (which unloads the module, also one loaded and not started).
  void Stop();
  // False once stopped, also when a replay could not load the module again.
  bool playing() const { return started_; }

  // Virtual time: runs the next millisecond; false once the passes are played or the length (the
  // seek and the longest heard) is reached.
  bool Step();

  // The seeks, unheard. On to `to` units since the start (or the song's end):
  void Forward(uint64_t to);
  // By a time (negative: back, never before the start; a seek back plays the song again from its
  // start):
  void SeekBy(int64_t units);
  // To the start of the next order position the song plays, or of the one it played before the
  // current one (the song's start from its first one).
  void NextOrder();
  void PreviousOrder();

  // With the timer interrupt held off.
  SongMoment Read();
  // A view of what is heard rather than of the machine's present (which runs a device buffer
  // ahead of it): with moments kept, every tick leaves the song's moment with its machine time
  // (a few seconds' worth are kept; a seek forgets them), and ReadAt gives the last one at or
  // before `machineTime` (RealTimeDriver::HeardTime), the first one kept when all are later, and
  // Read()'s when none is kept.
  void KeepMoments(bool on) { keepMoments_ = on; }
  SongMoment ReadAt(uint64_t machineTime);

  bool songOver() const { return passes_.over(); }
  uint64_t elapsed() const;  // units since the start
  // The part not heard: the way to the start, then the seek.
  uint64_t seekUnits() const { return seek_; }
  // Output frames at `rate` that fall in the part not heard: the first frame heard is this one of
  // a plain run's. All of them while the way to the start is being played.
  uint64_t FramesInSeek(unsigned rate) const;
  // The row being played (the one read last) once one was read, else where the song starts:
  // what --start takes to begin there. Inside the timer's vector, or with interrupts held off.
  PlayedRow rowPlayed() const;
  double heardSeconds() const;

 private:
  struct Fetch {
    uint64_t at;  // units since the start
    int order;
  };

  bool Reload(std::string* why);
  // StartMusic from `order`:`row` with the watch on.
  void Begin(uint16_t order, uint16_t row);
  // Plays unheard until the start row is read; false when the song does not get there.
  bool ReachStart();
  void Replay(uint64_t to);
  void AfterTick();              // inside the timer's vector
  SongMoment MomentNow() const;  // inside the timer's vector, or with interrupts held off
  void ForgetMoments();

  Rig& rig_;
  EmulatedPc& pc_;
  PlayerControl& control_;
  PlayPlan plan_;
  uint8_t channelsNamed_;  // by --mute and --solo
  SongRuleSet rules_;      // by --rules
  TickCallback onTick_;
  const ModuleInput* input_ = nullptr;
  ModuleSummary module_;
  TickObserver observer_;
  bool started_ = false;
  ChannelState initialChannels_[kChannelRecords] = {};
  uint64_t start_ = 0;
  uint64_t seekAsked_ = 0;  // --seek
  uint64_t seek_ = 0;       // the way to the start and the seek
  bool reaching_ = false;   // the way to the start is being played
  bool missed_ = false;     // the song came back to a row it played without reaching the start
  LoopDetector reachLoops_;
  std::string notice_;
  std::vector<int> offCard_;
  uint64_t end_ = 0;      // of a run in virtual time, since the start
  uint64_t stepped_ = 0;  // Step's count of the time since the start (the machine's own, without
                          // taking its lock)

  // Written from the timer's vector; read by the foreground with interrupts held off.
  RowWatch rows_;
  SongPasses passes_{1};
  SongPosition before_;  // the position before the tick being watched
  bool rowKnown_ = false;
  int order_ = 0;
  int row_ = 0;
  std::vector<Fetch> fetches_;
  // The moments of the ticks, oldest first from kept_ on (KeepMoments).
  struct TimedMoment {
    uint64_t at;  // machine time
    SongMoment moment;
  };
  static constexpr size_t kKeptMoments = 256;  // five seconds at 50 ticks a second
  bool keepMoments_ = false;
  std::vector<TimedMoment> moments_;
  size_t kept_ = 0;   // the oldest
  size_t count_ = 0;  // kept
};

}  // namespace trombulato::tools
