#pragma once
// The loader's steps and its own state, which lives only while one load runs.

#include <cstdint>

#include "engine/state/player.h"
#include "loader/module_layout.h"

namespace trombulato {

constexpr uint16_t kScratchParagraphs = 4096;  // 64 KB: one sample on its way to the card
constexpr uint16_t kLongestSampleBytes = 65534;

struct LoadContext {
  explicit LoadContext(Player& player) : p(player) {}
  Player& p;
  uint16_t fileHandle = 0;
  uint8_t headerBuffer[kHeaderBytes31] = {};
  bool thirtyOneSamples = false;
  uint16_t scratchSegment = 0;
};

// Every step that can fail returns the load's result code: kLoadOk, or the error it has also left
// in loadError.

// Each wrapper is one DOS call. DosRead returns the bytes read, into the loader's own memory;
// DosReadToBlock into a memory block, at a byte offset from its start.
uint16_t DosOpen(LoadContext& c, const char* path);
uint16_t DosRead(LoadContext& c, uint8_t* buffer, uint16_t count);
uint16_t DosReadToBlock(LoadContext& c, uint16_t segment, uint32_t offset, uint16_t count);
void DosRewind(LoadContext& c);
void DosClose(LoadContext& c);
uint16_t DosAllocate(LoadContext& c, uint16_t paragraphs, uint16_t* segment);
void DosFree(LoadContext& c, uint16_t segment);

uint16_t ReadModule(LoadContext& c, const char* fileName);
uint16_t ParseModule(LoadContext& c);

// Writes count bytes of the scratch block to card memory from address on, then the last byte once
// more; returns the address after that extra byte. Bytes from `valid` on (a read that ended early)
// go to the card as zeros.
uint32_t UploadSample(Player& p, uint32_t address, uint16_t scratchSegment, uint16_t count,
                      uint16_t valid);
// Pan positions of voices 0..15 from the row for channelCount.
void WritePanPositions(Player& p);

}  // namespace trombulato
