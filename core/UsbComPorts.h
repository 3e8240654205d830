// The plug-in's connections from the engine, the tuner and the aligner to its usbCom.
#pragma once

#include "core/OscillatorWavesHandlers.h"
#include "dsp/Tuner.h"
#include "engine/ControlEngine.h"
#include "engine/ControlFrame.h"
#include "engine/FrameRing.h"
#include "link/AudioAligner.h"
#include "link/usbCom.h"

#include <chrono>
#include <thread>

class UsbFrameRing final : public FrameRing {
public:
  explicit UsbFrameRing(usbCom& link) : link_(link) {}
  int frameCount() const override { return link_.frameCount.load(std::memory_order_acquire); }
  int frameWriteIndex() const override { return link_.frameWriteIndex.load(std::memory_order_acquire); }
  void setFrameWriteIndex(int slot) override { link_.frameWriteIndex.store(slot, std::memory_order_release); }
  int frameReadIndex() const override { return link_.frameReadIndex.load(std::memory_order_acquire); }
  bool frameInFlight() const override { return link_.frameInFlight.load(std::memory_order_acquire) != 0; }
  bool streaming() const override { return link_.streaming.load(std::memory_order_acquire); }
  void writeFrame(int slot, const ControlFrame& frame) override { link_.writeFrame(slot, frame.data()); }
  void setFrameCarriesTables(int slot) override {
    if (slot >= 0 && slot < usbCom::kMaxFrameSlots) link_.frameCarriesTables[slot].store(true, std::memory_order_release);
  }

private:
  usbCom& link_;
};

class UsbTuningLink : public TuningLink {
public:
  explicit UsbTuningLink(usbCom& link) : link_(link) {}
  bool streaming() const override { return link_.streaming.load(std::memory_order_acquire); }
  void fillFrames(const TuningRecord& t) override {
    ControlRecord r;
    for (int o = 0; o < 3; ++o) {
      r.pitch[o] = static_cast<uint16_t>(t.pitch[o]);
      r.level[o] = static_cast<uint16_t>(t.level[o]);
    }
    r.pulseWidth = static_cast<uint16_t>(t.pulseWidth);
    r.cutoff = static_cast<uint16_t>(t.cutoff);
    r.masterLevel = static_cast<uint16_t>(t.masterLevel);
    r.switchWord = static_cast<uint16_t>(t.switchWord);
    r.resonance = static_cast<uint8_t>(t.resonance);
    const ControlRecord six[6] = {r, r, r, r, r, r};
    ControlFrame frame;
    packFrame(six, frame);
    link_.fillAllFrames(frame.data());
  }
  void copyNewestSamples(int32_t* out, int count) override { link_.copyNewestSamples(out, count); }
  // The hardware's clock runs in real time.
  void wait(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
  usbCom& link_;
};

// Wave-table uploads for the custom waveforms; the pitch an oscillator plays comes from the engine.
class UsbWaveTablePort final : public WaveTablePort {
public:
  UsbWaveTablePort(usbCom& link, const ControlEngine& engine) : link_(link), engine_(engine) {}
  bool streaming() const override { return link_.streaming.load(std::memory_order_acquire); }
  bool tablePending(int osc) const override {
    return osc >= 0 && osc < 3 && link_.tablePending[osc].load(std::memory_order_acquire);
  }
  void queueWaveTable(int osc, const uint8_t* table) override { link_.queueWaveTable(osc, table); }
  void carryTablesWithCurrentFrame() override {
    const int slot = link_.frameReadIndex.load(std::memory_order_acquire);
    if (slot >= 0 && slot < usbCom::kMaxFrameSlots) link_.frameCarriesTables[slot].store(true, std::memory_order_release);
  }
  double oscillatorPitch(int osc) const override {
    return 69.0 + engine_.voices[osc].pitch + engine_.osc[osc].tune + engine_.transpose;
  }

private:
  usbCom& link_;
  const ControlEngine& engine_;
};

// The rings as the aligner reads them for one block (audio thread, after resizeBuffers).
inline AlignerLinkState alignerLinkState(usbCom& link) {
  AlignerLinkState s;
  s.sampleRing = link.sampleRing();
  s.sampleRingLength = link.sampleRingLength.load(std::memory_order_acquire);
  s.sampleWriteIndex = link.sampleWriteIndex.load(std::memory_order_acquire);
  s.sampleReadPosition = &link.sampleReadPosition;
  s.frameReadIndex = &link.frameReadIndex;
  s.frameWriteIndex = link.frameWriteIndex.load(std::memory_order_acquire);
  s.frameCount = link.frameCount.load(std::memory_order_acquire);
  return s;
}
