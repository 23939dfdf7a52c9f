#pragma once
// The launcher's constants: its texts and file names, as length-prefixed strings.

#include "player/banner.h"
#include "player/short_string.h"

namespace trombulato {

constexpr uint32_t kMusicAloneMs = 4000;  // the music plays by itself before the child starts

inline constexpr ShortString kModuleFile = MakeShortString("data001.dat");
inline constexpr ShortString kChildFile = MakeShortString("data002.dat");
inline constexpr ShortString kChildCommandLine = MakeShortString("");
// Code page 437: 0x93 shows as o with circumflex, 0x94 o with diaeresis, 0xA2 o with acute.
inline constexpr ShortString kClosingLine = MakeShortString(
    "organiza bazza lel"
    "\x93"
    "v"
    "\x94"
    "da demt"
    "\xA2"
    "!?");
static_assert(kClosingLine.length == 31);
// The file names go to DOS as zero-terminated paths: the byte after each one's last character.
static_assert(kChildFile.chars[kChildFile.length] == '\0');
static_assert(kChildCommandLine.chars[kChildCommandLine.length] == '\0');

}  // namespace trombulato
