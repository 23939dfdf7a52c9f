#include <cstring>

#include "loader/load_steps.h"
#include "loader/loader.h"

namespace trombulato {

uint16_t DosOpen(LoadContext& c, const char* path) {
  if (c.p.dos.Open(path, &c.fileHandle)) return kLoadOk;
  c.p.state.loadError = kLoadOpenFailed;
  return kLoadOpenFailed;
}

// A read that ends early or fails leaves zeros in the rest of the buffer, so no byte of an earlier
// module (or of an earlier sample in the scratch block) reaches the card or the pattern block.
uint16_t DosRead(LoadContext& c, uint8_t* buffer, uint16_t count) {
  uint16_t got = c.p.dos.Read(c.fileHandle, buffer, count);
  if (got > count) got = count;
  std::memset(buffer + got, 0, count - got);
  return got;
}

// A block is read into only where a short read leaves no playable data behind (the pattern data)
// or where the caller knows how much arrived (a sample on its way to the card).
uint16_t DosReadToBlock(LoadContext& c, uint16_t segment, uint32_t offset, uint16_t count) {
  const uint16_t got = c.p.dos.ReadToBlock(c.fileHandle, segment, offset, count);
  return got > count ? count : got;
}

void DosRewind(LoadContext& c) {
  c.p.dos.Rewind(c.fileHandle);
}

void DosClose(LoadContext& c) {
  c.p.dos.Close(c.fileHandle);
}

uint16_t DosAllocate(LoadContext& c, uint16_t paragraphs, uint16_t* segment) {
  if (c.p.dos.Allocate(paragraphs, segment)) return kLoadOk;
  c.p.state.loadError = kLoadOutOfMemory;
  return kLoadOutOfMemory;
}

void DosFree(LoadContext& c, uint16_t segment) {
  c.p.dos.Free(segment);
}

}  // namespace trombulato
