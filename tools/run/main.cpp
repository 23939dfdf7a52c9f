// trombulato-run [options] MODULE -- COMMAND [ARGS...]: background music for any command, and a
// control channel through which the command reaches the player.

#include "tools/run/run_command.h"

int main(int argc, char** argv) {
  return trombulato::run::RunCommand(argc, argv, {"trombulato-run"});
}
