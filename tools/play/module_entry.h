#pragma once
// One module of the playlist made ready to play: its file read (a regular file only), told apart
// from other formats, and its length by the loop rule worked out in virtual time.

#include <string>

#include "tools/common/front_door.h"
#include "tools/play/play_options.h"
#include "tools/play/song_view.h"

namespace trombulato::play {

struct ModuleEntry {
  tools::ModuleInput input;  // the path as given, and as it may be printed
  ModuleFacts facts;  // facts.bytes point into input.file.bytes: the entry is not to be copied
};

// False with the message for people: "cannot open NAME: no such file", "cannot load NAME: ...".
// `ascii`: the texts shown are made ASCII only.
bool PrepareModule(const std::string& path, const PlayOptions& options, bool ascii,
                   ModuleEntry* entry, std::string* message);

}  // namespace trombulato::play
