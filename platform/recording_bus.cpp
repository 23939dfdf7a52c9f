/*
 * Reads take the oldest scripted value for their port, else the inner bus's answer, else all ones,
 * and are logged once the value is known. Writes are logged first, then forwarded. The mutex is
 * released before the inner bus is called, so accesses from two threads may be logged in another
 * order than they reach it.
 */
#include "platform/recording_bus.h"

#include <cstdio>

namespace trombulato {

std::ostream& operator<<(std::ostream& out, const PortAccess& a) {
  char text[40];
  // W8(0x20, 5) prints as "w8 0x020 0x05".
  std::snprintf(text, sizeof text, "%c%d 0x%03x 0x%0*x",
                a.direction == PortAccess::kRead ? 'r' : 'w', a.width, a.port, a.width == 8 ? 2 : 4,
                a.value);
  return out << text;
}

void RecordingBus::ScriptRead(uint16_t port, uint16_t value) {
  std::lock_guard lock(mutex_);
  scripted_[port].push_back(value);
}

void RecordingBus::SetRecording(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
}

std::vector<PortAccess> RecordingBus::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void RecordingBus::Clear() {
  std::lock_guard lock(mutex_);
  // Scripted values not yet read stay queued.
  log_.clear();
}

bool RecordingBus::Scripted(uint16_t port, uint16_t* value) {
  std::lock_guard lock(mutex_);
  auto it = scripted_.find(port);
  if (it == scripted_.end() || it->second.empty()) return false;
  *value = it->second.front();
  it->second.pop_front();
  return true;
}

void RecordingBus::Record(const PortAccess& a) {
  std::lock_guard lock(mutex_);
  if (recording_) log_.push_back(a);
}

uint8_t RecordingBus::in8(uint16_t port) {
  uint16_t v;
  if (!Scripted(port, &v)) v = inner_ ? inner_->in8(port) : 0xFF;
  // Scripted values are 16 bits wide: 0x1234 is logged and returned as 0x34.
  v &= 0xFF;
  Record(R8(port, v));
  return static_cast<uint8_t>(v);
}

uint16_t RecordingBus::in16(uint16_t port) {
  uint16_t v;
  // Uses up one scripted value of this port; a script for port + 1 is not consulted.
  if (!Scripted(port, &v)) v = inner_ ? inner_->in16(port) : 0xFFFF;
  Record(R16(port, v));
  return v;
}

void RecordingBus::out8(uint16_t port, uint8_t value) {
  Record(W8(port, value));
  if (inner_) inner_->out8(port, value);
}

void RecordingBus::out16(uint16_t port, uint16_t value) {
  Record(W16(port, value));
  if (inner_) inner_->out16(port, value);
}

}  // namespace trombulato
