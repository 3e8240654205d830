/*
 * Toggles value_ between 0 and 1 on a press inside a 20-pixel hit square and draws a 10-pixel mark
 * centred in it. The parameter's value is re-read on every draw and mouse move, so changes made
 * elsewhere show.
 */
#include "editor/IToggleControl.h"

#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

IToggleControl::IToggleControl(IPlugBase& plug, IRECT rect, int paramIdx, Shape shape, IColor color)
    : IControl(plug, rect, paramIdx), shape_(shape), on_(color), onHover_(panel::hoverTint(color)),
      off_(panel::kInactiveGrey), offHover_(panel::hoverTint(panel::kInactiveGrey)),
      markRect_(rect.L + 10, rect.T + 10, rect.L + 20, rect.T + 20), hitRect_(rect.L + 5, rect.T + 5, rect.L + 25, rect.T + 25) {}

void IToggleControl::refreshValue() {
  if (const IParam* param = plug_.getParam(paramIdx_)) value_ = param->value();
}

void IToggleControl::draw(IGraphics& graphics) {
  refreshValue();
  // Only exactly 1.0 counts as on.
  bool on = value_ == 1.0;
  IColor color = on ? (hover_ ? onHover_ : on_) : (hover_ ? offHover_ : off_);
  if (shape_ == kRoundedSquare)
    graphics.fillRoundRect(color, markRect_, 2.0);
  else
    graphics.fillCircle(color, markRect_.L + 5, markRect_.T + 5, 5.0);
}

void IToggleControl::onMouseDown(int x, int y, const IMouseMod& mod) {
  // A press outside the hit square re-sends the unchanged value.
  if (hitRect_.contains(x, y)) value_ = value_ == 0.0 ? 1.0 : 0.0;
  setDirty(true);
}

void IToggleControl::onMouseOver(int x, int y, const IMouseMod& mod) {
  hover_ = hitRect_.contains(x, y);
  refreshValue();
  setDirty(false);
}

void IToggleControl::onMouseOut() {
  hover_ = false;
  refreshValue();
  setDirty(false);
}
