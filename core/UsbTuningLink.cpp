/*
 * Adapts the plug-in's usbCom link to the tuner's TuningLink interface. A tuning record is
 * narrowed into a single control record, which is copied into all six sub-frames of a frame, and
 * that frame is written to every frame slot of the link. Samples are copied straight from the
 * link, and waiting is a plain sleep.
 */
#include "core/UsbTuningLink.h"

#include "link/usbCom.h"

#include <chrono>
#include <thread>

void packTuningFrame(const TuningRecord& record, ControlFrame& frame) {
  ControlRecord r;
  for (int o = 0; o < 3; ++o) {
    r.pitch[o] = static_cast<uint16_t>(record.pitch[o]);
    r.level[o] = static_cast<uint16_t>(record.level[o]);
  }
  r.pulseWidth = static_cast<uint16_t>(record.pulseWidth);
  r.cutoff = static_cast<uint16_t>(record.cutoff);
  r.masterLevel = static_cast<uint16_t>(record.masterLevel);
  r.switchWord = static_cast<uint16_t>(record.switchWord);
  r.resonance = static_cast<uint8_t>(record.resonance);
  // All six sub-frames carry the same record, so every part of the frame holds the tuning values.
  const ControlRecord six[6] = {r, r, r, r, r, r};
  packFrame(six, frame);
}

bool UsbTuningLink::streaming() const { return link.streaming(); }

void UsbTuningLink::fillFrames(const TuningRecord& record) {
  ControlFrame frame;
  packTuningFrame(record, frame);
  link.fillAllFrames(frame.data());
}

void UsbTuningLink::copyNewestSamples(int32_t* out, int count) { link.copyNewestSamples(out, count); }

void UsbTuningLink::wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
