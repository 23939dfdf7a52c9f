/*
 * Builds small modules in memory, each aimed at one rule of pattern timing or one effect. Base
 * makes the common skeleton of orders, samples and the EA0 cell; Song then places cells anywhere
 * in it, while Line fills channel 0 from row 0 down, and both build the file's bytes. The builder
 * is passed by value, so a song can prepare its own sample or extra cells before handing it over.
 * The two public lists are made anew on each call, and the lookup by name searches both.
 */
#include "tests/support/tracker_songs.h"

#include <cmath>
#include <initializer_list>

#include "tests/support/module_builder.h"

namespace trombulato::testing {
namespace {

// The extended command: the parameter's high digit picks the effect and the low one is its value,
// so 0x63 is E63, a pattern loop played three more times.
constexpr uint8_t kE = 0x0E;
constexpr uint16_t kWaveBytes = 1024;

// One cell at any place of the song. Sample and period come last so that a cell with only an
// effect can leave them out; 0 in both means no note.
struct Cell {
  int pattern;
  int row;
  int channel;
  uint8_t command;
  uint8_t parameter;
  uint8_t sample = 0;
  uint16_t period = 0;
};

// A square of 16-byte cycles, or a sine of them, 1024 bytes that loop whole.
std::vector<uint8_t> Wave(bool sine) {
  // 64 whole cycles fit the 1024 bytes, so the loop has no seam. At 8363 Hz a cycle of 16 bytes
  // sounds at about 523 Hz.
  std::vector<uint8_t> bytes(kWaveBytes);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const double phase = double(i % 16) / 16.0;
    const double v = sine ? 120.0 * std::sin(2 * M_PI * phase) : (phase < 0.5 ? 120.0 : -120.0);
    // Samples are signed bytes: -120 is stored as 0x88.
    bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(v)));
  }
  return bytes;
}

// Pattern i stands at order i, so a jump to position 2 lands in pattern 2. Channel counts other
// than 6 and 8 get the 4-channel signature.
ModuleBuilder Base(int patterns, uint8_t volume = 64, bool sine = false, int channels = 4) {
  const char* signature = channels == 8 ? "8CHN" : channels == 6 ? "6CHN" : "M.K.";
  ModuleBuilder b(signature);
  b.Title("tracker rules").Restart(127).SetPatternCount(patterns);
  for (int i = 0; i < patterns; ++i) b.Order(i, static_cast<uint8_t>(i));
  b.SongLength(static_cast<uint8_t>(patterns));
  // Loop lengths count words of two bytes: 512 of them cover the whole wave.
  b.Sample(1, Wave(sine), volume, 0, kWaveBytes / 2);
  // Empty records with a loop of one word, as the trackers write them (a peer takes a file with
  // other empty records for another tracker's and plays some effects otherwise).
  for (int number = 2; number <= 31; ++number) b.RecordAt(number).loopLength = 1;
  // No song below puts a cell of its own on row 1 of channel 3, so the EA0 stays in place.
  b.SetCell(0, 1, 3, 0, 0, kE, 0xA0);
  return b;
}

TrackerSong Song(const std::string& name, ModuleBuilder b, std::initializer_list<Cell> cells,
                 bool firstNote = true) {
  if (firstNote) b.SetCell(0, 0, 0, 1, kPeriodC2);
  for (const Cell& c : cells) {
    // SetCell takes sample and period before the effect, the reverse of the order in Cell.
    b.SetCell(c.pattern, c.row, c.channel, c.sample, c.period, c.command, c.parameter);
  }
  return TrackerSong{name, b.Build()};
}

struct Row {
  uint8_t command;
  uint8_t parameter;
  uint8_t sample = 0;
  uint16_t period = 0;
};

// Channel 0 from row 0 on, one row each: row 0 always starts the note on sample 1.
TrackerSong Line(const std::string& name, ModuleBuilder b, std::initializer_list<Row> rows) {
  int row = 0;
  for (const Row& r : rows) {
    const bool first = row == 0;
    // The first entry's own sample and period are ignored; only its effect is used.
    b.SetCell(0, row, 0, first ? 1 : r.sample, first ? kPeriodC2 : r.period, r.command,
              r.parameter);
    ++row;
  }
  return TrackerSong{name, b.Build()};
}

