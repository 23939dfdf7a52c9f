#pragma once
// What the player's command line names, made into the modules it plays in turn: a file is
// itself; a folder gives its module files (*.mod and the Amiga's mod.*, in any case) in name
// order, and with -r those of its folders too, each folder's after its files; an .m3u or .m3u8
// playlist gives its entries (comments and #EXT lines left out, a relative path taken from the
// playlist's own folder, a folder or another playlist in it expanded as on the command line).
// --shuffle then puts the whole list in a random order.

#include <random>
#include <string>
#include <vector>

namespace trombulato::play {

struct PlaylistEntries {
  std::vector<std::string> modules;  // in playing order
  std::vector<std::string> notes;    // what was left out, and why (for people)
};

PlaylistEntries ExpandPlaylist(const std::vector<std::string>& named, bool recursive);

// The list in a random order: each order as likely as any other.
void Shuffle(std::vector<std::string>& modules, std::mt19937_64& random);

}  // namespace trombulato::play
