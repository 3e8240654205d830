/*
 * Draws the parameter's value text, cut to five characters, in a 30 by 16 box inset 10 pixels into
 * the control, and keeps its hover state while it is dragged. The dragging itself comes from the
 * IEditKnobControl base.
 */
#include "editor/ITextBoxControl.h"

#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

ITextBoxControl::ITextBoxControl(IPlugBase& plug, IRECT rect, int paramIdx, IColor color, bool filled,
                                 int32_t* touchedParam, double gearing)
    : IEditKnobControl(plug, rect, paramIdx, gearing, touchedParam), color_(color),
      hoverColor_(panel::hoverTint(color)), filled_(filled), boxRect_(rect.L + 10, rect.T + 10, rect.L + 40, rect.T + 26),
      textRect_(rect.L + 10, rect.T + 11, rect.L + 40, rect.T + 26) {
  text_ = panel::carlito(14, filled ? panel::kWhite : color, IText::Style::bold, IText::Align::center,
                         IText::Quality::antialiased);
}

void ITextBoxControl::draw(IGraphics& graphics) {
  IColor color = hover_ ? hoverColor_ : color_;
  if (filled_) {
    graphics.fillRoundRect(color, boxRect_, 3.0);
    // Both text colours go through readableOn for contrast against the fill actually drawn, hover
    // tint included.
    text_.color = panel::readableOn(panel::kWhite, color);
  } else {
    graphics.fillRoundRect(panel::kInactiveGrey, boxRect_, 3.0);
    text_.color = panel::readableOn(color, panel::kInactiveGrey);
  }
  char text[32];
  shownText(text);
  panel::drawFittingText(graphics, text_, text, textRect_, panel::insideBox(boxRect_));
  updateTouched();
}

void ITextBoxControl::shownText(char out[32]) const {
  out[0] = '\0';
  if (const IParam* param = plug_.getParam(paramIdx_)) param->valueText(out);
  panel::cutToFive(out);
}

void ITextBoxControl::onMouseOver(int x, int y, const IMouseMod& mod) {
  // While the box is pressed, hover stays on if the pointer leaves it during a drag.
  if (boxRect_.contains(x, y))
    hover_ = true;
  else if (!pressed_)
    hover_ = false;
  setDirty(false);
}
