// Where the engine's control frames go: the link's ring of frame slots. The link sends slot
// `frameReadIndex` each time an audio packet arrives; the engine writes at `frameWriteIndex`.
#pragma once

#include "engine/ControlFrame.h"

class FrameRing {
public:
  virtual ~FrameRing() = default;
  virtual int frameCount() const = 0;
  virtual int frameWriteIndex() const = 0;
  virtual void setFrameWriteIndex(int slot) = 0;
  virtual int frameReadIndex() const = 0;
  virtual bool frameInFlight() const = 0;
  virtual bool streaming() const = 0;
  // Stores a packed frame in `slot` and sets the slot's length to 112.
  virtual void writeFrame(int slot, const ControlFrame& frame) = 0;
  // Pending wave tables go out just before this slot's frame.
  virtual void setFrameCarriesTables(int slot) = 0;
};
