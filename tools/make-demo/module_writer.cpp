/*
 * Checks a module against the format's limits and then lays it out as one byte string. Valid runs
 * before anything is written, and the code after it relies on that: pattern numbers index without
 * a test, and the signature is known to exist. The sections are appended in file order, with no
 * offsets stored, so their order and fixed widths are the format.
 */
#include "tools/make-demo/module_writer.h"

namespace trombulato::demo {
namespace {

// Cuts longer text and fills shorter text with zeros; text of exactly `width` characters gets no
// closing zero.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? text[i] : 0);
}

void PutWord(std::vector<uint8_t>& out, uint16_t value) {  // big-endian
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// The null result for another channel count also serves Valid as its test for supported counts.
const char* Signature(int channels) {
  switch (channels) {
    case 4:
      return "M.K.";
    case 6:
      return "6CHN";
    case 8:
      return "8CHN";
    default:
      return nullptr;
  }
}

bool Valid(const Module& m) {
  if (Signature(m.channels) == nullptr) return false;
  if (m.samples.size() > kMaxSamples || m.orders.empty() || m.orders.size() > 128) return false;
  for (const ModuleSample& s : m.samples) {
    // Lengths are stored in words of two bytes, so an odd count could not be expressed.
    if (s.data.size() % 2 != 0 || s.data.size() > 65534 || s.volume > 64 || s.finetune > 15) {
      return false;
    }
    if (s.loopLength > 2 && s.loopStart + s.loopLength > s.data.size()) return false;
  }
  // Since at least one order is required, this also rejects a module without patterns.
  for (const uint8_t order : m.orders) {
    if (order >= m.patterns.size()) return false;
  }
  for (const ModulePattern& p : m.patterns) {
    if (p.channels != m.channels) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> WriteModule(const Module& m) {
  if (!Valid(m)) return {};
  std::vector<uint8_t> out;
  PutText(out, m.title, 20);
  // The layout has a fixed 31 records of 30 bytes, so unused ones are written as empty records.
  for (int i = 0; i < kMaxSamples; ++i) {
    if (i >= static_cast<int>(m.samples.size())) {
      PutText(out, "", 22);
      PutWord(out, 0);
      out.push_back(0);
      out.push_back(0);
      PutWord(out, 0);
      PutWord(out, 1);  // the customary "no loop"
      continue;
    }
    const ModuleSample& s = m.samples[i];
    PutText(out, s.name, 22);
    PutWord(out, static_cast<uint16_t>(s.data.size() / 2));
    out.push_back(s.finetune);
    out.push_back(s.volume);
    const bool loops = s.loopLength > 2;
    PutWord(out, loops ? s.loopStart / 2 : 0);
    PutWord(out, loops ? s.loopLength / 2 : 1);
  }
  out.push_back(static_cast<uint8_t>(m.orders.size()));
  out.push_back(m.restart);
  // The zeros that fill the table up to 128 entries cannot raise this, so it comes from the real
  // orders: 0, 1, 0, 2 give 2, and three patterns are stored.
  uint8_t highest = 0;
  for (int i = 0; i < 128; ++i) {
    const uint8_t order = i < static_cast<int>(m.orders.size()) ? m.orders[i] : 0;
    out.push_back(order);
    if (order > highest) highest = order;
  }
  PutText(out, Signature(m.channels), 4);
  // Every pattern up to the highest one named is stored, in number order.
  for (int n = 0; n <= highest; ++n) {
    for (const Cell& c : m.patterns[n].cells) {
      // Four bytes a cell, with the sample number split over the first and third: sample 2, period
      // 428 (0x1AC), command 0xC and parameter 0x12 become 01 AC 2C 12.
      out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
      out.push_back(static_cast<uint8_t>(c.period & 0xFF));
      out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.command & 0x0F)));
      out.push_back(c.parameter);
    }
  }
  for (const ModuleSample& s : m.samples) {
    if (s.data.size() < 6) continue;  // a sample of up to 2 words stores no bytes
    for (const int8_t b : s.data) out.push_back(static_cast<uint8_t>(b));
  }
  return out;
}

}  // namespace trombulato::demo
