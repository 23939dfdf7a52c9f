#pragma once
// The console service: lines of text on the screen, screen clearing and a millisecond wait. Text
// is in code page 437, the PC's own character set.

#include <cstdint>
#include <string>
#include <string_view>

namespace trombulato {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the text followed by a line end. Returns 0, or the error number when the write
  // failed (the output's error state, tested after each line).
  virtual int WriteLine(std::string_view cp437) = 0;
  // A bare line end: an empty line.
  virtual int WriteLineEnd() = 0;
  virtual void ClearScreen() = 0;
  virtual void Wait(uint32_t milliseconds) = 0;
};

// The Unicode code point that the byte shows as in code page 437. The control bytes 0x00..0x1F
// stay themselves: on the PC's screen they move the cursor or ring rather than show a glyph.
char32_t Cp437CodePoint(uint8_t byte);
// The bytes converted to UTF-8, one code point each.
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace trombulato
