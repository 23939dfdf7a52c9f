/*
 * Turns an effect command and its parameter byte into readable text or into three hex digits.
 * EffectName splits the parameter into nibbles x and y, picks the wording by command, and leaves
 * command 0xE to Extended, where x chooses the sub-command and y is its value.
 */
#include "tools/common/effect_names.h"

#include <cstdio>

namespace trombulato::tools {
namespace {

// Zero gets no sign, and to_string already supplies the minus.
std::string Signed(int value) {
  return value > 0 ? "+" + std::to_string(value) : std::to_string(value);
}

// The sub-commands of E: y is the parameter's low nibble.
std::string Extended(int x, int y, const char* up, const char* down) {
  const std::string n = std::to_string(y);
  switch (x) {
    case 0x1: return std::string("fine porta ") + up + " " + n;
    case 0x2: return std::string("fine porta ") + down + " " + n;
    case 0x9: return "retrigger " + n;
    case 0xA: return "fine vol +" + n;
    case 0xB: return "fine vol -" + n;
    case 0xC: return "note cut " + n;
    case 0xD: return "note delay " + n;
    // What the format means by the rest; the player leaves them alone.
    case 0x0: return "filter (n/a)";
    case 0x3: return "glissando (n/a)";
    case 0x4: return "vibrato form (n/a)";
    case 0x5: return "finetune (n/a)";
    case 0x6: return "loop (n/a)";
    case 0x7: return "tremolo form (n/a)";
    case 0x8: return "pan (n/a)";
    case 0xE: return "pattern delay (n/a)";
    // Only 0xF is left for this case, since x is a nibble.
    default: return "invert loop (n/a)";
  }
}

}  // namespace

std::string EffectName(uint8_t command, uint8_t parameter, bool unicode) {
  const char* up = unicode ? "\u2191" : "up";
  const char* down = unicode ? "\u2193" : "down";
  const int x = parameter >> 4;
  const int y = parameter & 0x0F;
  const std::string xx = std::to_string(parameter);
  // Only the low nibble of the command counts, so the default case below is command 0xF.
  switch (command & 0x0F) {
    case 0x0:
      return parameter == 0 ? "" : "arpeggio " + std::to_string(x) + " " + std::to_string(y);
    case 0x1: return std::string("porta ") + up + " " + xx;
    case 0x2: return std::string("porta ") + down + " " + xx;
    case 0x3: return parameter == 0 ? "tone porta" : "tone porta " + xx;
    case 0x4: return "vibrato " + std::to_string(x) + "/" + std::to_string(y);
    // Both nibbles count here: the slide is x - y.
    case 0x5: return "porta+vol " + Signed(x - y);
    case 0x6: return "vibrato+vol " + Signed(x - y);
    case 0x7: return "tremolo (n/a)";
    case 0x8: return "pan (n/a)";
    // The parameter counts blocks of 256: 0x12 is 18 and gives "offset 4608".
    case 0x9: return "offset " + std::to_string(parameter * 256);
    // The high nibble wins when both are set: 0x35 gives +3, 0x05 gives -5 and 0x00 gives 0.
    case 0xA: return "vol slide " + (x != 0 ? Signed(x) : Signed(-y));
    case 0xB: return "jump to " + xx;
    case 0xC: return "volume " + std::to_string(parameter > 63 ? 63 : parameter);
    case 0xD: {
      // The player reads the two digits as decimal, the low one unchecked, from at most 0x63.
      const int v = parameter >= 0x64 ? 0x63 : parameter;
      // 0x12 gives row 12, 0x1F gives 10 + 15 = 25, and 0x99 is first cut to 0x63 and gives 63.
      return "break to row " + std::to_string((v >> 4) * 10 + (v & 0x0F));
    }
    case 0xE: return Extended(x, y, up, down);
    default:
      if (parameter == 0) return "speed 0 (n/a)";
      // 31 is the last speed; 32 is the first tempo.
      return (parameter < 32 ? "speed " : "tempo ") + xx;
  }
}

std::string EffectHex(uint8_t command, uint8_t parameter) {
  char text[8];
  std::snprintf(text, sizeof text, "%X%02X", unsigned{command} & 0x0Fu, unsigned{parameter});
  return text;
}

}  // namespace trombulato::tools