// Each channel in turn starts a note on sample 1 (unlooped) and cuts it on the next row.
TrackerSong ChannelByChannel(const std::string& name, int channels) {
  // Channel c plays on row 1 + 2c and is cut by volume 0 on the row after: channel 7 on rows 15
  // and 16. The unlooped wave lasts 0.122 s, just over a row of 0.12 s, so the notes follow one
  // another without overlapping.
  ModuleBuilder b = Base(1, 64, false, channels);
  b.Sample(1, Wave(false), 64);
  for (int c = 0; c < channels; ++c) {
    b.SetCell(0, 1 + 2 * c, c, 1, kPeriodC2);
    b.SetCell(0, 2 + 2 * c, c, 0, 0, 0x0C, 0);
  }
  return TrackerSong{name, b.Build()};
}

}  // namespace

std::vector<TrackerSong> TrackerTimingSongs() {
  std::vector<TrackerSong> songs;
  songs.push_back(Song("plain", Base(1), {}));
  // Rows 0 to 7 are played four times: 32 rows and the other 56 make 88, or 10.56 s against 7.68 s
  // for the plain song.
  songs.push_back(Song("loop_basic", Base(1), {{0, 0, 1, kE, 0x60}, {0, 7, 1, kE, 0x63}}));
  songs.push_back(Song("loop_without_start", Base(1), {{0, 7, 1, kE, 0x62}}));
  songs.push_back(
      Song("loop_nested_channels", Base(1),
           {{0, 0, 1, kE, 0x60}, {0, 15, 1, kE, 0x61}, {0, 4, 2, kE, 0x60}, {0, 7, 2, kE, 0x62}}));
  songs.push_back(
      Song("loop_nested_one_channel", Base(1),
           {{0, 0, 1, kE, 0x60}, {0, 4, 1, kE, 0x60}, {0, 7, 1, kE, 0x62}, {0, 15, 1, kE, 0x61}}));
  songs.push_back(Song("loop_last_row", Base(1), {{0, 60, 1, kE, 0x60}, {0, 63, 1, kE, 0x63}}));
  songs.push_back(
      Song("loop_two_channels_one_row", Base(1),
           {{0, 0, 1, kE, 0x60}, {0, 7, 1, kE, 0x61}, {0, 0, 2, kE, 0x60}, {0, 7, 2, kE, 0x62}}));
  songs.push_back(
      Song("loop_start_after_end", Base(1),
           {{0, 2, 1, kE, 0x60}, {0, 3, 1, kE, 0x61}, {0, 4, 1, kE, 0x60}, {0, 6, 1, kE, 0x61}}));
  songs.push_back(Song("loop_again_without_start", Base(1),
                       {{0, 0, 1, kE, 0x60}, {0, 3, 1, kE, 0x61}, {0, 8, 1, kE, 0x61}}));
  songs.push_back(
      Song("loop_start_in_pattern_before", Base(2), {{0, 10, 1, kE, 0x60}, {1, 5, 1, kE, 0x62}}));
  songs.push_back(Song("loop_and_break", Base(2),
                       {{0, 0, 1, kE, 0x60}, {0, 7, 1, kE, 0x62}, {0, 7, 2, 0x0D, 0x10}}));
  // EE3 holds row 5 for three more row times, 67 in all. The delay songs after it change one thing
  // each: the length, a note on the row, a second delay, or another effect beside it.
  songs.push_back(Song("delay", Base(1), {{0, 5, 1, kE, 0xE3}}));
  songs.push_back(Song("delay_longest", Base(1), {{0, 5, 1, kE, 0xEF}}));
  songs.push_back(Song("delay_with_note", Base(1), {{0, 5, 1, kE, 0xE3, 1, kPeriodC2}}));
  songs.push_back(Song("delay_two_channels", Base(1), {{0, 5, 1, kE, 0xE2}, {0, 5, 2, kE, 0xE4}}));
  songs.push_back(Song("delay_last_row", Base(2), {{0, 63, 1, kE, 0xE2}}));
  songs.push_back(Song("delay_and_break", Base(2), {{0, 5, 1, kE, 0xE2}, {0, 5, 2, 0x0D, 0x10}}));
  // Four patterns keep the jump's target, position 2, apart from position 1, where the song would
  // go next anyway.
  songs.push_back(Song("delay_and_jump", Base(4), {{0, 5, 1, kE, 0xE2}, {0, 5, 2, 0x0B, 0x02}}));
  songs.push_back(Song("delay_and_loop", Base(1),
                       {{0, 0, 1, kE, 0x60}, {0, 3, 1, kE, 0x62}, {0, 3, 2, kE, 0xE2}}));
  songs.push_back(Song("delay_at_loop_start", Base(1),
                       {{0, 3, 1, kE, 0x60}, {0, 3, 2, kE, 0xE2}, {0, 5, 1, kE, 0x61}}));
  songs.push_back(Song("delay_and_speed", Base(1), {{0, 5, 1, kE, 0xE2}, {0, 5, 2, 0x0F, 0x03}}));
  songs.push_back(Song("delay_at_speed_1", Base(1), {{0, 0, 1, 0x0F, 0x01}, {0, 5, 2, kE, 0xE3}}));
  // F parameters from 32 up set the tempo, so 32 is the slowest. A tick lasts 2.5 / bpm seconds:
  // 20 ms at 125, which matches the plain song, and 78.125 ms at 32.
  for (int bpm : {32, 97, 112, 125, 127, 255}) {
    songs.push_back(Song("tempo_" + std::to_string(bpm), Base(1),
                         {{0, 0, 1, 0x0F, static_cast<uint8_t>(bpm)}}));
  }
  songs.push_back(Song("tempo_97_from_row_32", Base(1), {{0, 32, 1, 0x0F, 97}}));
  songs.push_back(Song("speed_0", Base(1), {{0, 10, 1, 0x0F, 0x00}}));
  songs.push_back(Song("break_to_row_9", Base(3), {{0, 10, 1, 0x0D, 0x09}}));
  // A break's parameter is read as two decimal digits, 10 * high + low: 0x3F gives 30 + 15 = 45,
  // not 63. By the same sum 0x64 gives 64, one past the last row.
  songs.push_back(Song("break_to_row_45", Base(3), {{0, 10, 1, 0x0D, 0x3F}}));
  songs.push_back(Song("break_to_row_63", Base(3), {{0, 10, 1, 0x0D, 0x63}}));
  songs.push_back(Song("break_past_last_row", Base(2), {{0, 10, 1, 0x0D, 0x64}}));
  songs.push_back(
      Song("break_two_channels", Base(3), {{0, 10, 1, 0x0D, 0x20}, {0, 10, 2, 0x0D, 0x10}}));
  // The same jump and break stand on one row in both channel orders, here and in the next song,
  // since the channels are read from left to right and the later one may override the earlier.
  songs.push_back(
      Song("jump_then_break", Base(4), {{0, 10, 1, 0x0B, 0x02}, {0, 10, 2, 0x0D, 0x10}}));
  songs.push_back(
      Song("break_then_jump", Base(4), {{0, 10, 1, 0x0D, 0x10}, {0, 10, 2, 0x0B, 0x02}}));
  return songs;
}

