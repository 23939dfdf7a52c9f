/*
 * Turns the command line into a RunOptions and builds the help text. The words are cut at the
 * first "--": those before it go to the CLI11 parser, those after it are copied as they stand for
 * the command. Values gather in a local RunOptions that is handed over only on success, so a
 * failed parse leaves the caller's options as they were and gives a reason instead. What the
 * parser cannot know, such as a missing command, is checked after it has run.
 */
#include "tools/run/run_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <string_view>

#include "tools/common/command_line.h"

namespace trombulato::run {

bool ParseRunOptions(int argc, const char* const* argv, RunOptions* options, std::string* error) {
  RunOptions o;
  // Everything after the first "--" is the command's, options included.
  int split = 1;
  while (split < argc && std::string_view(argv[split]) != "--") ++split;
  // For "trombulato-run song.mod -- ls -l" split is 2 and the command becomes ls and -l. A second
  // "--" is kept as one of its arguments. Without any "--" split equals argc and nothing is
  // copied.
  for (int i = split + 1; i < argc; ++i) o.command.emplace_back(argv[i]);

  CLI::App app("trombulato-run");
  tools::SetUpCommandLine(app, o.help, o.version);
  app.add_flag("--quiet-fail", o.quietFail);
  app.add_flag("--force", o.force);
  app.add_flag("--banner", o.banner);
  tools::AddVerbosityOptions(app, o.verbosity);
  app.add_option_function<std::string>("--wait", [&](const std::string& v) {
    // Digits alone are let through because strtoul would also take signs and leading spaces. At
    // most eight of them cannot overflow: 99999999 fits, and the range check below then refuses
    // it.
    const bool digits = !v.empty() && v.size() <= 8 && v.find_first_not_of("0123456789") == v.npos;
    const unsigned long ms = digits ? std::strtoul(v.c_str(), nullptr, 10) : 0;
    // Text that is not a number leaves ms at 0, which is in range, so digits has to be tested as
    // well.
    if (!digits || ms > kLongestWaitMs) {
      // A ValidationError is a ParseError, so it ends in the catch below like the parser's own
      // errors. The limit is spelled out in the text and must change together with kLongestWaitMs.
      throw CLI::ValidationError("--wait",
                                 "takes milliseconds from 0 to 86400000, not \"" + v + "\"");
    }
    o.waitMs = static_cast<uint32_t>(ms);
  });
  app.add_option_function<std::string>("--effects", [&](const std::string& v) {
    // An empty effectsDir stands for no effects at all, so an empty name would otherwise turn the
    // option off without a word.
    if (v.empty()) throw CLI::ValidationError("--effects", "the folder's name is empty");
    o.effectsDir = v;
  });
  tools::AddDeviceOption(app, o.useDevice);
  tools::AddLatencyOption(app, o.latency);
  app.add_option_function<std::string>("--trace", [&](const std::string& v) {
    if (v.empty()) throw CLI::ValidationError("--trace", "the file's name is empty");
    o.tracePath = v;
  });
  tools::AddPlaybackOptions(app, o.playback, tools::PlaybackUse::kLive);
  // A list, though one module is wanted, so that surplus words reach the count check below and can
  // be named there.
  std::vector<std::string> modules;
  app.add_option("module", modules);
  try {
    // With split as the count the parser stops before "--" and never takes the command's options
    // for its own.
    app.parse(split, argv);
  } catch (const CLI::ParseError& e) {
    *error = tools::CommandLineError(e);
    return false;
  }
  // Help and version need neither module nor command. With either of them, module stays empty even
  // if one was given.
  if (!o.help && !o.version) {
    if (modules.empty()) {
      *error = "no module given";
      return false;
    }
    // "song.mod ls" without "--" arrives here as two modules, so the message then points to the
    // separator rather than to the extra word.
    if (modules.size() > 1) {
      *error = split == argc
                   ? "no -- before the command (MODULE -- COMMAND [ARGS...])"
                   : "one module only, not \"" + modules[0] + "\" and \"" + modules[1] + "\"";
      return false;
    }
    if (split == argc) {
      *error = "no command given (MODULE -- COMMAND [ARGS...])";
      return false;
    }
    if (o.command.empty()) {
      *error = "no command after --";
      return false;
    }
    // From here on there is one module and a command of at least one word, which the run relies on
    // when it reads command[0].
    o.module = modules[0];
  }
  *options = o;
  return true;
}

// The playback part is asked for with the same kLive as in the parser, so both describe the same
// use. The bound of 63 effects is plain text here, while the run passes kEffectSlots to the
// folder's reader.
std::string RunUsage() {
  return std::string(
             "Usage: trombulato-run [options] MODULE -- COMMAND [ARGS...]\n"
             "Plays a tracker module on the emulated PC and card in real time while COMMAND runs,\n"
             "and exits with the command's exit status. The command is found along PATH and gets\n"
             "the environment, the terminal and the standard files; in TROMBULATO_SOCKET it finds\n"
             "the path of a control socket through which it can watch the song and fire sound\n"
             "effects (trombulato-ctl speaks it: status, effect N [VOLUME [PAN]], pause, resume,\n"
             "stop, gain DB). SIGINT, SIGTERM, SIGHUP and SIGQUIT go on to the command, and so do\n"
             "SIGUSR1, SIGUSR2, SIGALRM and the other signals that would end a program unasked;\n"
             "the music stops when the command ends, and the terminal's modes are put back after\n"
             "a command that a signal ended. The command is a job of its own: the terminal's keys\n"
             "reach it alone, Ctrl-Z stops it and the music together, and it never outlives the\n"
             "run.\n"
             "\n"
             "Running:\n"
             "  --wait MS            let the music play alone for MS milliseconds before the\n"
             "                       command starts (default 0)\n"
             "  --quiet-fail         when the module does not play, run the command without music\n"
             "                       and say nothing (without it that is an error)\n"
             "  --force              load a file without a signature even when its header does "
             "not\n"
             "                       look like a 15-sample module's\n"
             "  --effects DIR        load the WAV files of DIR (by name, at most 63) into the "
             "effect\n"
             "                       bank before the module: effect 1 is the first of them\n"
             "  --device none        no sound device: the machine runs on the wall clock and the\n"
             "                       sound goes nowhere (default: the system's sound device)\n"
             "  --latency low|normal low: a short device buffer, so that what is asked for (an\n"
             "                       effect, a pause) is heard within 30 ms, at several times the\n"
             "                       cost; normal: about 0.1 s, cheap for background music\n"
             "                       (default: low with --effects, else normal)\n"
             "  --banner             print the launcher's banner first\n"
             "  --trace FILE         every port access of the player: <ms> <r|w><8|16> 0x<port>\n"
             "                       0x<value>\n"
             "\n"
             "Playing:\n") +
         tools::PlaybackOptionsHelp(tools::PlaybackUse::kLive) + tools::VerbosityHelp() +
         "  -h, --help           this text\n"
         "  --version            the program's version\n"
         "\n"
         "Exit status:\n"
         "  0-255  the command's own; 128+N when signal N ended it\n"
         "  1      the music could not start (the module, the effects folder, the control\n"
         "         socket): the command did not run\n"
         "  2      a usage error\n"
         "  126    the command was found but cannot be executed\n"
         "  127    the command was not found\n"
         "  128+N  signal N stopped trombulato-run before the command started\n";
}

}  // namespace trombulato::run
