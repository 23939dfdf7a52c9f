/*
 * Registers the options the tools share on a CLI::App and rewords the errors its parsing throws.
 * The options write their results through references the caller passes, so those variables must
 * outlive the parse, and an option that is not given leaves its variable as it was. LatencyFor
 * belongs after the parse, when it settles what the user left open.
 */
#include "tools/common/command_line.h"

#include <CLI/CLI.hpp>

namespace trombulato::tools {

void SetUpCommandLine(CLI::App& app, bool& help, bool& version) {
  app.set_help_flag();
  app.allow_windows_style_options(false);
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
}

void AddVerbosityOptions(CLI::App& app, Verbosity& verbosity) {
  auto* quiet =
      app.add_flag_callback("-q,--quiet", [&verbosity] { verbosity = Verbosity::kQuiet; });
  auto* verbose =
      app.add_flag_callback("-v,--verbose", [&verbosity] { verbosity = Verbosity::kVerbose; });
  // The exclusion works both ways: -q -v and -v -q both fail the parse.
  quiet->excludes(verbose);
}

const char* VerbosityHelp() {
  return "  -q, --quiet          say nothing but errors\n"
         "  -v, --verbose        say also what is done, step by step\n";
}

void AddDeviceOption(CLI::App& app, bool& useDevice) {
  app.add_option_function<std::string>("--device", [&useDevice](const std::string& v) {
    if (v != "none" && v != "default") {
      throw CLI::ValidationError("--device", "takes none or default, not \"" + v + "\"");
    }
    useDevice = v == "default";
  });
}

void AddLatencyOption(CLI::App& app, std::optional<Latency>& latency) {
  app.add_option_function<std::string>("--latency", [&latency](const std::string& v) {
    if (v != "low" && v != "normal") {
      throw CLI::ValidationError("--latency", "takes low or normal, not \"" + v + "\"");
    }
    latency = v == "low" ? Latency::kLive : Latency::kBackground;
  });
}

Latency LatencyFor(const std::optional<Latency>& asked, bool effects) {
  return asked.value_or(effects ? Latency::kLive : Latency::kBackground);
}

std::string CommandLineError(const CLI::Error& e) {
  const std::string what = e.what();
  const std::string lead = "not expected: ";
  if (const size_t at = what.find(lead); at != std::string::npos) {
    const std::string rest = what.substr(at + lead.size());
    // Only the first of several words is kept: "not expected: --x y" gives "unknown option --x". A
    // lone word has no space after it and is taken whole.
    const std::string first = rest.substr(0, rest.find(' '));
    return (first.starts_with("-") ? "unknown option " : "unexpected argument ") + first;
  }
  if (e.get_name() == "ArgumentMismatch") {
    // Cut at the colon, the message leaves just the option's name.
    return what.substr(0, what.find(':')) + " needs a value";
  }
  return what;
}

}  // namespace trombulato::tools
