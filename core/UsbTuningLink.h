// The tuner's view of the plug-in's USB link: the tuning record packed into every frame slot, the
// history ring of received samples, and time passing while the hardware plays.
#pragma once

#include "dsp/Tuner.h"
#include "engine/ControlFrame.h"

class usbCom;

// A frame whose six sub-frames all carry `record`.
void packTuningFrame(const TuningRecord& record, ControlFrame& frame);

class UsbTuningLink : public TuningLink {
public:
  explicit UsbTuningLink(usbCom& link) : link(link) {}
  bool streaming() const override;
  void fillFrames(const TuningRecord& record) override;
  void copyNewestSamples(int32_t* out, int count) override;
  // Sleeps: the hardware's own clock fills the history meanwhile.
  void wait(int ms) override;

protected:
  usbCom& link;
};
