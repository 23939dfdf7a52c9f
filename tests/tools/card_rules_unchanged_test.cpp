// Under the card rules, the rules trombulato plays by unless a tool is told otherwise, a default
// render is what it was when the tools had one rule set (commit 73a1370): the 48 kHz WAV file,
// the port trace and the tick log of the demo, of every built song of the tracker rules' tests
// and of every fetched module, byte for byte. The table holds the SHA-256 prefixes of the module
// and of the three files, recorded with that commit's trombulato-render, as
//   trombulato-render MODULE -o a.wav --trace t.txt --ticks k.txt
// A module whose own hash differs is another fixture (a builder or a fetched package changed), and
// is said as such rather than as a change of the render.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fetched_modules.h"
#include "tests/support/tracker_songs.h"
#include "tests/tools/in_process.h"
#include "tests/tools/tool_process.h"
#include "tools/make-demo/demo_song.h"
#include "tools/render/render_command.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutcome;
using testing::TempFolder;

// Renders modules through the render command and compares SHA-256 prefixes of what it writes with
// recorded ones. A row of kRecorded becomes one parameterized test: its Source picks where the
// module's bytes come from, the bytes go into a fresh folder as song.mod, RenderCommand runs
// there, and HashPrefixes reads back the hashes of module and outputs. The module's hash is
// checked before the outputs', since they mean nothing for another input. A second, plain test
// takes the demo through a few gain and stereo settings and compares the sound alone.
enum class Source { kDemo, kBuilt, kFetched };

