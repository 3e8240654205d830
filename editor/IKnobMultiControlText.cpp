/*
 * Draws the panel's knob as layers. A filled circle in the knob colour comes first, then the mask
 * frame picked from the normalised value. Bipolar knobs get a tick at the top, and a slate disc
 * over the middle leaves only a ring. The text under the knob is the label, or the value text cut
 * by panel::cutToFive while hovered.
 */
#include "editor/IKnobMultiControlText.h"

#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

IKnobMultiControlText::IKnobMultiControlText(IPlugBase& plug, IRECT rect, int paramIdx, const IBitmap& mask,
                                             const IText& text, IColor color, const char* label, int32_t* touchedParam, bool bipolar)
    : IEditKnobControl(plug, rect, paramIdx, 4.0, touchedParam), mask_(mask), color_(color),
      hoverColor_(panel::hoverTint(color)), bipolar_(bipolar), textRect_(rect.L, rect.B - 20, rect.R, rect.B),
      imageRect_(rect.L + 10, rect.T + 10, rect.L + 10 + mask.frameWidth(), rect.T + 10 + mask.frameHeight()),
      cornerSquare_(rect.L, rect.T, rect.L + 15, rect.T + 15) {
  text_ = text;
  // The label is cut to the 20 characters label_ holds beside its terminator, and a null label
  // becomes empty.
  std::snprintf(label_, sizeof label_, "%s", label ? label : "");
}

int IKnobMultiControlText::maskFrame(double normalized) {
  // Maps 0..1 onto frames 1..127 with rounding: 0 gives floor(0.5)+1 = 1, 0.5 gives floor(63.5)+1
  // = 64, and 1.0 gives 127. Values outside 0..1 clamp to the end frames.
  return std::max(1, std::min(127, static_cast<int>(std::floor(126.0 * normalized + 0.5)) + 1));
}

void IKnobMultiControlText::draw(IGraphics& graphics) {
  IColor color = hover_ ? hoverColor_ : color_;
  // The value is re-read from the parameter on each draw, so outside changes show. Without a
  // parameter the last value_ stays.
  if (const IParam* param = plug_.getParam(paramIdx_)) value_ = param->getNormalized();
  // The centre sits 20 pixels in from the image's top-left corner, the same x that the bipolar
  // tick straddles at 19 to 21.
  double cx = imageRect_.L + 20, cy = imageRect_.T + 20;
  graphics.fillCircle(color, cx, cy, 19.5);
  graphics.drawBitmap(mask_, imageRect_, maskFrame(value_), blend_);
  // Two pixels wide across the ring's width, where the arc of a bipolar value starts.
  if (bipolar_) graphics.fillRect(color, IRECT(imageRect_.L + 19, imageRect_.T + 1, imageRect_.L + 21, imageRect_.T + 8));
  // A radius-12 slate disc covers the middle, leaving a coloured ring between radius 12 and 19.5.
  graphics.fillCircle(panel::kSlate, cx, cy, 12.0);

  char text[32];
  shownText(text);
  graphics.drawText(text_, text, textRect_);
  updateTouched();
}

void IKnobMultiControlText::shownText(char out[32]) const {
  out[0] = '\0';
  if (!hover_) {
    std::snprintf(out, 32, "%s", label_);
    return;
  }
  if (const IParam* param = plug_.getParam(paramIdx_)) param->valueText(out);
  panel::cutToFive(out);
}

void IKnobMultiControlText::onMouseOver(int x, int y, const IMouseMod& mod) {
  // Off the image, hover is cleared only outside the top-left corner square and only while not
  // pressed, so a drag that strays keeps showing the value.
  if (imageRect_.contains(x, y))
    hover_ = true;
  else if (!cornerSquare_.contains(x, y) && !pressed_)
    hover_ = false;
  setDirty(false);
}
