/*
 * Checks a module held in memory and lays it out as one block of bytes. The header is a
 * zero-filled buffer of fixed size, filled in by offset; patterns and sample data are then
 * appended behind it, in that order. The check comes first because the later steps index and
 * narrow values without testing them again.
 */
#include "tools/make-demo/module_writer.h"

#include "loader/module_layout.h"

namespace trombulato::demo {
namespace {

// The player's signature for the channel count: the first row of its table that gives it.
const ModuleSignature* Signature(int channels) {
  for (const ModuleSignature& s : signatureTable) {
    if (s.channels == channels) return &s;
  }
  return nullptr;
}

// WriteModule leans on this: the signature is there to dereference, each order names an existing
// pattern, and sizes fit their fields (65534 bytes are 32767 words).
bool Valid(const Module& m) {
  if (Signature(m.channels) == nullptr) return false;
  if (m.samples.size() > kMaxSamples || m.orders.empty() || m.orders.size() > kOrderTableBytes) {
    return false;
  }
  for (const ModuleSample& s : m.samples) {
    if (s.data.size() % 2 != 0 || s.data.size() > 65534 || s.volume > 64 || s.finetune > 15) {
      return false;
    }
    // A loop of 2 bytes or less counts as none, so its start is not checked. The sum is made in
    // int and cannot wrap at 16 bits.
    if (s.loopLength > 2 && s.loopStart + s.loopLength > s.data.size()) return false;
  }
  for (const uint8_t order : m.orders) {
    if (order >= m.patterns.size()) return false;
  }
  for (const ModulePattern& p : m.patterns) {
    if (p.channels != m.channels) return false;
  }
  return true;
}

// Longer text is cut at the width without an end mark; shorter text leaves the buffer's zeros
// behind it.
void PutText(uint8_t* at, const std::string& text, size_t width) {
  for (size_t i = 0; i < width && i < text.size(); ++i) at[i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

std::vector<uint8_t> WriteModule(const Module& m) {
  if (!Valid(m)) return {};
  std::vector<uint8_t> out(kHeaderBytes31, 0);
  PutText(out.data(), m.title, kTitleBytes);
  for (int i = 0; i < kMaxSamples; ++i) {
    uint8_t* record = out.data() + SampleRecordOffset(i);
    SampleRecordFields fields;
    fields.loopLength = 1;  // the customary "no loop"
    if (i < static_cast<int>(m.samples.size())) {
      const ModuleSample& s = m.samples[i];
      PutText(record, s.name, kSampleNameBytes);
      const bool loops = s.loopLength > 2;
      // The record counts in 2-byte words: 1000 bytes with a loop of 64 from byte 200 give length
      // 500, start 100 and loop 32.
      fields.lengthWords = static_cast<uint16_t>(s.data.size() / 2);
      fields.finetune = s.finetune;
      fields.volume = s.volume;
      fields.loopStart = loops ? s.loopStart / 2 : 0;
      fields.loopLength = loops ? s.loopLength / 2 : 1;
    }
    WriteSampleRecord(record, fields);
  }
  out[SongLengthOffset(true)] = static_cast<uint8_t>(m.orders.size());
  out[RestartOffset(true)] = m.restart;
  uint8_t highest = 0;
  for (size_t i = 0; i < m.orders.size(); ++i) {
    out[OrderTableOffset(true) + i] = m.orders[i];
    if (m.orders[i] > highest) highest = m.orders[i];
  }
  const ModuleSignature& signature = *Signature(m.channels);
  for (int i = 0; i < kSignatureBytes; ++i) {
    out[kSignatureOffset + i] = static_cast<uint8_t>(signature.text[i]);
  }
  // Every pattern up to the highest one named is stored, in number order.
  for (int n = 0; n <= highest; ++n) {
    for (const Cell& c : m.patterns[n].cells) {
      uint8_t cell[kCellBytes];
      EncodeCell(c, cell);
      out.insert(out.end(), cell, cell + kCellBytes);
    }
  }
  // Sample data must follow in the order of the records, as no record holds an offset.
  for (const ModuleSample& s : m.samples) {
    if (s.data.size() < 6) continue;  // a sample of up to 2 words stores no bytes
    for (const int8_t b : s.data) out.push_back(static_cast<uint8_t>(b));
  }
  return out;
}

}  // namespace trombulato::demo
