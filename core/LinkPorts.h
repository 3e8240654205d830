// The plug-in's adapters between usbCom and the parts that use the link through narrow
// interfaces: the engine's frame ring, the tuner's link and the wave-table uploads.
#pragma once

#include "core/OscillatorWavesHandlers.h"
#include "dsp/Tuner.h"
#include "engine/FrameRing.h"

class ControlEngine;
class usbCom;

class LinkPorts : public FrameRing, public TuningLink, public WaveTablePort {
public:
  LinkPorts(usbCom& link, const ControlEngine& engine) : link_(link), engine_(engine) {}

  // FrameRing.
  int frameCount() const override;
  int frameWriteIndex() const override;
  void setFrameWriteIndex(int slot) override;
  int frameReadIndex() const override;
  bool frameInFlight() const override;
  bool streaming() const override;
  void writeFrame(int slot, const ControlFrame& frame) override;
  void setFrameCarriesTables(int slot) override;

  // TuningLink.
  void fillFrames(const TuningRecord& record) override;
  void copyNewestSamples(int32_t* out, int count) override;
  void wait(int ms) override;

  // WaveTablePort.
  bool tablePending(int osc) const override;
  void queueWaveTable(int osc, const uint8_t* table) override;
  void carryTablesWithCurrentFrame() override;
  double oscillatorPitch(int osc) const override;

private:
  usbCom& link_;
  const ControlEngine& engine_;
};
