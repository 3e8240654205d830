/*
 * Routes each parsed OUT message into counters and device state: start and stop toggle streaming,
 * frames replace the stored six sub-frames, and wave tables go to the sound model with a copy kept
 * for waveTable(). renderPacket later turns the stored frame into audio, and powerCycle resets
 * everything except the counters.
 */
#include "emu/EmulatedDevice.h"

#include <algorithm>

namespace emu {

EmulatedDevice::EmulatedDevice(uint64_t seed)
    : seed_(seed), unit_(OstrelUnit::fromSeed(seed)), sound_(unit_, seed) {}

OutKind EmulatedDevice::receive(const uint8_t* data, size_t length) {
  const OutMessage m = parseOutMessage(data, length);
  switch (m.kind) {
    case OutKind::Empty: ++counters_.emptyMessages; break;
    case OutKind::Malformed: ++counters_.malformedMessages; break;
    case OutKind::StreamStart:
      ++counters_.startCommands;
      streaming_ = true;
      break;
    case OutKind::StreamStop:
      ++counters_.stopCommands;
      streaming_ = false;
      break;
    case OutKind::Frame:
      ++counters_.frames;
      // The whole frame is replaced at once, so renderPacket always sees six sub-frames from the
      // same message.
      for (int i = 0; i < kSubFrames; ++i) lastFrame_[i] = m.subFrames[i];
      break;
    case OutKind::WaveTable:
      ++counters_.waveTables;
      sound_.setWaveTable(m.tableOscillator, m.table);
      std::copy(m.table, m.table + kTableLength, tables_[m.tableOscillator]);
      break;
  }
  return m.kind;
}

// Each sub-frame is applied to the model just before its own 20 samples are rendered, so
// parameters change every 20 samples; `samples` needs room for all six sub-frames' samples.
void EmulatedDevice::renderPacket(int32_t* samples) {
  for (int i = 0; i < kSubFrames; ++i) {
    sound_.apply(lastFrame_[i]);
    sound_.render(samples + i * kSamplesPerSubFrame, kSamplesPerSubFrame);
  }
  ++counters_.packets;
}

// Example: sample 0xAABBCCDD is written as BB AA DD CC.
void EmulatedDevice::encodePacket(const int32_t* samples, int count, uint8_t* bytes) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = static_cast<uint32_t>(samples[i]);
    uint8_t* w = bytes + 4 * i;
    w[0] = static_cast<uint8_t>(s >> 16);
    w[1] = static_cast<uint8_t>(s >> 24);
    w[2] = static_cast<uint8_t>(s);
    w[3] = static_cast<uint8_t>(s >> 8);
  }
}

void EmulatedDevice::powerCycle() {
  // Counters survive a power cycle: they are saved first and restored last, while the model is
  // rebuilt from the same unit and seed.
  const Counters kept = counters_;
  sound_ = SoundModel(unit_, seed_);
  for (auto& s : lastFrame_) s = SubFrame{};
  for (auto& table : tables_) std::fill(table, table + kTableLength, uint8_t{0});
  streaming_ = false;
  counters_ = kept;
}

}  // namespace emu
