#pragma once
// The DOS build run as a user runs it: in Debian's DOSBox, headless, with its UltraSound
// emulation, the sound recorded from a PulseAudio null sink of a server started for the run on a
// private socket. Each run has a folder of its own with the programs, the files the test gives,
// the DOSBox configuration and what the run leaves: RUN.LOG and SCREEN.LOG from the recorder
// (RUNLOG.COM, which starts TROMBULA.COM), CHILD.LOG from the child, and the recording.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sound_measures.h"

namespace trombulato::testing {

// The cycles a millisecond that the DOS tests give DOSBox's processor: 30000, or
// TROMBULATO_DOS_CYCLES.
int DosCycles();

// What the DOS tests lack on this machine, by Debian package ("" when nothing): the cross tool
// chain, dosbox, the PulseAudio server and its recorder.
std::string MissingDosPackages();

struct DosRun {
  // Files put beside the programs (data001.dat, ...).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  bool withChild = true;  // the demo's child as data002.dat
  int childSeconds = 2;
  uint16_t cardPort = 0x240;  // where DOSBox puts the card (and so its ULTRASND)
  // The ULTRASND the programs see: DOSBox's own (from its card section) when unset, removed when
  // empty.
  std::optional<std::string> ultrasnd;
  // The DOS commands run, after the folder is drive C: and CHILDSECS is set.
  std::vector<std::string> commands = {"RUNLOG.COM"};
};

// One line of RUN.LOG.
struct RunLogLine {
  std::string word;  // "before" or "after"
  uint32_t ticks = 0;
  uint32_t freeParagraphs = 0;
  int exitCode = -1;        // after lines only
  double wallSeconds = -1;  // when the line appeared, from the start of the recording
};

struct ChildLog {
  bool ran = false;
  uint32_t startTicks = 0;
  uint32_t freeParagraphs = 0;
  uint32_t endTicks = 0;
};

struct DosOutcome {
  std::string problem;  // why the run could not be made or watched; empty when it ran
  int dosboxExit = -1;
  std::vector<RunLogLine> runLog;
  std::string screen;  // SCREEN.LOG: text, 0x0C for each clearing of the screen
  ChildLog child;
  Sound recording;  // mono, 48 kHz, from just before DOSBox started
  std::filesystem::path folder;
};

// Runs DOSBox once more (three runs at most) when it did not end by itself or fell behind the
// wall clock, as it does on a busy machine; the last run's outcome.
DosOutcome RunInDosBox(const DosRun& run);

// BIOS timer ticks a second at the timer's own rate.
constexpr double kBiosTicksPerSecond = 1193182.0 / 65536.0;

}  // namespace trombulato::testing
