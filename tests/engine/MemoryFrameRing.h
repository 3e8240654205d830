// A frame ring in plain memory standing in for the link: tests and the benchmark read back the
// frames the engine wrote.
#pragma once

#include "engine/FrameRing.h"

#include <vector>

class MemoryFrameRing : public FrameRing {
public:
  explicit MemoryFrameRing(int count = 32) : slots(count), lengths(count, 0), carriesTables(count, false) {}
  int frameCount() const override { return int(slots.size()); }
  int frameWriteIndex() const override { return writeIndex; }
  void setFrameWriteIndex(int slot) override { writeIndex = slot; }
  int frameReadIndex() const override { return readIndex; }
  bool frameInFlight() const override { return inFlight; }
  bool streaming() const override { return isStreaming; }
  void writeFrame(int slot, const ControlFrame& frame) override {
    slots[slot] = frame;
    lengths[slot] = 112;
    ++framesWritten;
  }
  void setFrameCarriesTables(int slot) override { carriesTables[slot] = true; }

  // The link's side: sends the next frame.
  const ControlFrame& sendNext() {
    const ControlFrame& f = slots[readIndex];
    readIndex = (readIndex + 1) % frameCount();
    return f;
  }

  std::vector<ControlFrame> slots;
  std::vector<int> lengths;
  std::vector<bool> carriesTables;
  int writeIndex = 0;
  int readIndex = 0;
  bool inFlight = false;
  bool isStreaming = true;
  int framesWritten = 0;
};
