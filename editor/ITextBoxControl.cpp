#include "editor/ITextBoxControl.h"

#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

ITextBoxControl::ITextBoxControl(IPlugBase& plug, IRECT rect, int paramIdx, IColor color, bool filled,
                                 int32_t* touchedParam, double gearing)
    : IKnobControl(plug, rect, paramIdx, Direction::vertical, gearing), color_(color),
      hoverColor_(panel::hoverTint(color)), filled_(filled), boxRect_(rect.L + 10, rect.T + 10, rect.L + 40, rect.T + 26),
      textRect_(rect.L + 10, rect.T + 11, rect.L + 40, rect.T + 26), touchedParam_(touchedParam) {
  text_ = panel::carlito(14, filled ? panel::kWhite : color, IText::Style::bold, IText::Align::center,
                         IText::Quality::antialiased);
}

void ITextBoxControl::draw(IGraphics& graphics) {
  IColor color = hover_ ? hoverColor_ : color_;
  if (filled_) {
    graphics.fillRoundRect(color, boxRect_, 3.0);
  } else {
    text_.color = color;
    graphics.fillRoundRect(panel::kInactiveGrey, boxRect_, 3.0);
  }
  char text[32];
  shownText(text);
  graphics.drawText(text_, text, textRect_);
  panel::updateTouched(touched_, paramIdx_, *touchedParam_, graphics_);
}

void ITextBoxControl::shownText(char out[32]) const {
  out[0] = '\0';
  if (const IParam* param = plug_.getParam(paramIdx_)) param->valueText(out);
  panel::cutToFive(out);
}

void ITextBoxControl::onMouseDown(int x, int y, const IMouseMod& mod) {
  pressed_ = true;
  if (mod.A && mod.L) value_ = defaultValue_;
  *touchedParam_ = paramIdx_;
  setDirty(true);
}

void ITextBoxControl::onMouseDblClick(int x, int y, const IMouseMod& mod) {
  if (!mod.L) return;
  value_ = mod.A ? 100.0 : 0.0; // clamped to 1
  setDirty(true);
}

void ITextBoxControl::onMouseUp(int x, int y, const IMouseMod& mod) {
  pressed_ = false;
  hover_ = false;
  setDirty(false);
}

void ITextBoxControl::onMouseOver(int x, int y, const IMouseMod& mod) {
  if (boxRect_.contains(x, y))
    hover_ = true;
  else if (!pressed_)
    hover_ = false;
  setDirty(false);
}

void ITextBoxControl::onMouseOut() {
  hover_ = false;
  setDirty(false);
}