// Rows fill this by position, and the last four fields are all strings of 16 hex digits, so two
// hashes in the wrong order still compile and show up only as failing comparisons.
struct Recorded {
  Source source;
  // For a built song the name must end in a four-character extension, which BuiltSong cuts off;
  // for a fetched file it must equal the file name without its folder. The demo's is only a label.
  // It also becomes the test's name, so no two rows may share one.
  const char* module;  // the built song's or the fetched file's name
  // Compared first and fatally: when it differs, the three hashes after it are not looked at.
  const char* moduleHash;
  const char* sound;
  const char* trace;
  const char* ticks;
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// Recorded. Without it a parameter would be printed as the raw bytes of the struct, here mostly
// pointers, which say nothing about the module.
void PrintTo(const Recorded& r, std::ostream* out) {
  *out << r.module;
}

// Equal output hashes in different rows are no copying slip: delay.mod, loop_basic.mod,
// speed_0.mod and tempo_125.mod differ as modules yet share all three outputs with plain.mod. The
// tick log can tell songs apart that the other two cannot: break_then_jump.mod and
// break_two_channels.mod have the same sound 6f0ce33deca939d8 and trace cd085911fc503708, but
// ticks d8b6c0a6a6a211c7 and 593edd2d737993f8.
const Recorded kRecorded[] = {
    {Source::kDemo, "demo", "82f6e67db6460c34", "d52cb17f3ae46b04", "dc75c227967b5f33",
     "842cf0c3ae2f5026"},
    {Source::kBuilt, "arpeggio.mod", "9c1024279728e967", "90ecd5977e9f626b", "9eebe0249dda3619",
     "9d4f61b0d051f5f6"},
    {Source::kBuilt, "break_past_last_row.mod", "e950df790de86486", "c8a9bdf8b45d924f",
     "32befa45f4724946", "085922324d0f8241"},
    {Source::kBuilt, "break_then_jump.mod", "45c2355a0d0c7eea", "6f0ce33deca939d8",
     "cd085911fc503708", "d8b6c0a6a6a211c7"},
    {Source::kBuilt, "break_to_row_45.mod", "bd2066825026d5fc", "b5d7e557a5999d93",
     "7f3e2226ab042cbd", "108913f25fff1778"},
    {Source::kBuilt, "break_to_row_63.mod", "0017e0ee728d1172", "9952b3cc8f2e17f8",
     "fb72a2fcfc60a771", "945b31c70ef6a875"},
    {Source::kBuilt, "break_to_row_9.mod", "4c64a816692caf75", "c9750017cc8516ee",
     "f9278337153971bc", "64eaa18ed1b26351"},
    {Source::kBuilt, "break_two_channels.mod", "94e8a6c8e7f71c8e", "6f0ce33deca939d8",
     "cd085911fc503708", "593edd2d737993f8"},
    {Source::kBuilt, "delay.mod", "ba2ec52962394d29", "2ca2abf3aae9c041", "b0ae45d30be197c5",
     "7f53e6f456f54fe9"},
    {Source::kBuilt, "delay_and_break.mod", "cc1a529f7d4eb3ca", "d369db6721e10e7f",
     "63e6d0307db1b653", "966887cd32e91c5a"},
    {Source::kBuilt, "delay_and_jump.mod", "5f7ac5ba94e2b812", "7be5b731bd9d50e0",
     "7d4c98796a9c6748", "1263bea20a63f6c8"},
    {Source::kBuilt, "delay_and_loop.mod", "469b617d01952dd9", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "delay_and_speed.mod", "73e3cee315f0028b", "ef45935db06c0dd2",
     "71bb0c927fa23e70", "87bdfbb83ccc8dac"},
    {Source::kBuilt, "delay_arpeggio.mod", "6006271f4a24c3b4", "6bc9e4addc96e28b",
     "5bbb63870b936a52", "d8a4068679067ac9"},
    {Source::kBuilt, "delay_at_loop_start.mod", "106ea99c7462e0ed", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "delay_at_speed_1.mod", "dbf4c2d9198da069", "d1780de7264a4a4a",
     "059a3d545d47df7e", "02d61c2db1fb5f11"},
    {Source::kBuilt, "delay_last_row.mod", "347af2f4f5fb9fae", "6a44a76c19bd0f22",
     "45bc7fb8798f9d68", "7427d5d410243fb3"},
    {Source::kBuilt, "delay_longest.mod", "19b1f7c51f1e7a58", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "delay_two_channels.mod", "35048c22c5ae12bf", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "delay_volume_slide.mod", "742bece9a3c9350a", "8381a4ad13ae658a",
     "a7d70de88cca9d1c", "1e7618b15547cbbb"},
    {Source::kBuilt, "delay_with_note.mod", "9525a7d478102a7b", "ae1becc1e15ae4ad",
     "eaf25c566d79fc8b", "4359c99fa7844a1e"},
    {Source::kBuilt, "finetune.mod", "d9879a45bfd739b6", "f6999d79b89def30", "1c9b75dbb7c562a3",
     "eae947f60f144d60"},
    {Source::kBuilt, "glissando.mod", "f7febbb664ec9e38", "c3f2e199aeadb4ce", "787162cfd40ee730",
     "581ffbdd50b060ba"},
    {Source::kBuilt, "jump_then_break.mod", "a653d01c38e24986", "6f0ce33deca939d8",
     "cd085911fc503708", "d8b6c0a6a6a211c7"},
    {Source::kBuilt, "loop_again_without_start.mod", "3c86a9b184b12582", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "loop_and_break.mod", "ba04731e37ded8b1", "251f34040ea2c5fa",
     "251fed13ad66072c", "80ac291f0a87be8c"},
    {Source::kBuilt, "loop_basic.mod", "13b16f57dcce0dcc", "2ca2abf3aae9c041", "b0ae45d30be197c5",
     "7f53e6f456f54fe9"},
    {Source::kBuilt, "loop_last_row.mod", "c7eeef31e7fba63a", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "loop_nested_channels.mod", "f803a6ca71274bf5", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "loop_nested_one_channel.mod", "c7cf3291c1c09bc4", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "loop_start_after_end.mod", "e92bf5b4ea9e740d", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "loop_start_in_pattern_before.mod", "fa8a6493efb2677a", "6a44a76c19bd0f22",
     "45bc7fb8798f9d68", "7427d5d410243fb3"},
    {Source::kBuilt, "loop_two_channels_one_row.mod", "073f8ae027b61d8c", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "loop_without_start.mod", "3794ee123c34e74c", "2ca2abf3aae9c041",
     "b0ae45d30be197c5", "7f53e6f456f54fe9"},
    {Source::kBuilt, "note_cut.mod", "1a945cd2999e5854", "a3d0c95823479a7f", "a8de627a9b1143d7",
     "d7c4801df0b2968f"},
    {Source::kBuilt, "offset_memory.mod", "b45dbcfdd42d999d", "aa2e1fd0ed3480cb",
     "12e396f31b38216d", "49df7ac4291ed547"},
    {Source::kBuilt, "pans.mod", "f297d829db3c6334", "9c8179dcdb8b5140", "35e9287aa8dd85f8",
     "84d2056cb286971c"},
    {Source::kBuilt, "pans_4_channels.mod", "0ddac5d50380b58a", "8f3a8261d9948a24",
     "d76db7771b883b1f", "4b26c29fc99de140"},
    {Source::kBuilt, "pans_6_channels.mod", "8dfbbdf9b3bcf60b", "c305a07f56670677",
     "1f9d356420a234d2", "6d4971a3fd9d6b5f"},
    {Source::kBuilt, "pans_8_channels.mod", "6710649746177820", "229a17fbd828eb1e",
     "59b455fa30d9dde1", "2bc864e4ef150aa0"},
    {Source::kBuilt, "plain.mod", "c561470bba99492c", "2ca2abf3aae9c041", "b0ae45d30be197c5",
     "7f53e6f456f54fe9"},
    {Source::kBuilt, "retrigger.mod", "87dacddd368bba41", "95d14ba13bcefae4", "a948b1c32a5459d1",
     "87bcd16ba7a3cd61"},
    {Source::kBuilt, "slides.mod", "c9010b12e01a8127", "3034c0566ee24070", "a428c7effaf23254",
     "d4d114f5bf776fbd"},
    {Source::kBuilt, "speed_0.mod", "6a306fee7eaa3964", "2ca2abf3aae9c041", "b0ae45d30be197c5",
     "7f53e6f456f54fe9"},
    {Source::kBuilt, "tempo_112.mod", "89c27ca9ffdc0351", "9df338e345c26bb3", "a9e25c80ecd3e377",
     "ebffe0e95630d2ec"},
    {Source::kBuilt, "tempo_125.mod", "891171f557eacc01", "2ca2abf3aae9c041", "b0ae45d30be197c5",
     "7f53e6f456f54fe9"},
    {Source::kBuilt, "tempo_127.mod", "c327a63d34f9ea24", "2ca2abf3aae9c041", "b0ae45d30be197c5",
     "7f53e6f456f54fe9"},
    {Source::kBuilt, "tempo_255.mod", "dc18e435168e396a", "69560eb05530aa7b", "5064b5b92489189b",
     "d75c4f66bef4e04f"},
    {Source::kBuilt, "tempo_32.mod", "f6d70efe646b2428", "c87f98d495e19a1c", "43d5ca0462da15da",
     "0122b864c456a4a0"},
    {Source::kBuilt, "tempo_97.mod", "68fa19741dd282e0", "bdb69de1a273adb3", "de965a4544a0f88a",
     "572b4d6dceee41c5"},
    {Source::kBuilt, "tempo_97_from_row_32.mod", "7305bad38ee64c5e", "e662b6b463337c8f",
     "b472615495e7a9de", "189640b207221c15"},
    {Source::kBuilt, "tremolo.mod", "58c9319d1a64a59a", "9c8179dcdb8b5140", "35e9287aa8dd85f8",
     "84d2056cb286971c"},
    {Source::kBuilt, "tremolo_ramp.mod", "07d9393ccfaf0a13", "9c8179dcdb8b5140", "35e9287aa8dd85f8",
     "84d2056cb286971c"},
    {Source::kBuilt, "tremolo_square.mod", "20aebd0365a3cd7e", "9c8179dcdb8b5140",
     "35e9287aa8dd85f8", "84d2056cb286971c"},
    {Source::kBuilt, "vibrato.mod", "134797c579b41d34", "64d0303de8f05a4a", "94f143c3a8708d33",
     "20faeb899a07fcf1"},
    {Source::kBuilt, "vibrato_keeps_phase.mod", "ea6ef855c9dba10c", "ce9a33f1c8ecd474",
     "0c15b6cb79ea4ebf", "a50b41cbff640714"},
    {Source::kBuilt, "vibrato_new_note.mod", "8b9dcfa95877f255", "4d46c7b727dfbc52",
     "d361a81cee279049", "634c23928f58c25f"},
    {Source::kBuilt, "vibrato_ramp.mod", "db1c6861d555805a", "64d0303de8f05a4a", "94f143c3a8708d33",
     "20faeb899a07fcf1"},
    {Source::kBuilt, "vibrato_square.mod", "96bed09759ec3c85", "64d0303de8f05a4a",
     "94f143c3a8708d33", "20faeb899a07fcf1"},
    {Source::kFetched, "finally.mod", "2dba792e84d1c4a9", "bbee8715d159c5c3", "a810172697c96fab",
     "57dcaa173927f83a"},
    {Source::kFetched, "hiscore.mod", "8532a8b14fa736f5", "e18af59949e79355", "a2343132af0ca27f",
     "4e5c0c86b974db57"},
    {Source::kFetched, "hiscreen.mod", "4a92d5da263a7315", "94d6318d092fcb27", "ba81f9758bab6b69",
     "a61f5324472ab2aa"},
    {Source::kFetched, "kaupunki.mod", "c675b06951ec6508", "ab516a6232605f5c", "bd93ed3008288197",
     "0dcd426e0f5ea5eb"},
    {Source::kFetched, "klovninarki.mod", "ebdf04d28ef1707d", "102f2f42ffa0fb39",
     "7e4818bbe7400c44", "01707cd3980749f7"},
    {Source::kFetched, "4est_fulla3s.mod", "06cb92dfded1c7a8", "a641a117cda3a015",
     "0cf43b39e08bd1b7", "d4ca7c705da45ced"},
    {Source::kFetched, "front_1.mod", "54564f71b2170ce0", "08d6d29687f67958", "2684eec61c3aad52",
     "f2c8db82752e3c61"},
    {Source::kFetched, "getzznew.mod", "158bdb795c4ba8dc", "4e95362da160a862", "27ac73c27da6f063",
     "63ca31ce1df377ef"},
    {Source::kFetched, "magic.mod", "8e9a3b2bce2d91c1", "7b82af945f0d7b4e", "54df572dd98b99e4",
     "4f2e838c83d3415a"},
    {Source::kFetched, "ramcharg.mod", "a0f97e95bcba1d5b", "28f9e7192e684e52", "8085e014e0754406",
     "9053c67b9f3056c9"},
    {Source::kFetched, "area1-game.mod", "1d727a410b46677a", "b294df163fccece4", "cf1349d6eac0d5f9",
     "755d580a603342cb"},
    {Source::kFetched, "area2-game.mod", "29932388233b03b7", "a5c78a3f71af89b4", "9cb784126fe78467",
     "6936f34291e96121"},
    {Source::kFetched, "area3-game.mod", "c27e18b93a329dd5", "28c50af4347f5f4e", "7e0d50f6b980b166",
     "e5c41bffd38e1819"},
    {Source::kFetched, "area4-game.mod", "14b3a360116eb727", "773593ab6d82de1d", "72532bc048dd2ddd",
     "99329baba0146c07"},
    {Source::kFetched, "area5-game.mod", "135f1b15e7206d00", "eb74ee35531a07d3", "33ab71334cd6e146",
     "74d6e488733e8f05"},
    {Source::kFetched, "fridge-in-space_from_reg-zbb.mod", "b3f6c38c11b5738e", "7969143abe676859",
     "ba3efc5d958a4a41", "33ba8e449e8b3126"},
    {Source::kFetched, "gardien-go.mod", "bb849e8a05df5a01", "49605d884d3e505a", "82733c7b335b44e1",
     "d62e249199b66fec"},
    {Source::kFetched, "high-score.mod", "a83e190d43a47fc2", "84b3447b10f8273b", "86d0594b4ff02669",
     "7c714c2ecac81981"},
    {Source::kFetched, "in-game-music-1_reg.mod", "fc78e626b2727230", "1647947faa20cd6e",
     "c08cfe0ba900d84b", "065886c40d359ab1"},
    {Source::kFetched, "mon-lapin_reg-zbb.mod", "585e039f4e40a468", "08c82e3ced2cc21b",
     "70fb8cc9941c6483", "3806a559c2c0f240"},
    {Source::kFetched, "over-theme.mod", "0b23ec722116bf75", "b67955c752a05b9a", "ce3a27c275b91470",
     "9406c9f3c6608797"},
    {Source::kFetched, "tecno-winn.mod", "2d418f10f7da2a3f", "b0e053d3a0554a11", "597f7063b82ec9b5",
     "7effd4471b16a0b1"},
    {Source::kFetched, "tecnoballz.mod", "5f0c1cdea8e2b65d", "1a5d37d7bdfbd38b", "c1e51aa7f9bfeb01",
     "7732d68106ec19b0"},
    {Source::kFetched, "termigator_reg-zbb.mod", "0161e3292a2a5e0f", "c9c9549469e6c75f",
     "6953f1ac40bd05d8", "e54a4a80f608162f"},
};

// The first 16 hex digits of each file's SHA-256, by name, from coreutils' sha256sum.
std::map<std::string, std::string> HashPrefixes(const fs::path& folder,
                                                const std::vector<std::string>& files) {
  // The program gets bare names and runs in the folder, and sha256sum repeats names as they were
  // given, so the map's keys are those same bare names rather than full paths.
  const ProcessOutcome run = testing::RunProgram("sha256sum", files, folder);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not compile
  // in a function that returns one. The caller therefore goes on with whatever was parsed; a file
  // that could not be read has no entry in the map.
  EXPECT_EQ(run.status, 0) << "sha256sum (coreutils) did not run: " << run.err;
  std::map<std::string, std::string> hashes;
  size_t at = 0;
  // Takes the output a line at a time: `end` is the next line feed and `at` moves to just past it.
  // Text after the last line feed would be left out, but sha256sum ends each of its lines with
  // one. Empty output gives an empty map.
  for (size_t end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = run.out.substr(at, end - at);
    // A line is 64 hex digits, a space, a space or an asterisk for the mode, then the name, which
    // so begins at index 64 + 2 = 66. For a.wav the line has 71 characters: substr(66) is "a.wav"
    // and substr(0, 16) the prefix kept. The size test keeps shorter lines from making substr
    // throw and drops a line without a name.
    if (line.size() > 66) hashes[line.substr(66)] = line.substr(0, 16);
  }
  return hashes;
}

std::vector<uint8_t> BuiltSong(const std::string& file) {
  // TrackerSongNamed takes the name without its extension: "plain.mod" has 9 characters, so the
  // first 5, "plain", are passed on.
  return testing::TrackerSongNamed(file.substr(0, file.size() - 4));
}

// Holds no state of its own; it exists to hand a Recorded to the TEST_P below.
class CardRulesUnchanged : public ::testing::TestWithParam<Recorded> {};

// The order matters: get the bytes, write them, render, hash, then compare the module before its
// outputs. Each step that the later ones rest on is fatal, so a failure is reported where it began
// and not as three wrong hashes.
TEST_P(CardRulesUnchanged, RenderTraceAndTicksAsAtTheStartingCommit) {
  const Recorded& r = GetParam();
  TempFolder dir;
  // Stays empty until a source fills it, which is how the fetched case notices that no file had
  // the wanted name.
  std::vector<uint8_t> bytes;
  switch (r.source) {
    case Source::kDemo: bytes = demo::DemoModuleBytes(); break;
    case Source::kBuilt: bytes = BuiltSong(r.module); break;
    case Source::kFetched: {
      // An empty list means that no modules were fetched at all, which is treated apart from a
      // list that lacks this one file.
      const std::vector<fs::path> fetched = testing::FetchedModules();
      if (fetched.empty()) {
        // FAIL and GTEST_SKIP both return from the test. Where InCi() is true, absent modules are
        // thus an error and cannot pass unnoticed as a skip; elsewhere the test is skipped and the
        // demo and built rows still run.
        if (testing::InCi()) FAIL() << testing::MissingModulesMessage();
        GTEST_SKIP() << testing::MissingModulesMessage();
      }
      for (const fs::path& path : fetched) {
        // Only the last part of the path is compared, so the folder a module lies in does not
        // matter. The loop does not stop at a match: of two files with the same name, the later
        // one in the list is used.
        if (path.filename() == r.module) bytes = testing::ReadWholeFile(path);
      }
      // Fails for a name not found, even outside CI, since other modules are there and a row
      // without its file is a mismatch between table and folder. A file of no bytes ends here too.
      ASSERT_FALSE(bytes.empty()) << r.module << " is not among the fetched modules in "
                                  << testing::FetchedModulesDir();
      break;
    }
  }
  // Every row is rendered under this one name, so the command line and the names to hash are the
  // same whatever the source.
  testing::WriteFile(dir.path / "song.mod", bytes);
  // No option that shapes the sound or picks the rules is passed, since the defaults are what is
  // being tested; the options here only name the files to write.
  const ProcessOutcome run = testing::RunInProcess(
      render::RenderCommand, "trombulato-render",
      {"song.mod", "-o", "a.wav", "--trace", "t.txt", "--ticks", "k.txt"}, dir.path);
  // Fatal, with the command's own error text, because after a failed render the output files may
  // be missing or partial.
  ASSERT_EQ(run.status, 0) << run.err;
  // Not const, as operator[] is used below and may insert. A file without a hash then reads as an
  // empty string, which equals none of the recorded prefixes, so a missing output fails instead of
  // passing.
  std::map<std::string, std::string> hash =
      HashPrefixes(dir.path, {"song.mod", "a.wav", "t.txt", "k.txt"});
  ASSERT_EQ(hash["song.mod"], r.moduleHash) << r.module << " is not the module recorded";
  // The three outputs are checked without stopping, so one run shows which of them changed: a new
  // sound hash beside an unchanged trace, for example, puts the difference after the port writes.
  EXPECT_EQ(hash["a.wav"], r.sound) << "the sound";
  EXPECT_EQ(hash["t.txt"], r.trace) << "the port trace";
  EXPECT_EQ(hash["k.txt"], r.ticks) << "the tick log";
}

// Makes one test per row, such as
// Modules/CardRulesUnchanged.RenderTraceAndTicksAsAtTheStartingCommit/plain_mod, so a single
// module can be run with a filter.
INSTANTIATE_TEST_SUITE_P(Modules, CardRulesUnchanged, ::testing::ValuesIn(kRecorded),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // refuses duplicates: "area1-game.mod" becomes "area1_game_mod". Two
                           // names that differ only in punctuation would collide.
                           std::string name = info.param.module;
                           for (char& c : name) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char above 127 can have.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Gain and stereo width at levels the limiter leaves alone (at or below 0 dB, or with it off) are
// applied to the converted frames as they always were: the demo's shaped renders, recorded with
// the same commit's trombulato-render (which had no --limiter: its saturating gain is "off").
struct ShapedRecord {
  // Command-line words, an option and its value each separate, added after the module and output
  // names.
  std::vector<std::string> options;
  const char* sound;
};

// A plain test beside the parameterized ones: it has no Modules/ prefix, so a filter on that
// prefix leaves it out. The module's own hash is not compared here; the demo row of kRecorded does
// that for the same DemoModuleBytes().
TEST(CardRulesUnchanged, ShapedRendersAsAtTheStartingCommit) {
  const ShapedRecord records[] = {
      {{"--gain", "-6", "--stereo", "150"}, "8effc22a053c90eb"},
      {{"--stereo", "40"}, "3edddfe5a5d2f2bf"},
      {{"--gain", "4", "--stereo", "0", "--limiter", "off"}, "da9c65767a274415"},
  };
  for (const ShapedRecord& r : records) {
    // A new folder for each record, so an a.wav left by the one before can never be hashed in
    // place of this one's.
    TempFolder dir;
    testing::WriteFile(dir.path / "song.mod", demo::DemoModuleBytes());
    std::vector<std::string> args = {"song.mod", "-o", "a.wav"};
    // For the second record the words become song.mod -o a.wav --stereo 40.
    args.insert(args.end(), r.options.begin(), r.options.end());
    const ProcessOutcome run =
        testing::RunInProcess(render::RenderCommand, "trombulato-render", args, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    // Does not stop the loop, so the other records are still rendered, and the options printed
    // with a failure tell which one it was.
    EXPECT_EQ(HashPrefixes(dir.path, {"a.wav"})["a.wav"], r.sound)
        << ::testing::PrintToString(r.options);
  }
}

}  // namespace
}  // namespace trombulato
