// The player's list from what its command line names: files as they are, folders by name order
// (and their folders with -r), .m3u and .m3u8 playlists by their entries, and the shuffle.

#include "tools/play/playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

namespace fs = std::filesystem;
using play::ExpandPlaylist;
using testing::TempFolder;

// Parent folders are made first because an ofstream creates none. Binary mode keeps the bytes as
// given, so the "\r\n" in a playlist stays exactly that on every platform.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The paths stay relative because the temporary folder does not exist yet when the cases are
// built; the test body joins them to it. Order and repeats in `modules` count, and `notes` must
// match the notes given one for one.
struct PlaylistCase {
  const char* name;
  std::vector<std::string> named;  // relative to the test's folder
  bool recursive;
  std::vector<std::string> modules;  // relative to the test's folder
  std::vector<std::string> notes;    // parts of the notes, in order
};

// GoogleTest finds this overload by argument-dependent lookup and prints a case by its name
// instead of dumping its bytes.
void PrintTo(const PlaylistCase& c, std::ostream* out) {
  *out << c.name;
}

class Playlists : public ::testing::TestWithParam<PlaylistCase> {};

TEST_P(Playlists, GiveTheModulesInOrderAndSayWhatIsLeftOut) {
  const PlaylistCase& c = GetParam();
  TempFolder dir;
  const fs::path d = dir.path;
  // Each file probes a rule: a.MOD an upper-case ending, mod.zed the name with "mod." in front,
  // notes.txt a file that a folder leaves out. The .keep file is there only so that its folder
  // exists without a module.
  for (const char* file : {"songs/b.mod", "songs/a.MOD", "songs/mod.zed", "songs/notes.txt",
                           "songs/sub/c.mod", "songs/sub/deeper/d.mod", "empty/.keep"}) {
    Write(d / file, "x");
  }
  // The entries mix CRLF, spaces around a name, a blank line, a URL, an absolute path and a
  // folder. Since songs/sub adds its own c.mod, that module is expected twice, and without -r
  // deeper/d.mod is not.
  Write(d / "list.m3u",
        "#EXTM3U\n#EXTINF:12,Someone - B\nsongs/b.mod\r\n  songs/sub/c.mod  \n\n"
        "http://example.org/x.mod\n" +
            (d / "songs/a.MOD").string() + "\nsongs/sub\n");
  // The byte order mark is a literal of its own because the "b" of b.mod is a hex digit and would
  // be read into the \xbf escape. The entry b.mod is found beside the playlist, in songs/.
  Write(d / "songs/list.m3u8",
        "\xef\xbb\xbf"
        "b.mod\nfile://" +
            (d / "songs/mod.zed").string() + "\n");
  Write(d / "loop.m3u", "loop.m3u\n");
  Write(d / "nothing.m3u", "# only a comment\n");
  std::vector<std::string> named;
  for (const std::string& n : c.named) named.push_back((d / n).string());
  const play::PlaylistEntries got = ExpandPlaylist(named, c.recursive);
  std::vector<std::string> expected;
  // Both sides are normalized as text, so a different spelling of the same path does not fail the
  // test, and none.mod needs no file on disk.
  for (const std::string& m : c.modules) expected.push_back((d / m).lexically_normal().string());
  std::vector<std::string> modules;
  for (const std::string& m : got.modules)
    modules.push_back(fs::path(m).lexically_normal().string());
  EXPECT_EQ(modules, expected);
  // This has to stop the test on a mismatch, since the loop below indexes both lists by the same
  // i.
  ASSERT_EQ(got.notes.size(), c.notes.size()) << ::testing::PrintToString(got.notes);
  for (size_t i = 0; i < c.notes.size(); ++i) {
    EXPECT_NE(got.notes[i].find(c.notes[i]), std::string::npos) << got.notes[i];
  }
}

// The lambda makes each case's name part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Named, Playlists,
    ::testing::Values(
        PlaylistCase{
            "FilesAsTheyAre", {"songs/b.mod", "none.mod"}, false, {"songs/b.mod", "none.mod"}, {}},
        PlaylistCase{
            "AFolderByName", {"songs"}, false, {"songs/a.MOD", "songs/b.mod", "songs/mod.zed"}, {}},
        PlaylistCase{"AFolderWithItsFolders",
                     {"songs"},
                     true,
                     {"songs/a.MOD", "songs/b.mod", "songs/mod.zed", "songs/sub/c.mod",
                      "songs/sub/deeper/d.mod"},
                     {}},
        PlaylistCase{"AnEmptyFolder",
                     {"empty", "songs/b.mod"},
                     false,
                     {"songs/b.mod"},
                     {"empty: no module files in it (*.mod, mod.*); -r looks in its folders too"}},
        PlaylistCase{"AnM3u",
                     {"list.m3u"},
                     false,
                     {"songs/b.mod", "songs/sub/c.mod", "songs/a.MOD", "songs/sub/c.mod"},
                     {"list.m3u: http://example.org/x.mod is no file here"}},
        PlaylistCase{"AnM3u8BesideItsFiles",
                     {"songs/list.m3u8"},
                     false,
                     {"songs/b.mod", "songs/mod.zed"},
                     {}},
        PlaylistCase{
            "APlaylistThatNamesItself",
            {"loop.m3u"},
            false,
            {},
            {"loop.m3u: the playlist names itself", "loop.m3u: the playlist names no module"}},
        PlaylistCase{"APlaylistOfNothing",
                     {"nothing.m3u"},
                     false,
                     {},
                     {"nothing.m3u: the playlist names no module"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Playlists, TheShuffleKeepsEveryModuleOnce) {
  std::vector<std::string> list;
  // Counting from 100 keeps every number at three digits, so the list is already in string order;
  // from 0, m10.mod would sort before m2.mod and the last comparison would fail.
  for (int i = 0; i < 20; ++i) list.push_back("m" + std::to_string(100 + i) + ".mod");
  // A fixed seed gives the same random numbers each run, so the check that the order changed
  // cannot fail by chance.
  std::mt19937_64 random(7);
  std::vector<std::string> shuffled = list;
  play::Shuffle(shuffled, random);
  EXPECT_NE(shuffled, list);
  // Sorting undoes the shuffle, so a module lost, doubled or altered shows as a difference from
  // the list.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, list);
}

}  // namespace
}  // namespace trombulato
