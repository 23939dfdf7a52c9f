// trombulato-ctl [--socket PATH] [--json] REQUEST...: sends one request to the control socket of
// the trombulato-run it runs under and prints the reply. Exit status 0 for a reply, 1 for an error
// reply, 2 when there is no socket to ask (or no reply, or the output fails).

#include "tools/ctl/ctl_command.h"

int main(int argc, char** argv) {
  return trombulato::ctl::CtlCommand(argc, argv, {"trombulato-ctl"});
}
