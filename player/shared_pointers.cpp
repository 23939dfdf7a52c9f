/*
 * Points each field of the record at the live variable or table rather than copying values, so a
 * host sees later changes without another call. Pointers into the player's state hold only while
 * that Player exists at the same address.
 */
#include "player/shared_pointers.h"

#include "engine/state/tables.h"

namespace trombulato {

void FillSharedPointers(Player& p, SharedPointers& record) {
  PlayerState& s = p.state;
  record.basePort = &s.basePort;
  record.loadError = &s.loadError;
  record.volumeScale = &s.volumeScale;
  record.msCounter = &s.msCounter;
  record.dramLoad = &s.dramLoad;
  record.dramFree = &s.dramFree;
  record.channels = s.channels;
  // Not taken from p: this constant table is the same whichever player is passed.
  record.volumeTable = volumeTable;
  record.sampleDramAddr = s.sampleInfo.sampleDramAddr;
  record.sampleLength = s.sampleInfo.sampleLength;
  record.sampleVolume = s.sampleInfo.sampleVolume;
  record.sampleLoopStart = s.sampleInfo.sampleLoopStart;
  record.sampleLoopLength = s.sampleInfo.sampleLoopLength;
  record.effectDramAddr = s.effectTables.effectDramAddr;
  record.effectLength = s.effectTables.effectLength;
  record.effectVolume = s.effectTables.effectVolume;
  record.effectLoopStart = s.effectTables.effectLoopStart;
  record.effectLoopLength = s.effectTables.effectLoopLength;
}

}  // namespace trombulato
