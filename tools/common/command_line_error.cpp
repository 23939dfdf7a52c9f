/*
 * Rewords CLI11's parse errors by searching their text, and passes on unchanged what it does not
 * recognise.
 */
#include "tools/common/command_line_error.h"

#include <CLI/CLI.hpp>

namespace trombulato::tools {

std::string CommandLineError(const CLI::Error& e) {
  const std::string what = e.what();
  const std::string lead = "not expected: ";
  if (const size_t at = what.find(lead); at != std::string::npos) {
    const std::string rest = what.substr(at + lead.size());
    const std::string first = rest.substr(0, rest.find(' '));
    return (first.starts_with("-") ? "unknown option " : "unexpected argument ") + first;
  }
  if (e.get_name() == "ArgumentMismatch") {
    // The option's name is what stands before the first colon, so "--z: ..." becomes "--z needs a
    // value".
    return what.substr(0, what.find(':')) + " needs a value";
  }
  return what;
}

}  // namespace trombulato::tools
