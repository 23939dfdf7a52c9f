#pragma once
// The private folders that hold the control sockets. A run makes a fresh one (mode 0700) and
// holds a lock on it for as long as it lives; the system lets go of the lock however the run
// ends, SIGKILL too. A run that could not remove its folder (killed outright) leaves it behind
// with its socket, and the next run sweeps it away.

#include <string>

namespace trombulato::run {

struct HeldFolder {
  std::string path;
  int lock = -1;  // open while the folder is held
};

// A fresh folder under `base`, held. False with the system's error number when none can be made.
bool MakeHeldFolder(const std::string& base, HeldFolder* folder, int* error);
// Lets go of the folder and removes it, with the socket named `socketName` in it.
void RemoveHeldFolder(HeldFolder* folder, const char* socketName);

// Removes from `base` the folders of runs that have ended: folders named as runs name them,
// this user's own, held by no run, holding nothing but a socket of that name at which nobody
// listens. Anything else is left as it is.
void SweepEndedRuns(const std::string& base, const char* socketName);

}  // namespace trombulato::run
