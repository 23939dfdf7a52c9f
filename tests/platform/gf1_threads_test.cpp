// The card reached from several threads at once: the audio side rendering, one thread at the
// ports, another inspecting. Run under ThreadSanitizer, this shows the card's lock covers them.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/gf1_fixture.h"

namespace trombulato {
namespace {

using testing::CardOnBus;

TEST(Gf1Threads, PortsRenderingAndInspectionShareTheCard) {
  CardOnBus gus;
  gus.Run();
  gus.Play(0, 0, 0, 255, 0x4000, 0xC00, 7, 0x08);  // a looping voice that the render moves
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<int16_t> out(2 * 37);
    while (!done.load()) gus.card.Render(out.data(), 37);
  });
  std::thread inspector([&] {
    while (!done.load()) {
      EXPECT_LE((gus.card.VoiceRegister(0, 0x0A) << 16 | gus.card.VoiceRegister(0, 0x0B)) >> 9,
                256u);
    }
  });
  // The only thread at the latches: every byte stored reads back, under voices that sound it.
  // It goes on until the audio side has rendered a good stretch alongside.
  for (uint32_t a = 0; a < 3000 || gus.card.FramesRendered() < 20000; ++a) {
    const auto value = static_cast<uint8_t>(a * 7 + 1);
    gus.Poke(a % 256, value);
    gus.bus.out8(gus.Port(0x103), 0x43);  // the address stands: read the byte back
    ASSERT_EQ(gus.bus.in8(gus.Port(0x107)), value);
  }
  done = true;
  audio.join();
  inspector.join();
}

}  // namespace
}  // namespace trombulato
