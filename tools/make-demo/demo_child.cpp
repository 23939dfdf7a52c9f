/*
 * Builds the text of a shell script that counts from 1 to kChildSeconds, sleeping one second
 * before each counted line, so its running time and the number of those lines both follow that
 * constant.
 */
#include "tools/make-demo/demo_child.h"

namespace trombulato::demo {

std::string DemoChildScript() {
  return "#!/bin/sh\n"
         "# The child program of the trombulato demo. It runs while the music plays on from the\n"
         "# timer interrupt; when it ends, the music stops.\n"
         "echo 'data002.dat: the child program runs; the music goes on by itself.'\n"
         "i=1\n"
         "while [ \"$i\" -le " +
         std::to_string(kChildSeconds) +
         " ]; do\n"
         "  sleep 1\n"
         "  echo \"  ... $i s\"\n"
         "  i=$((i + 1))\n"
         "done\n"
         "echo 'data002.dat: done.'\n";
}

}  // namespace trombulato::demo
