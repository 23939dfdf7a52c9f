// trombulato-make-demo [FOLDER]: writes the demo module as data001.dat and the demo child
// program as data002.dat into FOLDER (the current directory by default).

#include "tools/make-demo/make_demo_command.h"

int main(int argc, char** argv) {
  return trombulato::demo::MakeDemoCommand(argc, argv, {"trombulato-make-demo"});
}
