#include "tools/run/run_session.h"

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/state/player_state.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "player/banner.h"
#include "tools/common/command_line.h"
#include "tools/common/control_protocol.h"
#include "tools/common/effect_sounds.h"
#include "tools/common/front_door.h"
#include "tools/common/rig.h"
#include "tools/common/visible_name.h"
#include "tools/run/command_process.h"
#include "tools/run/control_requests.h"
#include "tools/run/control_socket.h"
#include "tools/run/music.h"

extern char** environ;

namespace trombulato::run {
namespace {

using Clock = std::chrono::steady_clock;

std::string Names(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + tools::VisibleName(n);
  return all;
}

// The process's environment with the control socket's path in it.
std::vector<std::string> CommandEnvironment(const std::string& socketPath) {
  const std::string name = std::string(tools::kSocketVariable) + "=";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(name)) env.emplace_back(*e);
  }
  env.push_back(name + socketPath);
  return env;
}

std::string Answer(Music& music, std::string_view line) {
  Request r;
  std::string why;
  if (!ParseRequest(line, &r, &why)) return std::string(tools::kErrorReply) + " " + why;
  switch (r.kind) {
    case Request::kStatus: return music.Status();
    case Request::kEffect: return music.FireEffect(r.effect, r.volume, r.pan);
    case Request::kPause: return music.Pause();
    case Request::kResume: return music.Resume();
    case Request::kStop: return music.Stop();
    case Request::kGain: return music.SetGain(r.gainDb);
  }
  return std::string(tools::kErrorReply);
}

// The event loop's one wait: signals, the song's end and the control channel's clients.
class Loop {
 public:
  Loop(Music& music, ControlSocket& socket) : music_(music), socket_(socket) {}

  // Waits up to `timeoutMs` (-1: until something happens) and does what is due. Each stop signal
  // caught (the handlers have passed it on to the command already) and SIGCONT are handed to
  // `onSignal`; true when a child has changed.
  template <typename OnSignal>
  bool Once(int timeoutMs, OnSignal onSignal) {
    entries_.clear();
    entries_.push_back({SignalDescriptor(), POLLIN, 0});
    entries_.push_back({music_.wakeFd(), POLLIN, 0});
    socket_.AddPollEntries(entries_);
    if (poll(entries_.data(), entries_.size(), timeoutMs) < 0) return false;  // EINTR
    bool childChanged = false;
    int signal = 0;
    while (NextSignal(&signal)) {
      if (signal == SIGCHLD) {
        childChanged = true;
      } else if (IsStopSignal(signal) || signal == SIGCONT) {
        onSignal(signal);
      }
    }
    if (entries_[1].revents & POLLIN) music_.Woken();
    socket_.Serve(entries_.data() + 2, entries_.size() - 2);
    return childChanged;
  }

 private:
  Music& music_;
  ControlSocket& socket_;
  std::vector<pollfd> entries_;
};

}  // namespace

