#include "tools/play/player_session.h"

#include <langinfo.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/signals.h"
#include "platform/audio/realtime_driver.h"
#include "player/control.h"
#include "tools/common/command_line.h"
#include "tools/common/effect_bank_use.h"
#include "tools/common/effect_sounds.h"
#include "tools/common/machine_time.h"
#include "tools/common/rig.h"
#include "tools/common/song_session.h"
#include "tools/common/visible_name.h"
#include "tools/play/channel_lines.h"
#include "tools/play/module_entry.h"
#include "tools/play/screen.h"
#include "tools/play/song_view.h"
#include "tools/play/view_cache.h"

namespace trombulato::play {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::milliseconds(40);        // 25 views a second
constexpr auto kPlainCheck = std::chrono::milliseconds(150);  // without a screen
constexpr size_t kEffectKeys = 9;                             // keys 1..9
constexpr uint32_t kAllChannels = 0xFF;
constexpr auto kStatusShown = std::chrono::seconds(8);
constexpr int64_t kSeekUnits = 10 * static_cast<int64_t>(kTimeUnitsPerSecond);

bool Utf8Terminal() {
  return std::string(nl_langinfo(CODESET)) == "UTF-8";
}

// What the listener hears, in one line; `problem` when it is nothing.
std::string SoundLine(const RealTimeDriver& driver, bool noDevice, const std::string& portNotice,
                      bool* problem) {
  *problem = true;
  if (!portNotice.empty()) return portNotice;
  if (noDevice) return "no sound device (--device none): playing on silently";
  if (driver.mode() != RealTimeDriver::Mode::kDevice) {
    const std::string why = driver.deviceError().empty() ? "none found" : driver.deviceError();
    return "no sound device (SDL: " + why + "): playing on silently";
  }
  const std::string name = driver.deviceDriver();
  if (name == "dummy" || name == "disk") {
    return "sound: SDL's " + name + " driver, which plays to no device: nothing is heard";
  }
  *problem = false;
  return "sound: " + name + ", " + std::to_string(driver.outputRate()) + " Hz";
}

class Session {
 public:
  // `immediate`: what there is to tell goes to standard error at once (there is no screen).
  Session(const PlayOptions& o, bool ascii, bool immediate, tools::Rig& rig,
          const tools::ToolStreams& io)
      : o_(o),
        io_(io),
        ascii_(ascii),
        immediate_(immediate),
        rig_(rig),
        muted_(o.playback.MutedVoices()),
        control_(rig.control()),
        driver_(*rig.clock()) {}

  void AddEffects(const tools::EffectFolder& folder) {
    // Those that find no room in card memory are left out.
    std::vector<std::string> noRoom;
    effects_ = tools::FillEffectBank(control_, folder.sounds, &noRoom);
    for (const tools::UnreadEffect& unread : folder.unread) {
      Note("effect file left out: " + Printable(unread.file) + ": " + unread.why, kWarning);
    }
  }

  // Starts the first module from `index` on, going by `step`, that plays. False when none does.
  bool Open(int index, int step) {
    const int count = static_cast<int>(o_.modules.size());
    for (int i = index; i >= 0 && i < count; i += step) {
      auto entry = std::make_unique<ModuleEntry>();
      std::string message;
      if (!PrepareModule(o_.modules[static_cast<size_t>(i)], o_, ascii_, entry.get(), &message)) {
        Note("skipped: " + message, kError);
        continue;
      }
      bool started = false;
      std::string why;
      std::string notice;
      // Nothing of the old song or of the new one's way to its start and seek is heard.
      driver_.RunUnheard([&] {
        song_.reset();
        auto song = std::make_unique<tools::SongSession>(rig_, o_.playback);
        song->KeepMoments(true);  // the screen shows what is heard
        started = song->Load(entry->input, &why);
        if (!started) return;
        song->Start();
        notice = song->notice();
        if (o_.playback.plan.seekSeconds > 0) song->Forward(song->seekUnits());
        if (song->songOver()) {
          // As the renderer says it: the song is over before anything of it is heard.
          started = false;
          why = entry->input.shown + ": the song ends at " +
                tools::ClockText(tools::SecondsOf(song->elapsed()), true) +
                ", before the --seek point";
          return;
        }
        song_ = std::move(song);
      });
      if (!started) {
        Note("skipped: " + why, kError);
        continue;
      }
      if (!notice.empty()) Note(entry->input.shown + ": " + notice, kWarning);
      Tell("played " + std::to_string(i + 1) + "/" + std::to_string(count) + " " +
               entry->input.shown,
           kDetail);
      entry_ = std::move(entry);
      viewCache_.Clear();
      current_ = i;
      ++played_;
      return true;
    }
    return false;
  }