std::vector<TrackerSong> TrackerEffectSongs() {
  std::vector<TrackerSong> songs;
  const auto sine = [] { return Base(1, 64, true); };
  // Half volume leaves room both ways: a tremolo of depth 8 swings by up to 31, between 1 and 63,
  // and is not clipped at 0 or 64.
  const auto quiet = [] { return Base(1, 32); };
  const Row note{0, 0, 1, kPeriodC2};
  // 0x48 is speed 4 and depth 8; the rows with parameter 0 go on with the remembered values.
  songs.push_back(Line("vibrato", sine(), {{0, 0}, {4, 0x48}, {4, 0}, {4, 0}, {4, 0}, {0, 0}}));
  songs.push_back(Line("vibrato_ramp", sine(), {{kE, 0x41}, {4, 0x48}, {4, 0}, {4, 0}, {4, 0}}));
  songs.push_back(Line("vibrato_square", sine(), {{kE, 0x42}, {4, 0x48}, {4, 0}, {4, 0}, {4, 0}}));
  songs.push_back(Line("vibrato_new_note", sine(), {{4, 0x48}, {4, 0}, {4, 0, 1, kPeriodC2}}));
  songs.push_back(
      Line("vibrato_keeps_phase", sine(), {{kE, 0x44}, {4, 0x48}, {4, 0, 1, kPeriodC2}, {4, 0}}));
  songs.push_back(Line("arpeggio", sine(), {{0, 0x47}, {0, 0x47}, {0, 0}, {0, 0x47}, {0x0A, 0}}));
  songs.push_back(Line("tremolo", quiet(), {{0, 0}, {7, 0x48}, {7, 0}, {7, 0}, {7, 0}, {0, 0}}));
  songs.push_back(Line("tremolo_ramp", quiet(), {{kE, 0x71}, {7, 0x48}, {7, 0}, {7, 0}, {7, 0}}));
  songs.push_back(Line("tremolo_square", quiet(), {{kE, 0x72}, {7, 0x48}, {7, 0}, {7, 0}, {7, 0}}));
  songs.push_back(Line("glissando", sine(),
                       {{kE, 0x31}, {3, 0x08, 0, kPeriodC3}, {3, 0}, {3, 0}, {3, 0}, {3, 0}}));
  // The finetune digit is signed: 7 is +7 and 0xF is -1.
  songs.push_back(
      Line("finetune", sine(), {{kE, 0x57}, {0, 0}, note, {kE, 0x5F}, {0, 0, 0, kPeriodC2}, note}));
  // 0x21 and 0x12 fill both digits of a volume slide, up and down at once, so the song shows which
  // one wins.
  songs.push_back(
      Line("slides", quiet(), {{4, 0x11}, {6, 0x21}, {6, 0x12}, {0x0A, 0x21}, {5, 0x21}}));
  songs.push_back(Line("note_cut", quiet(), {{0, 0}, {kE, 0xC2}, note, {kE, 0xC0}, note}));
  songs.push_back(Line("pans", quiet(),
                       {{8, 0x00},
                        {8, 0x40},
                        {8, 0x80},
                        {8, 0xC0},
                        {8, 0xFF},
                        {kE, 0x80},
                        {kE, 0x84},
                        {kE, 0x88},
                        {kE, 0x8C},
                        {kE, 0x8F}}));
  // A sample that sounds 61 ms and then is silent: each retrigger shows as a new start.
  ModuleBuilder once = Base(1, 64);
  std::vector<uint8_t> burst(kWaveBytes, 0);
  for (size_t i = 0; i < burst.size() / 2; ++i) burst[i] = 100;
  once.Sample(1, burst, 64);
  songs.push_back(
      Line("retrigger", once, {{0, 0}, {kE, 0x93}, {kE, 0x93, 1, kPeriodC2}, {kE, 0x90}}));
  // Bytes 0-255 at +100, 256-511 silent, 512 on at -100: where a note starts shows at once.
  ModuleBuilder offsets = Base(1, 64);
  std::vector<uint8_t> steps(kWaveBytes, 0);
  // 156 is -100 as a signed byte. Offsets count 256 bytes, so 902 starts at byte 512 in the
  // negative part, while a note without an offset opens at +100.
  for (size_t i = 0; i < steps.size(); ++i) steps[i] = i < 256 ? 100 : i < 512 ? 0 : 156;
  offsets.Sample(1, steps, 64);
  songs.push_back(Line("offset_memory", offsets,
                       {{9, 0x02}, {0, 0}, {9, 0x00, 1, kPeriodC2}, {0, 0}, {0, 0, 1, kPeriodC2}}));
  // A pattern delay's repeat of row 1 (EE1 on channel 1): what the row's effect does then.
  ModuleBuilder slide = Base(1, 40);
  // The delay sits on channel 1 because Line writes channel 0. From volume 40 a slide of 4 on five
  // ticks leaves 20, so a slide in the repeat still shows.
  slide.SetCell(0, 1, 1, 0, 0, kE, 0xE1);
  songs.push_back(Line("delay_volume_slide", slide, {{0, 0}, {0x0A, 0x04}, {0, 0}}));
  ModuleBuilder arpeggio = Base(1, 64, true);
  arpeggio.SetCell(0, 1, 1, 0, 0, kE, 0xE1);
  songs.push_back(Line("delay_arpeggio", arpeggio, {{0, 0}, {0, 0x47}, {0, 0}}));
  songs.push_back(ChannelByChannel("pans_4_channels", 4));
  songs.push_back(ChannelByChannel("pans_6_channels", 6));
  songs.push_back(ChannelByChannel("pans_8_channels", 8));
  return songs;
}

std::vector<uint8_t> TrackerSongNamed(const std::string& name) {
  for (const auto& list : {TrackerTimingSongs(), TrackerEffectSongs()}) {
    for (const TrackerSong& s : list) {
      if (s.name == name) return s.bytes;
    }
  }
  return {};
}

}  // namespace trombulato::testing
