/*
 * Passes the engine side's requests through to the link's shared state. Frame-ring counters and
 * flags are read with acquire loads and written with release stores. Frames, tuning fills, sample
 * copies and wave tables go straight to the link object.
 */
#include "core/LinkPorts.h"

#include "engine/ControlEngine.h"
#include "engine/ControlFrame.h"
#include "link/usbCom.h"

#include <chrono>
#include <thread>

int LinkPorts::frameCount() const { return link_.frameCount.load(std::memory_order_acquire); }

int LinkPorts::frameWriteIndex() const { return link_.frameWriteIndex.load(std::memory_order_acquire); }

void LinkPorts::setFrameWriteIndex(int slot) { link_.frameWriteIndex.store(slot, std::memory_order_release); }

int LinkPorts::frameReadIndex() const { return link_.frameReadIndex.load(std::memory_order_acquire); }

bool LinkPorts::frameInFlight() const { return link_.frameInFlight.load(std::memory_order_acquire) != 0; }

bool LinkPorts::streaming() const { return link_.streaming.load(std::memory_order_acquire); }

void LinkPorts::writeFrame(int slot, const ControlFrame& frame) { link_.writeFrame(slot, frame.data()); }

// A slot outside 0 to usbCom::kMaxFrameSlots - 1 is ignored.
void LinkPorts::setFrameCarriesTables(int slot) {
  if (slot >= 0 && slot < usbCom::kMaxFrameSlots) link_.frameCarriesTables[slot].store(true, std::memory_order_release);
}

// Narrows each tuning field with static_cast into one control record. Packs six copies of it into
// one frame, then writes that frame into every slot.
void LinkPorts::fillFrames(const TuningRecord& t) {
  ControlRecord r;
  for (int i = 0; i < 3; ++i) {
    r.pitch[i] = static_cast<uint16_t>(t.pitch[i]);
    r.level[i] = static_cast<uint16_t>(t.level[i]);
  }
  r.pulseWidth = static_cast<uint16_t>(t.pulseWidth);
  r.cutoff = static_cast<uint16_t>(t.cutoff);
  r.masterLevel = static_cast<uint16_t>(t.masterLevel);
  r.switchWord = static_cast<uint16_t>(t.switchWord);
  r.resonance = static_cast<uint8_t>(t.resonance);
  ControlRecord six[6] = {r, r, r, r, r, r};
  ControlFrame frame;
  packFrame(six, frame);
  link_.fillAllFrames(frame.data());
}

void LinkPorts::copyNewestSamples(int32_t* out, int count) { link_.copyNewestSamples(out, count); }

// Blocks the calling thread for `ms` milliseconds.
void LinkPorts::wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// An oscillator outside 0 to 2 reports nothing pending.
bool LinkPorts::tablePending(int osc) const {
  return osc >= 0 && osc < 3 && link_.tablePending[osc].load(std::memory_order_acquire);
}

void LinkPorts::queueWaveTable(int osc, const uint8_t* table) { link_.queueWaveTable(osc, table); }

// Flags the slot the link is reading now, not the one being written.
void LinkPorts::carryTablesWithCurrentFrame() { setFrameCarriesTables(frameReadIndex()); }

// Sums the voice pitch, oscillator tune and transpose onto 69. With all three at zero the result
// is 69, and with a transpose of 12 alone it is 81.
double LinkPorts::oscillatorPitch(int osc) const {
  return 69.0 + engine_.voices[osc].pitch + engine_.osc[osc].tune + engine_.transpose;
}
