#include "launcher/launcher.h"

#include "launcher/texts.h"

namespace trombulato {
namespace {

// An exit code from an error number: never 0, which would read as success.
int ExitCodeFor(int error) {
  return (error & 0xFF) != 0 ? (error & 0xFF) : 1;
}

LauncherExit WriteFailed(int error) {
  return LauncherExit{ExitCodeFor(error), error};
}

}  // namespace

LauncherExit RunLauncher(PlayerControl& control, Console& console, Dos& dos) {
  PlayerStartup(control);

  if (const int error = console.WriteLine(kBanner.view())) return WriteFailed(error);

  ResetPlayer(control);              // the card is reset before anything goes into its memory
  LoadModule(control, kModuleFile);  // StartMusic looks at the outcome itself
  console.ClearScreen();             // the banner stays up while the module loads

  // From here to StopMusic the timer service may be installed: no output check in between, so a
  // failed write can never end the program with the timer still hooked.
  StartMusic(control);
  console.Wait(kMusicAloneMs);
  dos.Execute(kChildFile.chars, kChildCommandLine.chars);  // the child's outcome is not looked at
  StopMusic(control);

  ResetPlayer(control);  // all voices silent again
  console.ClearScreen();
  if (const int error = console.WriteLine(kClosingLine.view())) return WriteFailed(error);
  if (const int error = console.WriteLineEnd()) return WriteFailed(error);
  return LauncherExit{};
}

}  // namespace trombulato