int RunWithMusic(const RunOptions& o, const tools::ToolStreams& io) {
  const auto Complain = [&io](const std::string& text) { io.Complain(text); };
  // Every stop signal goes on to the command, and so do the signals that would otherwise end the
  // run unasked (SIGUSR1 and the like): the run stands in for the command.
  CatchSignals(SignalPlan{FurtherStopSignal::kNoted, true, true});
  if (SignalDescriptor() < 0) {
    Complain(std::string("cannot catch signals: ") + std::strerror(errno));
    return kExitFailed;
  }
  // Looked for first: a command that cannot run is said at once, before any music.
  CommandProcess command(o.command);
  CommandFailure failure;
  if (!command.Find(&failure)) {
    Complain(tools::VisibleName(failure.reason));
    return failure.status;
  }
  TerminalModes terminal;
  terminal.Save();
  if (o.banner && !io.Say(std::string(kBanner.view()) + "\n")) return kExitFailed;

  // A folder that gives no sound is an error that says what is wrong with it; single files that
  // cannot be read are named once the music runs.
  tools::EffectFolder effects;
  if (!o.effectsDir.empty()) {
    std::string error;
    if (!tools::ReadEffectFolder(o.effectsDir, kEffectSlots, &effects, &error)) {
      Complain(error);
      return kExitFailed;
    }
  }
  std::vector<std::string> unread;
  for (const tools::UnreadEffect& u : effects.unread) unread.push_back(u.file + " (" + u.why + ")");
  tools::ModuleInput module;
  std::string why;
  const bool readable =
      tools::OpenModuleInput(o.module, tools::VisibleName(o.module), o.force, &module, &why);
  if (!readable && !o.quietFail) {
    Complain(why);
    return kExitFailed;
  }
  if (const std::string notice = tools::PortNoticeOf(o.playback); !notice.empty()) {
    io.Note(notice);
  }

  MusicSettings settings;
  settings.playback = o.playback;
  settings.useDevice = o.useDevice;
  // Effects fired through the socket are heard at once; background music alone wakes rarely.
  settings.latency = tools::LatencyFor(o.latency, !o.effectsDir.empty());
  settings.tracePath = o.tracePath;
  Music music(settings);
  if (!music.Start(&why)) {
    Complain(why);
    return kExitFailed;
  }
  std::vector<std::string> noRoom;
  music.FillBank(effects.sounds, &noRoom);
  if (!unread.empty()) io.Note("could not read the sound effects " + Names(unread));
  if (!noRoom.empty()) io.Note("no room in card memory for the sound effects " + Names(noRoom));
  const bool playing = readable && music.Play(module, &why);
  if (readable && !playing && !o.quietFail) {
    Complain(why);
    return kExitFailed;
  }
  // As the player says it: the music goes on, on the machine's own clock, and nothing is heard
  // (said once there is music: a module that does not load has none to go on).
  if (const std::string reason = music.NoDevice(); playing && !reason.empty()) {
    io.Note("no sound device (SDL: " + reason + "): the music plays on silently");
  }
  if (!music.notice().empty()) io.Note(module.shown + ": " + music.notice());
  if (readable) io.Detail("playing " + module.shown);

  ControlSocket socket([&music](std::string_view line) { return Answer(music, line); });
  if (!socket.Open(&why)) {
    Complain(why);
    return kExitFailed;
  }
  Loop loop(music, socket);

  // The music alone first; a signal until now (the load included) ends the run before the
  // command.
  int stopSignal = 0;
  const Clock::time_point waitEnd = Clock::now() + std::chrono::milliseconds(o.waitMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(waitEnd - Clock::now()).count();
    loop.Once(left > 0 ? static_cast<int>(left) : 0, [&](int signal) {
      if (signal != SIGCONT) stopSignal = signal;
    });
    if (left <= 0 || stopSignal != 0) break;
  }
  if (stopSignal != 0) return 128 + stopSignal;

  io.Detail("control socket " + tools::VisibleName(socket.path()));
  if (!command.Start(CommandEnvironment(socket.path()), &failure)) {
    Complain(tools::VisibleName(failure.reason));
    return failure.status;
  }
  io.Detail("command started: " + tools::VisibleName(o.command[0]));
  SetRunningChild(command.pid());
  bool signalled = false;
  int status = 0;
  while (command.running()) {
    const bool childChanged = loop.Once(-1, [&](int signal) {
      if (signal == SIGCONT) {
        command.Continue();
      } else {
        signalled = true;
      }
    });
    if (childChanged) command.Reap(&status);
  }
  SetRunningChild(0);

  io.Detail(command.endedBySignal() ? "command ended by signal " + std::to_string(status - 128)
                                    : "command ended with status " + std::to_string(status));
  socket.Close();
  if (!music.Finish(&why)) Complain(why);
  if (signalled || command.endedBySignal()) terminal.Restore();
  return status;
}

}  // namespace trombulato::run
