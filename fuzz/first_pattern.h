#pragma once
// A real module cut down to a seed: its own header, sample records and first pattern, played as
// a song of one order, with its samples shrunk to a small budget of bytes in all.

#include <cstdint>
#include <vector>

namespace trombulato {

// The module's layout, sample records (finetune, volume, loop proportions) and the pattern its
// first order names, as pattern 0 of a one-order song; every sample's length and loop scaled down
// by one factor so that the samples hold at most `sampleBytes` in all, each keeping its own first
// bytes. Empty when the file is too short for its layout's header.
std::vector<uint8_t> CutToFirstPattern(const std::vector<uint8_t>& module, uint32_t sampleBytes);

}  // namespace trombulato
