#pragma once
// Names from files and command lines as they may be printed on a terminal: control characters
// (C0, DEL, C1 and their UTF-8 forms) and bytes that form no UTF-8 character become visible
// escapes such as \x1b, so that a name cannot move the cursor, set the window's title or start
// any other terminal sequence. Everything else, UTF-8 letters included, stays as it is.

#include <string>
#include <string_view>

namespace trombulato::tools {

std::string VisibleName(std::string_view name);

// Whether the bytes are UTF-8 throughout (plain ASCII is).
bool IsUtf8(std::string_view bytes);

// The bytes read as Latin-1, the character set of most trackers that wrote letters beyond ASCII
// into names (caf\xe9 is "café"), written in UTF-8.
std::string Latin1Reading(std::string_view bytes);

}  // namespace trombulato::tools
