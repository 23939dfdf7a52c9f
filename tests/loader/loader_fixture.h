#pragma once
// The loader's rig: the test player over a DOS that notes the loader's calls, and the card
// accesses the loader makes, as they appear on the recording bus.

#include <cstdint>
#include <vector>

#include "engine/state/tables.h"
#include "platform/host_dos.h"
#include "platform/recording_bus.h"
#include "tests/support/card_ports.h"
#include "tests/support/stepped_bytes.h"
#include "tests/support/test_player.h"

namespace trombulato::loader_test {

using namespace card_ports;  // the rig's card sits at the default base port

// The host DOS with the count of every read, the size of every allocation asked for, and an
// allocation that can be made to fail.
class WatchedDos : public HostDos {
 public:
  using HostDos::HostDos;
  std::vector<uint16_t> reads;
  std::vector<uint16_t> allocations;
  int rewinds = 0;
  int failAllocation = -1;  // the index of the allocation that fails

  uint16_t Read(uint16_t handle, uint8_t* buffer, uint16_t count) override {
    reads.push_back(count);
    return HostDos::Read(handle, buffer, count);
  }
  void Rewind(uint16_t handle) override {
    ++rewinds;
    HostDos::Rewind(handle);
  }
  bool Allocate(uint16_t paragraphs, uint16_t* segment) override {
    allocations.push_back(paragraphs);
    if (int(allocations.size()) - 1 == failAllocation) return false;
    return HostDos::Allocate(paragraphs, segment);
  }
};

using Rig = testing::BasicTestPlayer<WatchedDos>;

// The 48 writes that set the pan positions of voices 0..15 from a row of panTables.
inline std::vector<PortAccess> PanWrites(int row) {
  std::vector<PortAccess> out;
  for (uint8_t v = 0; v < 16; ++v) {
    out.push_back(W8(kVoiceSel, v));
    out.push_back(W8(kRegSel, 0x0C));
    out.push_back(W8(kDataHigh, panTables[row][v]));
  }
  return out;
}

// The last n accesses of the log.
inline std::vector<PortAccess> Tail(const std::vector<PortAccess>& log, size_t n) {
  return std::vector<PortAccess>(log.end() - std::min(n, log.size()), log.end());
}

inline std::vector<uint8_t> Ramp(size_t n, uint8_t first = 1) {
  return fakes::SteppedBytes(n, 1, first);
}

}  // namespace trombulato::loader_test
