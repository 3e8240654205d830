/*
 * Draws the tuning button from the "Tune" parameter's normalised value, where exactly 1 means idle
 * and anything else means a run is in progress. The tuner's validity flag and measurement counter
 * are read atomically. Hover and mouse-out re-read the parameter, so the drawing follows the run
 * as it sets the value back to 1.
 */
#include "editor/tuneControl.h"

#include "dsp/Tuner.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

tuneControl::tuneControl(IPlugBase& plug, IRECT rect, int paramIdx, const Tuner& tuner, IColor color)
    : IControl(plug, rect, paramIdx), tuner_(tuner), color_(color), hoverColor_(panel::hoverTint(color)),
      grey_(panel::kInactiveGrey), greyHover_(panel::hoverTint(panel::kInactiveGrey)),
      markRect_(rect.L + 10, rect.T + 10, rect.L + 20, rect.T + 20), hitRect_(rect.L + 5, rect.T + 5, rect.L + 25, rect.T + 25) {
  dblAsSingleClick_ = true;
  text_ = panel::carlito(14, panel::kSlate, IText::Style::bold, IText::Align::near, IText::Quality::clearType);
}

void tuneControl::progressText(int measurementCounter, char out[32]) {
  // The percentage is truncated, not rounded: a counter of 50 gives 74.6, shown as 74%, and 67
  // gives 100%.
  double percent = std::trunc(measurementCounter / double(kRunMeasurements) * 100.0);
  std::snprintf(out, 32, "%f", percent);
  // The number ends at its decimal point, which becomes the percent sign.
  if (char* point = std::strchr(out, '.')) {
    point[0] = '%';
    point[1] = '\0';
  }
}

void tuneControl::draw(IGraphics& graphics) {
  bool idle = value_ == 1.0;
  // Idle uses the given colour and running uses inactive grey; hovering takes the tinted version
  // of either.
  IColor mark = idle ? (hover_ ? hoverColor_ : color_) : (hover_ ? greyHover_ : grey_);
  graphics.fillRoundRect(mark, markRect_, 2.0);
  if (idle) {
    text_.align = IText::Align::near;
    text_.color = tuner_.tuningValid.load(std::memory_order_acquire) ? panel::kSlate : panel::kWarningRed;
    graphics.drawText(text_, "Tune", kTextRect);
    return;
  }
  char text[32];
  progressText(tuner_.measurementCounter.load(std::memory_order_acquire), text);
  text_.align = IText::Align::center;
  text_.color = panel::kSlate;
  graphics.drawText(text_, text, kTextRect);
  // The percentage follows the run at the editor's redraw rate.
  redrawAgain();
}

void tuneControl::onMouseDown(int x, int y, const IMouseMod& mod) {
  // A press while a run is in progress re-sends 0, which the parameter handling ignores.
  if (hitRect_.contains(x, y) && value_ != 0.0) value_ = 0.0;
  setDirty(true);
}

void tuneControl::refreshValue() {
  // A missing parameter leaves the value unchanged.
  if (const IParam* param = plug_.getParam(paramIdx_)) value_ = param->getNormalized();
}

void tuneControl::onMouseOver(int x, int y, const IMouseMod& mod) {
  hover_ = hitRect_.contains(x, y);
  refreshValue();
  setDirty(false);
}

void tuneControl::onMouseOut() {
  hover_ = false;
  refreshValue();
  setDirty(false);
}