  void Close() {
    driver_.RunUnheard([&] { song_.reset(); });
  }

  // The plain run, without a terminal: a line for each module, no keys.
  int RunPlain() {
    for (;;) {
      PrintPlaying();
      while (!song_->Read().over) {
        if (StopSignalCaught() != 0) return StopSignalExitCode(0);
        // Nothing is shown: no more often than the device asks for sound.
        std::this_thread::sleep_for(kPlainCheck);
      }
      if (!Open(current_ + 1, 1)) return kExitOk;
    }
  }

  int RunScreen(Screen& screen) {
    auto nextFrame = Clock::now();
    bool redraw = true;
    for (;;) {
      if (StopSignalCaught() != 0) return StopSignalExitCode(0);
      const SongMoment moment = song_->ReadAt(driver_.HeardTime());
      if (moment.over) {
        if (!Open(current_ + 1, 1)) return kExitOk;
        redraw = true;
        continue;
      }
      const auto now = Clock::now();
      if (redraw || now >= nextFrame) {
        Draw(screen, moment);
        nextFrame = now + kFrame;
        redraw = false;
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - now);
      const int key = screen.ReadKey(static_cast<int>(std::max<int64_t>(1, wait.count())));
      if (key < 0) continue;
      if (!Handle(key)) return kExitOk;
      redraw = true;
    }
  }

  void SetSound(std::string line, bool problem) {
    sound_ = std::move(line);
    soundProblem_ = problem;
    Tell(sound_, problem ? kWarning : kDetail);
  }

  // Says on standard error what was only on the screen so far, as far as -q and -v let it.
  void TellTheRest() {
    immediate_ = true;
    for (; told_ < messages_.size(); ++told_) {
      const Message& m = messages_[told_];
      if (m.kind == kError) io_.Complain(m.text);
      if (m.kind == kWarning) io_.Note(m.text);
      if (m.kind == kDetail) io_.Detail(m.text);
    }
  }

  std::vector<std::string> effectNames() const {
    std::vector<std::string> names;
    for (const tools::LoadedEffect& e : effects_) names.push_back(Printable(e.name));
    return names;
  }

 private:
  // A name as it may be printed here.
  std::string Printable(const std::string& name) const {
    const std::string visible = tools::VisibleName(name);
    return ascii_ ? AsciiOnly(visible) : visible;
  }

  // Something to tell: on the screen's status line now, on standard error at the end (at once
  // without a screen).
  enum Kind { kError, kWarning, kDetail };
  struct Message {
    std::string text;
    Kind kind;
  };

  void Note(const std::string& text, Kind kind) {
    SetStatus(text);
    Tell(text, kind);
  }

  // Each thing once: a module skipped again on the way back through the list is not said again.
  void Tell(const std::string& text, Kind kind) {
    for (const Message& m : messages_) {
      if (m.text == text) return;
    }
    messages_.push_back({text, kind});
    if (immediate_) TellTheRest();
  }

  // The status line says what happened last, for a while: it does not stay over later songs.
  void SetStatus(std::string text) {
    status_ = std::move(text);
    statusUntil_ = Clock::now() + kStatusShown;
  }

  void PrintPlaying() {
    if (io_.quiet()) return;
    const ModuleFacts& f = entry_->facts;
    const std::string title = f.title.empty() ? "" : ": \"" + f.title + "\"";
    const std::string length =
        tools::ClockText(f.duration, true) + (f.endless ? " a pass, repeated" : "");
    std::fprintf(io_.out, "playing %d/%zu %s%s (%s, %d channels, %s)\n", current_ + 1,
                 o_.modules.size(), entry_->input.shown.c_str(), title.c_str(), f.format.c_str(),
                 f.channels, length.c_str());
    std::fflush(io_.out);
  }

