#pragma once
// The demo's child program: a small shell script that prints a few lines while the music plays
// and ends after some seconds.

#include <string>

namespace trombulato::demo {

constexpr int kChildSeconds = 6;

std::string DemoChildScript();

}  // namespace trombulato::demo
