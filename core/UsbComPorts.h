// The plug-in's connections from the engine and the aligner to its usbCom (the tuner and the
// wave-table uploads have theirs in UsbTuningLink.h and UsbWaveTablePort.h).
#pragma once

#include "engine/ControlFrame.h"
#include "engine/FrameRing.h"
#include "link/AudioAligner.h"
#include "link/usbCom.h"


class UsbFrameRing final : public FrameRing {
public:
  explicit UsbFrameRing(usbCom& link) : link_(link) {}
  int frameCount() const override { return link_.frameCount(); }
  int frameWriteIndex() const override { return link_.frameWriteIndex(); }
  void setFrameWriteIndex(int slot) override { link_.setFrameWriteIndex(slot); }
  int frameReadIndex() const override { return link_.frameReadIndex(); }
  bool frameInFlight() const override { return link_.frameInFlight(); }
  bool streaming() const override { return link_.streaming(); }
  void writeFrame(int slot, const ControlFrame& frame) override {
    link_.writeFrame(slot, frame.data());
    newest_ = frame;
    written_ = true;
  }
  // The newest frame again, `count` times: the unit holds where it is while the round trip is
  // placed anew (nothing before the first frame is written).
  void holdFrames(int count) {
    for (int k = 0; k < count && written_; ++k) {
      const int slot = frameWriteIndex();
      link_.writeFrame(slot, newest_.data());
      setFrameWriteIndex((slot + 1) % frameCount());
    }
  }
  void setFrameCarriesTables(int slot) override { link_.markFrameCarriesTables(slot); }

private:
  usbCom& link_;
  ControlFrame newest_{};
  bool written_ = false;
};

// The rings as the aligner reads them for one block (audio thread, after resizeBuffers).
inline AlignerLinkState alignerLinkState(usbCom& link) {
  AlignerLinkState s;
  s.sampleRing = link.sampleRing();
  s.sampleRingLength = link.sampleRingLength();
  link.position(s.position);
  s.skipsRequested = link.skipsRequested();
  s.frameWriteIndex = link.frameWriteIndex();
  s.frameCount = link.frameCount();
  return s;
}