  void Draw(Screen& screen, const SongMoment& moment) {
    ViewState view;
    view.module = &entry_->facts;
    view.index = current_;
    view.count = static_cast<int>(o_.modules.size());
    view.moment = moment;
    view.paused = driver_.paused();
    view.help = help_;
    view.sound = sound_;
    view.soundProblem = soundProblem_;
    if (!status_.empty() && Clock::now() >= statusUntil_) status_.clear();
    view.status = status_;
    view.effects = effectNames();
    view.muted = muted_;
    // Most views show what the one before showed: those are not made again.
    const Shown shown = ShownOf(view, screen);
    if (shown == lastShown_) return;
    lastShown_ = shown;
    screen.Draw(ComposeView(view, screen.width(), screen.height(), GlyphsFor(screen.unicode()),
                            viewCache_));
  }

  // What a view depends on, to tell whether it would differ from the last one.
  struct Shown {
    int width = 0;
    int height = 0;
    int resizes = 0;
    const ModuleFacts* module = nullptr;
    int64_t tenths = -1;
    int order = 0;
    int row = 0;
    bool rowKnown = false;
    uint16_t speed = 0;
    uint32_t phaseStep = 0;
    struct Channel {
      uint16_t barCells, sampleNum, period;
      uint8_t command, parameter;
      bool operator==(const Channel&) const = default;
    } channels[kChannelRecords] = {};
    bool paused = false;
    bool help = false;
    uint32_t muted = 0;
    std::string status;
    bool operator==(const Shown&) const = default;
  };

  static Shown ShownOf(const ViewState& v, const Screen& screen) {
    Shown s;
    s.width = screen.width();
    s.height = screen.height();
    s.resizes = screen.resizes();
    const int bar = ChannelColumnsFor(s.width).bar;
    s.module = v.module;
    s.tenths = static_cast<int64_t>(v.moment.elapsed / (kTimeUnitsPerSecond / 10));
    s.order = v.moment.order;
    s.row = v.moment.row;
    s.rowKnown = v.moment.rowKnown;
    s.speed = v.moment.position.speed;
    s.phaseStep = v.moment.position.phaseStep;
    for (int c = 0; c < kChannelRecords; ++c) {
      const ChannelState& ch = v.moment.channels[c];
      // The level as the bar shows it: a volume slide redraws only when a cell changes.
      s.channels[c] = {static_cast<uint16_t>(BarCellsOn(ch.vuLevel, bar)), ch.sampleNum, ch.period,
                       ch.command, ch.parameter};
    }
    s.paused = v.paused;
    s.help = v.help;
    s.status = v.status;
    s.muted = v.muted;
    return s;
  }

  // False when the run is to end.
  bool Handle(int key) {
    switch (key) {
      case 'q':
      case 'Q': return false;
      case ' ':
        if (driver_.paused()) {
          driver_.Resume();
        } else {
          driver_.Pause();
        }
        return true;
      case 'h':
      case '?': help_ = !help_; return true;
      case kKeyRight: driver_.RunUnheard([&] { song_->SeekBy(kSeekUnits); }); return true;
      case kKeyLeft: driver_.RunUnheard([&] { song_->SeekBy(-kSeekUnits); }); return true;
      case kKeyDown:
      case ']': driver_.RunUnheard([&] { song_->NextOrder(); }); return true;
      case kKeyUp:
      case '[': driver_.RunUnheard([&] { song_->PreviousOrder(); }); return true;
      case 'n': return Open(current_ + 1, 1);
      case 'p':
        if (current_ > 0 && Open(current_ - 1, -1)) return true;
        // At the first module (or none before it plays): this one from its start.
        if (!song_) return false;
        driver_.RunUnheard([&] { song_->SeekBy(INT64_MIN / 2); });
        return true;
      default: break;
    }
    if (key >= '1' && key <= '9') {
      const size_t index = static_cast<size_t>(key - '1');
      if (index < effects_.size()) {
        tools::FireEffect(control_, effects_[index]);
        SetStatus("effect " + std::to_string(index + 1) + ": " + Printable(effects_[index].name));
      } else if (effects_.empty()) {
        SetStatus("no sound effects: --effects DIR loads them");
      } else {
        SetStatus("no effect " + std::to_string(index + 1) + ": the keys 1 to " +
                  std::to_string(effects_.size()) + " have one");
      }
      return true;
    }
    // Shift+1 to Shift+8 as the common keyboards give them, beside F1 to F8.
    static constexpr char kShiftedDigits[] = "!@#$%^&*";
    const char* shifted = key > 0 && key < 0x80 ? std::strchr(kShiftedDigits, key) : nullptr;
    if (shifted != nullptr && *shifted != '\0') key = kKeyF1 + int(shifted - kShiftedDigits);
    if (key >= kKeyF1 && key < kKeyShiftF1 + 8) {
      const bool alone = key >= kKeyShiftF1;
      const int channel = key - (alone ? kKeyShiftF1 : kKeyF1);
      const uint32_t bit = 1u << channel;
      // The same channel alone again: all are heard.
      if (alone) {
        muted_ = muted_ == (kAllChannels & ~bit) ? 0 : kAllChannels & ~bit;
      } else {
        muted_ ^= bit;
      }
      rig_.card()->SetMutedVoices(muted_);
      SetStatus(muted_ == 0 ? std::string("all channels heard")
                : alone     ? "channel " + std::to_string(channel + 1) + " alone"
                            : "channel " + std::to_string(channel + 1) +
                              ((muted_ & bit) != 0 ? " muted" : " heard"));
      return true;
    }
    if (key == '0') {
      muted_ = 0;
      rig_.card()->SetMutedVoices(0);
      SetStatus("all channels heard");
    }
    return true;
  }

