// The wave-table handlers' view of the plug-in: usbCom's wave-table messages and the note each
// oscillator plays in the engine.
#pragma once

#include "core/OscillatorWavesHandlers.h"
#include "engine/ControlEngine.h"
#include "link/usbCom.h"

class UsbWaveTablePort : public WaveTablePort {
public:
  UsbWaveTablePort(usbCom& link, const ControlEngine& engine) : link(link), engine(engine) {}

  bool streaming() const override { return link.streaming.load(std::memory_order_acquire); }
  bool tablePending(int osc) const override { return link.tablePending[osc].load(std::memory_order_acquire); }
  void queueWaveTable(int osc, const uint8_t* table) override { link.queueWaveTable(osc, table); }
  void carryTablesWithCurrentFrame() override {
    int slot = link.frameReadIndex.load(std::memory_order_acquire);
    if (slot >= 0 && slot < usbCom::kMaxFrameSlots) link.frameCarriesTables[slot].store(true, std::memory_order_release);
  }
  double oscillatorPitch(int osc) const override { return engine.oscillatorNote(osc); }

private:
  usbCom& link;
  const ControlEngine& engine;
};
