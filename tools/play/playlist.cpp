/*
 * Walks the named paths depth first into one flat list. Each path is sorted into folder, playlist
 * or single file, and a playlist's lines go back through the same sorting, so whatever they name
 * is expanded in place. Modules and notes gather in one shared result, in the order they are met.
 * A folder or playlist that cannot be read costs a note, and the walk goes on with the next path.
 */
#include "tools/play/playlist.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/common/visible_name.h"

namespace trombulato::play {
namespace {

namespace fs = std::filesystem;
using tools::VisibleName;

// A playlist that names itself (or a ring of them) stops here.
constexpr int kDeepestPlaylist = 8;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// By the filesystem library's rule a file called just ".m3u" has no extension, so it is no
// playlist.
bool IsPlaylist(const fs::path& path) {
  const std::string ending = Lower(path.extension().string());
  return ending == ".m3u" || ending == ".m3u8";
}

// The names under which module files are kept: song.mod, and mod.song as the Amiga has it.
bool LooksLikeModule(const fs::path& path) {
  const std::string name = Lower(path.filename().string());
  return name.ends_with(".mod") || (name.starts_with("mod.") && name.size() > 4);
}

class Expansion {
 public:
  explicit Expansion(bool recursive) : recursive_(recursive) {}

  // `depth` counts the playlists around this path, 0 on the command line. A missing path is
  // neither folder nor regular file, so it falls through to the modules.
  void Named(const std::string& path, int depth) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
      Folder(path);
    } else if (IsPlaylist(path) && fs::is_regular_file(status)) {
      Playlist(path, depth);
    } else {
      // Anything else is played, or said why not, by the player itself.
      out.modules.push_back(path);
    }
  }

  PlaylistEntries out;

 private:
  void Folder(const std::string& folder) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::path path = it->path();
      // Kept apart from `error`, so that one entry that cannot be examined does not end the walk;
      // it is then judged by its name.
      std::error_code kind;
      if (it->is_directory(kind)) {
        if (recursive_) folders.push_back(path.string());
      } else if (LooksLikeModule(path)) {
        files.push_back(path.string());
      }
    }
    // A failed increment also ends the loop, so the error is looked at here; the files found until
    // then are dropped.
    if (error) {
      out.notes.push_back(VisibleName(folder) + ": " + error.message());
      return;
    }
    // Directory order is unspecified. The sort goes by byte, so "B.mod" comes before "a.mod".
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    const size_t before = out.modules.size();
    out.modules.insert(out.modules.end(), files.begin(), files.end());
    for (const std::string& f : folders) Folder(f);
    if (out.modules.size() == before) {
      out.notes.push_back(VisibleName(folder) + ": no module files in it (*.mod, mod.*)" +
                          (recursive_ ? "" : "; -r looks in its folders too"));
    }
  }

  void Playlist(const std::string& list, int depth) {
    std::error_code error;
    // One spelling for each file, so that a ring is seen even through "../" or a link.
    const fs::path itself = fs::weakly_canonical(list, error);
    if (std::find(open_.begin(), open_.end(), itself) != open_.end()) {
      out.notes.push_back(VisibleName(list) + ": the playlist names itself (left out there)");
      return;
    }
    // Depths 0 to 7 are read, so at most eight playlists are open at once.
    if (depth >= kDeepestPlaylist) {
      out.notes.push_back(VisibleName(list) + ": playlists nested deeper than " +
                          std::to_string(kDeepestPlaylist));
      return;
    }
    open_.push_back(itself);
    ReadPlaylist(list, depth);
    // Taken off again, so a playlist named twice side by side is expanded both times; only one
    // inside itself is refused.
    open_.pop_back();
  }

  void ReadPlaylist(const std::string& list, int depth) {
    std::ifstream in(list, std::ios::binary);
    if (!in) {
      out.notes.push_back("cannot read the playlist " + VisibleName(list));
      return;
    }
    const fs::path base = fs::path(list).parent_path();
    const size_t before = out.modules.size();
    bool first = true;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A byte-order mark before the first line of an .m3u8.
      if (first && line.starts_with("\xef\xbb\xbf")) line.erase(0, 3);
      first = false;
      const size_t text = line.find_first_not_of(" \t");
      if (text == std::string::npos || line[text] == '#') continue;
      line.erase(0, text);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
      if (line.find("://") != std::string::npos && !line.starts_with("file://")) {
        out.notes.push_back(VisibleName(list) + ": " + VisibleName(line) +
                            " is no file here (only files are played)");
        continue;
      }
      if (line.starts_with("file://")) line.erase(0, 7);
      const fs::path entry(line);
      // With "sets/a.m3u", the entry "b.mod" becomes "sets/b.mod"; a list named without a folder
      // has an empty base and its entries stay as written.
      Named(entry.is_absolute() || base.empty() ? entry.string() : (base / entry).string(),
            depth + 1);
    }
    if (out.modules.size() == before) {
      out.notes.push_back(VisibleName(list) + ": the playlist names no module");
    }
  }

  bool recursive_;
  std::vector<fs::path> open_;  // the playlists being read, outermost first
};

}  // namespace

PlaylistEntries ExpandPlaylist(const std::vector<std::string>& named, bool recursive) {
  Expansion e(recursive);
  for (const std::string& path : named) e.Named(path, 0);
  return std::move(e.out);
}

void Shuffle(std::vector<std::string>& modules, std::mt19937_64& random) {
  std::shuffle(modules.begin(), modules.end(), random);
}

}  // namespace trombulato::play
