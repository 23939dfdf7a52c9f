#pragma once
// The music of a run: the emulated PC with its card on the sound device's clock (or the pacing
// clock), the player driven through its control interface, the effect bank, and what the control
// channel asks of them. Everything here runs on the main thread; the song plays in the timer
// interrupt on the clock's thread, and what is read of it is read with that interrupt held off.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/common/effect_bank_use.h"
#include "tools/common/effect_sounds.h"
#include "tools/common/front_door.h"
#include "tools/common/output_file.h"
#include "tools/common/playback_options.h"
#include "tools/common/rig.h"
#include "tools/common/song_session.h"

namespace trombulato::run {

struct MusicSettings {
  tools::PlaybackOptions playback;
  bool useDevice = true;  // false: no sound device, the machine on the wall clock
  Latency latency = Latency::kBackground;
  std::string tracePath;  // every port access of the player (empty: none)
  // Given each buffer as it goes to the sound device (RealTimeOptions::played).
  std::function<void(const int16_t* stereo, size_t frames)> played;
};

class Music {
 public:
  explicit Music(const MusicSettings& settings);
  ~Music();  // Finish
  Music(const Music&) = delete;
  Music& operator=(const Music&) = delete;

  // The machine's clock running. False when the trace cannot be written.
  bool Start(std::string* why);
  // Once started: why no sound device plays the music when one was asked for (SDL's reason),
  // or "" when one does.
  std::string NoDevice() const;
  // The sounds into the effect bank, before any module; the names of those that found no room.
  void FillBank(const std::vector<tools::EffectSound>& sounds, std::vector<std::string>* noRoom);
  // Loads the module and starts it. False with the message when it does not play. The input
  // stays the caller's while the music plays.
  bool Play(const tools::ModuleInput& module, std::string* why);
  // What there is to tell about the start (a start the song does not get to), or "".
  const std::string& notice() const { return notice_; }

  // Readable when the song has played the passes it was given; Woken stops it then.
  int wakeFd() const { return wakeFd_; }
  void Woken();

  // The replies to the control channel's requests.
  std::string Status();
  std::string FireEffect(int number, std::optional<int> volume, std::optional<int> pan);
  std::string Pause();
  std::string Resume();
  std::string Stop();
  std::string SetGain(double gainDb);

  // The music stopped, the card reset (silencing the effects too), the clock stopped and the
  // trace completed. False with the reason when the trace could not be written.
  bool Finish(std::string* why);

 private:
  void StopSong(const std::string& reason);

  MusicSettings settings_;
  std::unique_ptr<tools::Rig> rig_;
  tools::TextOutput traceFile_;
  std::unique_ptr<tools::SongSession> song_;
  std::vector<tools::LoadedEffect> effects_;
  std::string silence_;  // why no song plays
  std::string notice_;
  bool passesTold_ = false;  // the interrupt has woken the loop for the passes' end
  int wakeFd_ = -1;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace trombulato::run
