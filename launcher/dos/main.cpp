// TROMBULA.COM: the launcher on DOS. It puts the real PC together (ports through in and out, the
// vector table and the interrupt flag, DOS through INT 21h, the screen through the BIOS) and runs
// the launcher's sequence on it. The start (start.asm) has shrunk the program's memory block to
// its image and stack already. Everything here is static: the program allocates nothing.

#include "launcher/launcher.h"
#include "platform/dos/bios_console.h"
#include "platform/dos/real_dos.h"
#include "platform/dos/real_machine.h"

namespace {

trombulato::RealPortBus bus;
trombulato::RealMachine machine;
trombulato::RealDos dos;
trombulato::BiosConsole console;
trombulato::PlayerControl control(bus, machine, dos);

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  const trombulato::LauncherExit exit = trombulato::RunLauncher(control, console, dos);
  dos.Terminate(exit.exitCode);
}
