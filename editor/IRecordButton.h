// The record button: a press switches "Record", which starts or ends a recording. It shows a
// white square while a recording is requested (red only while the recorder is actually
// recording, grey while it waits for the host's transport) and a white dot otherwise.
#pragma once

#include "kit/IControl.h"

class WaveOutput;

class IRecordButton : public IControl {
public:
  IRecordButton(IPlugBase& plug, IRECT rect, int paramIdx, const WaveOutput& recorder);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

private:
  const WaveOutput& recorder_;
};
