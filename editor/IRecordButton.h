// The record button: a press switches "Record", which starts or ends a recording. It shows a
// white square while a recording is requested (red only while the recorder is actually
// recording, grey while it waits for the host's transport) and a white dot otherwise. The dot
// and the square turn red while the recording folder cannot be written, and the whole button
// while a take is kept because of it; a press then asks whether to discard that take.
#pragma once

#include "kit/IControl.h"

class WaveOutput;

class IRecordButton : public IControl {
public:
  static constexpr const char* kDiscardQuestion =
      "The last take could not be written to the recording folder. Discard it and record a new one?";

  IRecordButton(IPlugBase& plug, IRECT rect, int paramIdx, WaveOutput& recorder);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

private:
  WaveOutput& recorder_;
};
