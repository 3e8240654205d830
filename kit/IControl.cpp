/*
 * Implements the control base: values the plug-in pushes in, clamping and dirty marking, and
 * pushing edits back to the plug-in. followParameter() compares the bound parameter with the last
 * normalised value it saw and forwards only changes. setDirty(true) records the value its own edit
 * produced, so followParameter() does not echo that edit back. Knob drags and wheel turns change
 * value_ and then push through setDirty(true).
 */
#include "kit/IControl.h"

#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <limits>

IControl::IControl(IPlugBase& plug, IRECT rect, int paramIdx, IChannelBlend blend)
    : plug_(plug), rect_(rect), targetRect_(rect), paramIdx_(paramIdx), blend_(blend),
      paramSeen_(std::numeric_limits<double>::quiet_NaN()) {}

void IControl::setValueFromPlug(double normalized) {
  // defaultValue_ starts at −1, so only the first value pushed is recorded as the default.
  if (defaultValue_ < 0.0) defaultValue_ = normalized;
  if (value_ != normalized) {
    value_ = normalized;
    // false marks the control for redraw without sending the value back to the plug-in it came
    // from.
    setDirty(false);
  }
}

void IControl::hide(bool hidden) {
  hidden_ = hidden;
  setDirty(false);
}

void IControl::grayOut(bool grayed) {
  grayed_ = grayed;
  setDirty(false);
}

void IControl::setDirty(bool pushToPlug) {
  // By default the range is 0..1, so drags and wheel turns cannot carry the value outside it.
  value_ = std::clamp(value_, clampLo_, clampHi_);
  dirty_ = true;
  if (pushToPlug && paramIdx_ >= 0) {
    plug_.setParameterFromGUI(paramIdx_, value_);
    // The control's own edit is not echoed back: integer parameters would otherwise snap the
    // value back between two small drag steps.
    if (const IParam* param = plug_.getParam(paramIdx_)) paramSeen_ = param->getNormalized();
  }
}

void IControl::followParameter() {
  const IParam* param = plug_.getParam(paramIdx_);
  // Covers controls whose index the plug-in does not resolve to a parameter.
  if (!param) return;
  double normalized = param->getNormalized();
  if (normalized == paramSeen_) return;
  paramSeen_ = normalized;
  setValueFromPlug(normalized);
}

void IKnobControl::onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) {
  // Shift or Control makes the gearing ten times larger, so each pixel moves the value ten times
  // less.
  double gearing = (mod.S || mod.C) ? gearing_ * 10.0 : gearing_;
  if (direction_ == Direction::vertical && rect_.H() != 0)
    value_ += static_cast<double>(dy) / static_cast<double>(rect_.T - rect_.B) / gearing;
  else if (direction_ == Direction::horizontal && rect_.W() != 0)
    value_ += static_cast<double>(dx) / static_cast<double>(rect_.R - rect_.L) / gearing;
  setDirty(true);
}

void IKnobControl::onMouseWheel(int x, int y, const IMouseMod& mod, int d) {
  // Each wheel step adds 0.01, or 0.001 with a modifier: d = 3 adds 0.03.
  value_ += ((mod.S || mod.C) ? 0.001 : 0.01) * d;
  setDirty(true);
}

void IPanelControl::draw(IGraphics& graphics) { graphics.fillRect(color_, rect_); }
