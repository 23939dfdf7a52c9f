// The tools' trace bus: a run of writes comes out as the lines of its writes made one by one, and
// reaches the bus behind it as those writes.

#include "tools/common/trace_bus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/recording_bus.h"
#include "tests/tools/tool_process.h"

namespace trombulato {
namespace {

using Source = PortWriteRun::Source;
using testing::ReadText;
using testing::TempFolder;

// Two passes send the same run through a TraceBus, each with its own file and recording bus: pass
// 0 hands it over whole, pass 1 write by write.
TEST(TraceBus, ARunIsTracedAsItsWritesOneByOne) {
  const PortWriteRun::Step pattern[] = {
      {0x323, 8, Source::kFixed, 0x43},
      {0x324, 16, Source::kCounterLow, 0},
      {0x325, 8, Source::kCounterHigh, 0},
      {0x327, 8, Source::kData, 0},
  };
  // Two data bytes take the four steps twice, and the counter goes up by one between them. From
  // 0x2FFFF (low 0xffff, high 0x02) it reaches 0x30000 (low 0x0000, high 0x03), so the carry into
  // the high part is tested too.
  const uint8_t bytes[] = {0x7F, 0x80};
  const PortWriteRun run{pattern, 0x2FFFF, bytes};
  const uint32_t ms = 41;
  TempFolder dir;
  std::string traced[2];
  RecordingBus behind[2];
  for (int one = 0; one < 2; ++one) {
    const std::string path = (dir.path / ("trace" + std::to_string(one))).string();
    std::string why;
    tools::TextOutput file;
    ASSERT_TRUE(file.Open(path, &why)) << why;
    tools::TraceBus trace(behind[one]);
    trace.WatchCounter(&ms);
    trace.WriteTo(&file);
    if (one == 1) {
      run.Expand([&](uint16_t port, uint8_t width, uint16_t value) {
        if (width == 16) {
          trace.out16(port, value);
        } else {
          trace.out8(port, static_cast<uint8_t>(value));
        }
      });
    } else {
      trace.WriteRun(run);
    }
    // The file is read back only after the flush and the close.
    ASSERT_TRUE(trace.Flush());
    ASSERT_TRUE(file.Close(&why)) << why;
    traced[one] = ReadText(path);
  }
  // The literal text pins the format, so two passes wrong in the same way would still fail.
  EXPECT_EQ(traced[0],
            "41 w8 0x323 0x43\n41 w16 0x324 0xffff\n41 w8 0x325 0x02\n41 w8 0x327 0x7f\n"
            "41 w8 0x323 0x43\n41 w16 0x324 0x0000\n41 w8 0x325 0x03\n41 w8 0x327 0x80\n");
  EXPECT_EQ(traced[0], traced[1]);
  EXPECT_EQ(behind[0].log(), behind[1].log());
}

}  // namespace
}  // namespace trombulato
