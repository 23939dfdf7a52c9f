/*
 * Composes the demo tune in code and turns it into module bytes. Each pattern starts as a full
 * backing of bass, chords, drums and hats; the melody is then laid over it on the lead channel,
 * with a quieter copy on the echo channel. Cells refer to samples by number, so the sample
 * constants and the order of the list in Samples must agree. DemoModule puts samples, patterns and
 * play order together, and DemoModuleBytes hands the result to WriteModule, which gives nothing
 * back if a limit is broken.
 */
#include "tools/make-demo/demo_song.h"

#include <initializer_list>
#include <string_view>

#include "tools/make-demo/waveforms.h"

namespace trombulato::demo {
namespace {

// Channels
constexpr int kBass = 0;
constexpr int kLead = 1;
constexpr int kChords = 2;
constexpr int kDrums = 3;
constexpr int kHats = 4;
constexpr int kEcho = 5;
constexpr int kChannels = 6;

// Sample numbers
constexpr uint8_t kSawBass = 1;
constexpr uint8_t kSquareLead = 2;
constexpr uint8_t kOrganChord = 3;
constexpr uint8_t kKickDrum = 4;
constexpr uint8_t kSnareDrum = 5;
constexpr uint8_t kClosedHat = 6;

// Effect commands
constexpr uint8_t kArpeggio = 0x0;
constexpr uint8_t kTonePorta = 0x3;
constexpr uint8_t kVibrato = 0x4;
constexpr uint8_t kVolumeSlide = 0xA;
constexpr uint8_t kSetVolume = 0xC;
constexpr uint8_t kPatternBreak = 0xD;
constexpr uint8_t kExtended = 0xE;
constexpr uint8_t kSetSpeed = 0xF;
constexpr uint8_t kRetrigger = 0x90;  // extended sub-commands, in the parameter's high nibble
constexpr uint8_t kNoteCut = 0xC0;

// Four bars of eight rows. A pattern still holds 64 rows; the break on row 31 keeps the empty
// second half from being played.
constexpr int kRowsUsed = 32;  // each pattern ends with a break at row 31

// The tracker's periods at finetune 0, octaves 1 to 3, from C.
constexpr uint16_t kPeriods[3][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
};

// "A-2", "C#3": a note name and octave 1..3.
constexpr uint16_t P(std::string_view note) {
  // Two characters a name, so the position found, halved, is the semitone: "A-2" is found at 18,
  // giving index 9 in octave row 1, period 254. The note must be spelled as in this list with an
  // octave of 1 to 3, as nothing here checks it.
  constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
  const size_t index = kNames.find(note.substr(0, 2)) / 2;
  return kPeriods[note[2] - '1'][index];
}

// Replaces the whole cell, including an effect put there earlier, so a Note must come before an
// Effect meant for the same cell.
void Note(ModulePattern& p, int row, int channel, uint8_t sample, uint16_t period,
          uint8_t command = 0, uint8_t parameter = 0) {
  p.at(row, channel) = Cell{sample, period, command, parameter};
}

// Changes the effect alone and keeps the cell's sample and period, so it can be added to a note or
// stand on an empty row.
void Effect(ModulePattern& p, int row, int channel, uint8_t command, uint8_t parameter) {
  Cell& c = p.at(row, channel);
  c.command = command;
  c.parameter = parameter;
}

// Am, F, C, G: two bars each of eight rows.
struct Chord {
  const char* root;  // on the organ, octave 1
  // One semitone count in each nibble: 0x37 adds 3 and 7, a minor chord, and 0x47 adds 4 and 7, a
  // major one.
  uint8_t arpeggio;  // semitones of the third and the fifth
  const char* bass;  // on the saw, which sounds an octave below the others
};
constexpr Chord kProgression[4] = {
    {"A-1", 0x37, "A-1"}, {"F-1", 0x47, "F-1"}, {"C-2", 0x47, "C-2"}, {"G-1", 0x47, "G-1"}};

// The parts every pattern shares: bass, chords, drums, hats.
ModulePattern Backing(bool snareRoll) {
  ModulePattern p(kChannels);
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& chord = kProgression[bar];
    const int first = bar * 8;
    for (int r = 0; r < 8; r += 2) {
      // Root and octave in turn; the octave lands softer.
      const bool octave = (r / 2) % 2 == 1;
      uint16_t period = P(chord.bass);
      // Half the period is twice the frequency, one octave up: A-1 at 508 becomes 254, the table's
      // A-2. The volume 0x24 (36) given with it is below the bass sample's own 46.
      if (octave) period = static_cast<uint16_t>(period / 2);
      Note(p, first + r, kBass, kSawBass, period, octave ? kSetVolume : 0, octave ? 0x24 : 0);
    }
    Note(p, first, kChords, kOrganChord, P(chord.root), kArpeggio, chord.arpeggio);
    // An arpeggio sounds just on the rows that carry it, so the command is repeated on the seven
    // rows after the note; without it they would hold the bare root.
    for (int r = 1; r < 8; ++r) Effect(p, first + r, kChords, kArpeggio, chord.arpeggio);

    Note(p, first, kDrums, kKickDrum, P("C-2"));
    Note(p, first + 4, kDrums, kSnareDrum, P("C-2"));
    // The second and fourth bars get an extra kick, on rows 14 and 30.
    if (bar % 2 == 1) Note(p, first + 6, kDrums, kKickDrum, P("C-2"));
    for (int r = 0; r < 8; r += 2) {
      // Off-beat hats open, on-beat ones cut short.
      if (r % 4 == 0) {
        // The parameter 0xC2 cuts the note at tick 2 of its row.
        Note(p, first + r, kHats, kClosedHat, P("C-3"), kExtended, kNoteCut | 2);
      } else {
        Note(p, first + r, kHats, kClosedHat, P("C-3"), kSetVolume, 0x30);
      }
    }
  }
  if (snareRoll) {
    // These replace the snare on row 28 and the kick on row 30 set by the loop, so they must come
    // after it. At six ticks a row, a retrigger every 3 ticks gives two hits and every 2 ticks
    // gives three, so the roll speeds up.
    Note(p, 28, kDrums, kSnareDrum, P("C-2"), kExtended, kRetrigger | 3);
    Note(p, 30, kDrums, kSnareDrum, P("C-2"), kExtended, kRetrigger | 2);
  }
  // The hats play on even rows, so their cell on row 31 is free for the break; on the chord
  // channel it would replace the arpeggio.
  Effect(p, kRowsUsed - 1, kHats, kPatternBreak, 0x00);
  return p;
}

struct MelodyNote {
  int row;
  const char* note;  // nullptr: only an effect
  uint8_t command;
  uint8_t parameter;
};

void Melody(ModulePattern& p, std::initializer_list<MelodyNote> notes) {
  for (const MelodyNote& n : notes) {
    // An entry without a note carries an effect on through the ringing note. Vibrato and tone
    // portamento with parameter 0 go on with their earlier values, while a volume slide has to
    // repeat its amount.
    if (n.note != nullptr) {
      Note(p, n.row, kLead, kSquareLead, P(n.note), n.command, n.parameter);
    } else {
      Effect(p, n.row, kLead, n.command, n.parameter);
    }
    // The echo repeats the lead two rows later, softly (its effects left out).
    if (n.note != nullptr && n.row + 2 < kRowsUsed) {
      // Volume 0x12 is 18 against the lead sample's 38. A note on row 30 gets no echo, as row 32
      // would lie past the break.
      Note(p, n.row + 2, kEcho, kSquareLead, P(n.note), kSetVolume, 0x12);
    }
  }
}

std::vector<ModulePattern> Patterns() {
  std::vector<ModulePattern> patterns;

  ModulePattern intro = Backing(false);
  // Six ticks a row, which the cuts and retriggers count on. The echo channel is free on row 0
  // because its first possible note is on row 2, so Melody does not overwrite this.
  Effect(intro, 0, kEcho, kSetSpeed, 6);
  Melody(intro, {{0, "A-2", 0, 0},
                 {3, "C-3", 0, 0},
                 {4, "B-2", 0, 0},
                 {6, "A-2", 0, 0},
                 {8, "A-2", kVibrato, 0x34},
                 {9, nullptr, kVibrato, 0x00},
                 {10, nullptr, kVibrato, 0x00},
                 {12, "G-2", 0, 0},
                 {14, "F-2", 0, 0},
                 {16, "E-2", 0, 0},
                 {18, "G-2", 0, 0},
                 {20, "C-3", kVibrato, 0x44},
                 {21, nullptr, kVibrato, 0x00},
                 {22, nullptr, kVibrato, 0x00},
                 {24, "D-3", 0, 0},
                 {26, "B-2", 0, 0},
                 {28, "G-2", kVolumeSlide, 0x03},
                 {29, nullptr, kVolumeSlide, 0x03},
                 {30, nullptr, kVolumeSlide, 0x03}});
  patterns.push_back(intro);

  ModulePattern answer = Backing(false);
  Melody(answer, {{0, "E-3", kVibrato, 0x46},
                  {1, nullptr, kVibrato, 0x00},
                  {2, nullptr, kVibrato, 0x00},
                  {3, nullptr, kVibrato, 0x00},
                  {6, "D-3", 0, 0},
                  {8, "C-3", 0, 0},
                  {10, "A-2", 0, 0},
                  {12, "C-3", 0, 0},
                  {14, "F-3", 0, 0},
                  {16, "C-3", 0, 0},
                  {18, "G-3", kTonePorta, 0x18},  // slides up from C-3
                  {19, nullptr, kTonePorta, 0x00},
                  {20, nullptr, kTonePorta, 0x00},
                  {22, "E-3", 0, 0},
                  {24, "D-3", 0, 0},
                  {26, "B-2", 0, 0},
                  {28, "D-3", 0, 0},
                  {30, "G-2", kVolumeSlide, 0x04}});
  patterns.push_back(answer);

  // The one pattern with the snare roll, placed last in the play order so that it leads back to
  // the start.
  ModulePattern turn = Backing(true);
  Melody(turn, {{0, "A-2", 0, 0},
                {2, "E-3", 0, 0},
                {4, "C-3", 0, 0},
                {6, "A-2", 0, 0},
                {8, "F-3", kVibrato, 0x34},
                {9, nullptr, kVibrato, 0x00},
                {10, nullptr, kVibrato, 0x00},
                {12, "C-3", 0, 0},
                {14, "A-2", 0, 0},
                {16, "G-2", 0, 0},
                {18, "C-3", 0, 0},
                {20, "E-3", 0, 0},
                {22, "G-3", 0, 0},
                {24, "B-2", 0, 0},
                {26, "D-3", 0, 0},
                {28, "G-3", kVolumeSlide, 0x02},
                {29, nullptr, kVolumeSlide, 0x02}});
  patterns.push_back(turn);
  return patterns;
}

std::vector<ModuleSample> Samples() {
  // Makes the whole sample its loop, so the data must hold whole cycles to join without a click.
  // The three tones are 512 bytes each, well within the 16-bit loop length.
  auto looped = [](const char* name, std::vector<int8_t> data, uint8_t volume) {
    ModuleSample s{name, std::move(data), volume};
    s.loopStart = 0;
    s.loopLength = static_cast<uint16_t>(s.data.size());
    return s;
  };
  // The position in this list is the sample number, counted from 1: the bass is kSawBass, the hat
  // kClosedHat. Lengths must be even, or WriteModule rejects the whole module.
  return {
      looped("warm saw bass", WarmSaw(64, 8), 46),
      looped("soft square lead", SoftSquare(32, 16, 30), 38),
      looped("organ chord", Organ(32, 16), 26),
      ModuleSample{"kick", Kick(1400, 150.0, 48.0), 64},
      ModuleSample{"snare", Snare(1600), 48},
      ModuleSample{"closed hat", HiHat(500), 30},
  };
}

}  // namespace

Module DemoModule() {
  Module m;
  m.title = "quirky bazaar";
  m.channels = kChannels;
  m.samples = Samples();
  m.patterns = Patterns();
  // Indexes into Patterns: the intro comes back between the answer and the turn.
  m.orders = {0, 1, 0, 2};
  m.restart = 0;
  return m;
}

std::vector<uint8_t> DemoModuleBytes() {
  return WriteModule(DemoModule());
}

}  // namespace trombulato::demo
