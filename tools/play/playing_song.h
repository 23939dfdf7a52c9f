#pragma once
// A module played through the control interface while the real-time clock runs the machine,
// watched from the timer's vector as a resident host would watch it: the row just read, the order
// positions fetched and when, the passes by the loop rule. The seeks run the machine forward in
// virtual time (the caller holds the clock with RealTimeDriver::RunUnheard, so nothing of it is
// heard); a seek back loads the module again and plays it from its start, with the channel
// records put back through the shared pointer record as they were at the first start, so that
// the state after any seek is the state playing there gives.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host_dos.h"
#include "platform/pc.h"
#include "player/control.h"
#include "player/song_position.h"
#include "tools/common/module_info.h"
#include "tools/common/play_plan.h"
#include "tools/common/row_watch.h"
#include "tools/common/song_passes.h"
#include "tools/common/tick_observer.h"

namespace trombulato::play {

// Where the song is, for the view.
struct SongMoment {
  uint64_t elapsed = 0;  // time units since the song's start
  bool over = false;     // the plan's passes are played
  bool rowKnown = false; // false until the first row is read
  int order = 0;         // the order position of the row just read
  int row = 0;           // the row just read (64 and 65 after a break past the pattern's end)
  SongPosition position;
  ChannelState channels[kChannelRecords] = {};
};

class PlayingSong {
 public:
  // `bytes` and `module` must outlive the song.
  PlayingSong(EmulatedPc& pc, PlayerControl& control, HostDos& dos, std::string name,
              std::span<const uint8_t> bytes, const tools::ModuleSummary& module,
              const tools::PlayPlan& plan);
  ~PlayingSong() { Stop(); }
  PlayingSong(const PlayingSong&) = delete;
  PlayingSong& operator=(const PlayingSong&) = delete;

  // Loads the module, starts it at the plan's start position and plays the plan's seek unheard.
  // False with the reason for people when it does not load.
  bool Start(std::string* why);
  // Takes the watch off and stops the music (which unloads the module).
  void Stop();

  // The seeks; each with the clock held. By a time (negative: back, never before the start):
  void SeekBy(int64_t units);
  // To the start of the next order position the song plays, or of the one it played before the
  // current one (the song's start from its first one).
  void NextOrder();
  void PreviousOrder();

  // False once stopped (also when a replay could not load the module again).
  bool playing() const { return started_; }
  // Taken with the timer interrupt held off, so that everything comes from one moment.
  SongMoment Read();

 private:
  struct Fetch {
    uint64_t at;  // time units since the start
    int order;
  };

  void Begin();               // the start position, the channel records, StartMusic, the watch
  bool Reload(std::string* why);
  void Forward(uint64_t to);  // plays on to `to` units since the start, or to the song's end
  void Replay(uint64_t to);   // from the start to `to`
  uint64_t Elapsed() const { return pc_.now() - start_; }
  void AfterTick();           // inside the timer's vector

  EmulatedPc& pc_;
  PlayerControl& control_;
  HostDos& dos_;
  std::string name_;
  std::span<const uint8_t> bytes_;
  const tools::ModuleSummary& module_;
  tools::PlayPlan plan_;
  tools::TickObserver observer_;
  bool started_ = false;
  ChannelState initialChannels_[kChannelRecords] = {};
  uint64_t start_ = 0;

  // Written from the timer's vector; read by the foreground with interrupts held off.
  tools::RowWatch rows_;
  tools::SongPasses passes_{1};
  SongPosition before_;  // the position before the tick being watched
  bool rowKnown_ = false;
  int order_ = 0;
  int row_ = 0;
  std::vector<Fetch> fetches_;
};

}  // namespace trombulato::play
