/*
 * Maps each of five slider tracks to a parameter index picked from params_ by the current page,
 * and draws each slider's fill from that parameter's normalized value. Vertical drags change the
 * pressed sliders' parameters, alt with a left press resets to the default, and a double click
 * sets the minimum or maximum; each change is reported through notifyParamChange. Hover swaps the
 * letter below a track for the value text, and a press records its parameter in touchedParam.
 */
#include "editor/ISliderMultiControlText.h"

#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
const char* const kLetters[ISliderMultiControlText::kSliders] = {"A", "D", "S", "R", "Amt."};
// Track rows relative to the control's top: 69 pixels of travel, with kCentre near the middle as
// the bipolar zero line.
constexpr int kTrackTop = 10, kTrackBottom = 79, kCentre = 44;
} // namespace

ISliderMultiControlText::ISliderMultiControlText(IPlugBase& plug, IRECT rect, std::vector<int> params, IColor color,
                                                 const IText& text, bool bipolar, int pageParam, int32_t* touchedParam)
    : IKnobControl(plug, rect, -1), params_(std::move(params)), pageParam_(pageParam), bipolar_(bipolar),
      color_(color), hoverColor_(panel::hoverTint(color)), touchedParam_(touchedParam) {
  text_ = text;
  for (int i = 0; i < kSliders; ++i) {
    // The four envelope sliders sit 15 pixels apart, at L+10, 25, 40 and 55; the amount slider
    // stands apart at L+75.
    int x = i < 4 ? rect.L + 10 + 15 * i : rect.L + 75;
    sliders_[i].track = IRECT(x, rect.T + kTrackTop, x + 8, rect.T + kTrackBottom);
    sliders_[i].textRect = IRECT(x, rect.B - 20, x + 8, rect.B);
  }
}

int ISliderMultiControlText::sliderParam(int i) const {
  int pages = static_cast<int>(params_.size()) / kSliders;
  int page = 0;
  if (pageParam_ >= 1)
    if (const IParam* param = plug_.getParam(pageParam_))
      page = static_cast<int>(std::floor(param->value() - 1.0));
  // Pages past the list are clamped to the last one, and an index still beyond params_ gives -1.
  page = std::clamp(page, 0, std::max(pages - 1, 0));
  size_t at = static_cast<size_t>(page * kSliders + i);
  return at < params_.size() ? params_[at] : -1;
}

void ISliderMultiControlText::draw(IGraphics& graphics) {
  for (int i = 0; i < kSliders; ++i) {
    Slider& s = sliders_[i];
    IParam* param = plug_.getParam(sliderParam(i));
    if (!param) continue;
    IColor color = s.hover ? hoverColor_ : color_;
    double v = param->getNormalized();
    // v = 1 puts the top of the fill at the top of the track and v = 0 at its bottom; e.g. v =
    // 0.75 gives floor(17.25) = 17 pixels down.
    int y0 = rect_.T + kTrackTop + static_cast<int>(std::floor(69.0 * (1.0 - v)));
    int centre = rect_.T + kCentre;
    // A bipolar amount fills from the centre line toward the value: upward above 0.5, downward
    // below it.
    if (i == 4 && bipolar_)
      s.fill = v > 0.5 ? IRECT(s.track.L, y0, s.track.R, centre) : IRECT(s.track.L, centre, s.track.R, y0);
    else
      s.fill = IRECT(s.track.L, y0, s.track.R, rect_.T + kTrackBottom);
    graphics.fillRect(panel::kInactiveGrey, s.track);
    graphics.fillRect(color, s.fill);

    char text[32];
    shownText(i, text);
    graphics.drawText(text_, text, s.textRect);
    panel::updateTouched(s.touched, sliderParam(i), *touchedParam_, graphics_);
  }
}

void ISliderMultiControlText::shownText(int i, char out[32]) const {
  out[0] = '\0';
  const IParam* param = plug_.getParam(sliderParam(i));
  if (!sliders_[i].hover || !param) {
    std::snprintf(out, 32, "%s", kLetters[i]);
    return;
  }
  param->valueText(out);
  if (i == 2)
    panel::cutAtDecimalPoint(out); // the sustain shows whole percents
  else
    panel::keepTwoDecimals(out);
}

void ISliderMultiControlText::onMouseDown(int x, int y, const IMouseMod& mod) {
  for (int i = 0; i < kSliders; ++i) {
    Slider& s = sliders_[i];
    if (!s.track.contains(x, y)) continue;
    int index = sliderParam(i);
    s.pressed = true;
    // Alt with the left button resets the slider under the pointer to its default before any drag.
    if (mod.A && mod.L) {
      if (IParam* param = plug_.getParam(index)) param->setToDefault();
      plug_.notifyParamChange(index);
    }
    // Hover is forced on so the value text shows for the whole press.
    s.hover = true;
    *touchedParam_ = index;
  }
  setDirty(false);
}

void ISliderMultiControlText::onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) {
  double gearing = mod.S ? 10.0 : 3.0;
  for (int i = 0; i < kSliders; ++i) {
    if (!sliders_[i].pressed) continue;
    int index = sliderParam(i);
    IParam* param = plug_.getParam(index);
    if (!param) continue;
    // Rows run downward, so T - B is negative and dragging up raises the value. The control's full
    // height moves the value by 1/gearing; e.g. height 100, dy -10 and gearing 3 add 0.033. Shift
    // gives the finer steps.
    double n = param->getNormalized() + static_cast<double>(dy) / (rect_.T - rect_.B) / gearing;
    param->setNormalized(std::max(n, 0.0));
    plug_.notifyParamChange(index);
  }
  setDirty(false);
}

void ISliderMultiControlText::onMouseDblClick(int x, int y, const IMouseMod& mod) {
  if (!mod.L) return;
  for (int i = 0; i < kSliders; ++i) {
    if (!sliders_[i].track.contains(x, y)) continue;
    int index = sliderParam(i);
    IParam* param = plug_.getParam(index);
    if (!param) continue;
    param->set(mod.A ? param->maximum() : param->minimum());
    plug_.notifyParamChange(index);
  }
  setDirty(false);
}

void ISliderMultiControlText::onMouseUp(int x, int y, const IMouseMod& mod) {
  // A release ends every press and hides every value text, even for a slider still under the
  // pointer.
  for (Slider& s : sliders_) s.pressed = s.hover = false;
  setDirty(false);
}

void ISliderMultiControlText::onMouseOver(int x, int y, const IMouseMod& mod) {
  for (Slider& s : sliders_) {
    // A pressed slider keeps its hover when the pointer leaves its track during a drag.
    if (s.track.contains(x, y))
      s.hover = true;
    else if (!s.pressed)
      s.hover = false;
  }
  setDirty(false);
}

void ISliderMultiControlText::onMouseOut() {
  for (Slider& s : sliders_) s.hover = false;
  setDirty(false);
}