  const PlayOptions& o_;
  const tools::ToolStreams& io_;
  bool ascii_;
  bool immediate_;
  tools::Rig& rig_;
  uint32_t muted_ = 0;  // the card voices left out, from --mute and --solo, then the keys
  PlayerControl& control_;
  RealTimeDriver& driver_;
  std::vector<tools::LoadedEffect> effects_;
  ViewCache viewCache_;
  std::unique_ptr<ModuleEntry> entry_;
  std::unique_ptr<tools::SongSession> song_;  // declared after entry_: it goes first
  int current_ = -1;
  int played_ = 0;
  bool help_ = false;
  std::string sound_;
  bool soundProblem_ = false;
  std::string status_;
  Clock::time_point statusUntil_;
  std::vector<Message> messages_;
  Shown lastShown_;
  size_t told_ = 0;  // messages_ said on standard error
};

}  // namespace

int RunPlayer(const PlayOptions& o, const tools::ToolStreams& io) {
  tools::EffectFolder effects;
  if (!o.effectsDir.empty()) {
    std::string error;
    if (!tools::ReadEffectFolder(o.effectsDir, kEffectKeys, &effects, &error)) {
      io.Complain(error);
      return kExitFailed;
    }
  }
  const bool screenWanted = tools::ToolStreams::IsTerminal(io.out) && Screen::Available();
  const bool ascii = !Utf8Terminal();

  RealTimeOptions clock;
  // The effect keys are heard at once; a song alone plays on the background's buffer, and the
  // screen shows what is heard (the song's moments kept, read at the time heard).
  clock.latency = tools::LatencyFor(o.latency, !o.effectsDir.empty());
  clock.useDevice = o.useDevice;
  // The listener's gain and stereo width, between the card and the clock.
  tools::Rig rig(o.playback, tools::RigSetup{.realTime = clock});
  RealTimeDriver& driver = *rig.clock();

  Session session(o, ascii, !screenWanted, rig, io);
  session.AddEffects(effects);
  if (!session.Open(0, 1)) {
    session.TellTheRest();
    io.Complain("no module could be played");
    return kExitFailed;
  }
  driver.Start();  // without a file to write it cannot fail; no device means the pacing clock
  bool problem = false;
  const std::string sound =
      SoundLine(driver, !o.useDevice, tools::PortNoticeOf(o.playback), &problem);

  int status = kExitOk;
  {
    std::optional<Screen> screen;
    if (screenWanted) screen.emplace();
    if (screen && !screen->ready()) {
      screen.reset();
      session.TellTheRest();
    }
    session.SetSound(sound, problem);
    status = screen ? session.RunScreen(*screen) : session.RunPlain();
    session.Close();
    // The card reset also stops the effects still sounding.
    ResetPlayer(rig.control());
    driver.Stop();
  }
  // Back on the terminal's own screen: what was said on its screen stays readable.
  session.TellTheRest();
  return status;
}

}  // namespace trombulato::play
