// The tuning button: a press sets "Tune" to 0, which starts a tuning run of the oscillators; the
// run sets it back to 1 when it ends. Idle it reads "Tune" (red while no valid tuning is held);
// running it shows the run's progress in percent.
#pragma once

#include "kit/IControl.h"

class Tuner;

class tuneControl : public IControl {
public:
  // Measurements of one whole run.
  static constexpr int kRunMeasurements = 67;
  // The text's place on the panel, beside the button.
  static constexpr IRECT kTextRect{112, 489, 132, 502};

  tuneControl(IPlugBase& plug, IRECT rect, int paramIdx, const Tuner& tuner, IColor color);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;

  // "49%" for a counter of 33; the text shown while a run is in progress.
  static void progressText(int measurementCounter, char out[32]);
  const IRECT& hitRect() const { return hitRect_; }

private:
  void refreshValue();

  const Tuner& tuner_;
  IColor color_, hoverColor_, grey_, greyHover_;
  IRECT markRect_, hitRect_;
  bool hover_ = false;
};
