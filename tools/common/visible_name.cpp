/*
 * Checks and rewrites the raw bytes of names. The UTF-8 test and the escaping share one strict
 * decoder: both step over ASCII themselves and call it at a byte of 0x80 or more. The Latin-1
 * conversion needs no decoder and maps byte by byte.
 */
#include "tools/common/visible_name.h"

#include <cstdint>
#include <cstdio>

namespace trombulato::tools {
namespace {

void Escape(uint8_t byte, std::string& out) {
  // Backslash, x, two hex digits and the closing null fill the five bytes exactly.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", unsigned{byte});
  out += text;
}

// The length of the UTF-8 character at `at` and its code point; 0 when the bytes form none (a
// stray continuation byte, an overlong form, a surrogate, a cut sequence).
size_t Utf8Character(std::string_view s, size_t at, uint32_t* codePoint) {
  const auto lead = static_cast<uint8_t>(s[at]);
  size_t length;
  uint32_t value;
  uint32_t least;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards only code points past
  // U+10FFFF, so they are no leads here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(s[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  // The lead does not rule out all overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that
  // three bytes must reach.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    if (static_cast<uint8_t>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = Utf8Character(bytes, at, &codePoint);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string Latin1Reading(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // 0xE9 becomes 0xC3 0xA9: its top two bits go into the lead, its low six into the
      // continuation byte.
      out += static_cast<char>(0xC0 | byte >> 6);
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string VisibleName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    const auto byte = static_cast<uint8_t>(name[at]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        Escape(byte, out);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = Utf8Character(name, at, &codePoint);
    // The C1 controls (U+0080..U+009F) start sequences on some terminals as well.
    if (length == 0 || codePoint < 0xA0) {
      // Where no character forms, a single byte is escaped and the walk resumes at the next, so a
      // valid character after a stray byte survives.
      for (size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        Escape(static_cast<uint8_t>(name[at + i]), out);
      }
      at += length == 0 ? 1 : length;
      continue;
    }
    out.append(name.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace trombulato::tools
