// The wave-table handlers' view of the plug-in: usbCom's wave-table messages and the note each
// oscillator plays in the engine.
#pragma once

#include "core/OscillatorWavesHandlers.h"
#include "engine/ControlEngine.h"
#include "link/usbCom.h"

class UsbWaveTablePort : public WaveTablePort {
public:
  UsbWaveTablePort(usbCom& link, const ControlEngine& engine) : link(link), engine(engine) {}

  bool streaming() const override { return link.streaming(); }
  bool tablePending(int osc) const override { return link.tablePending(osc); }
  void queueWaveTable(int osc, const uint8_t* table) override { link.queueWaveTable(osc, table); }
  void carryTablesWithCurrentFrame() override { link.markFrameCarriesTables(link.frameReadIndex()); }
  double oscillatorPitch(int osc) const override { return engine.oscillatorNote(osc); }

private:
  usbCom& link;
  const ControlEngine& engine;
};
