#include "editor/IModBox.h"

#include "common/ParamIndex.h"
#include "editor/ControlCommon.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kSourceCount = 8; // envelopes 1 to 4, then LFOs 1 to 4
constexpr const char* kSourceNames[kSourceCount] = {"Env. 1", "Env. 2", "Env. 3", "Env. 4",
                                                     "LFO 1",  "LFO 2",  "LFO 3",  "LFO 4"};

// The three pitch destinations come first in the routing group, in both slots.
bool isPitchAmount(int paramIdx) {
  for (int slot = 1; slot <= 2; ++slot)
    if (paramIdx >= param::routingAmount(slot, 0) && paramIdx <= param::routingAmount(slot, 2)) return true;
  return false;
}

// Ends the text the given number of decimals after its first decimal point.
void keepDecimals(char* text, int decimals) {
  char* point = std::strchr(text, '.');
  if (point && static_cast<int>(std::strlen(point)) > decimals + 1) point[decimals + 1] = '\0';
}
} // namespace

IModBox::IModBox(IPlugBase& plug, IRECT rect, int paramIdx, const IBitmap& strip, int sourceParamIdx)
    : IKnobControl(plug, rect, paramIdx, Direction::vertical, 10.0), sourceParamIdx_(sourceParamIdx), strip_(strip),
      boxRect_(rect.L + 7, rect.T + 13, rect.L + 22, rect.B), amountRect_(rect.L, rect.T, rect.R, rect.T + 13),
      boxColor_(panel::kLfoOrange), pitch_(isPitchAmount(paramIdx)),
      digitStyle_(panel::carlito(15, panel::kWhite, IText::Style::bold, IText::Align::center,
                                 IText::Quality::antialiased)),
      amountStyle_(panel::carlito(12, panel::kWhite, IText::Style::normal, IText::Align::center,
                                  IText::Quality::antialiased)) {
  text_ = digitStyle_;
  for (const char* name : kSourceNames) menu_.addItem(name);
}

int IModBox::stripFrame(double normalized) {
  return std::max(1, std::min(128, static_cast<int>(std::floor(127.0 * normalized + 0.5)) + 1));
}

void IModBox::showSource() {
  const IParam* source = plug_.getParam(sourceParamIdx_);
  int s = source ? static_cast<int>(source->value()) : -1;
  for (int i = 0; i < kSourceCount; ++i) menu_.checkItem(i, i == s);
  if (s >= 0 && s <= 3) {
    std::snprintf(label_, sizeof label_, "E%d", 1 + s);
    boxColor_ = panel::kEnvelopePink;
  } else if (s >= 4 && s <= 7) {
    std::snprintf(label_, sizeof label_, "L%d", 1 + s - 4);
    boxColor_ = panel::kLfoOrange;
  } else {
    // No source: the digit 0 on the colour of the last source shown.
    std::snprintf(label_, sizeof label_, "0");
  }
}

void IModBox::draw(IGraphics& graphics) {
  if (const IParam* param = plug_.getParam(paramIdx_)) value_ = param->getNormalized();
  showSource();
  graphics.fillRoundRect(boxColor_, boxRect_, 3.0);
  graphics.drawBitmap(strip_, boxRect_, stripFrame(value_), blend_);
  // The strip covers the whole square at amount 0; the frame keeps the source's colour in sight.
  graphics.drawRect(boxColor_, boxRect_);
  const IRECT inside(boxRect_.L + 2, boxRect_.T, boxRect_.R - 2, boxRect_.B);
  panel::drawFittingText(graphics, digitStyle_, label_, boxRect_, inside);
  if (pressed_) {
    char text[32];
    amountText(text);
    panel::drawFittingText(graphics, amountStyle_, text, amountRect_, amountRect_);
  }
}

void IModBox::amountText(char out[32]) const {
  out[0] = '\0';
  const IParam* param = plug_.getParam(paramIdx_);
  if (!param) return;
  if (pitch_) {
    // An amount of 100 % bends by two octaves.
    std::snprintf(out, 32, "%f", param->value() * 24.0 / 100.0);
    keepDecimals(out, 2);
  } else {
    param->valueText(out);
    keepDecimals(out, 1);
  }
}

void IModBox::onMouseDown(int x, int y, const IMouseMod& mod) {
  if (mod.R && graphics_) {
    // Ticks as the source stands now, even if it changed since the last draw.
    showSource();
    graphics_->createIPopupMenu(menu_, boxRect_);
  }
  if (mod.L) {
    pressed_ = true;
    setDirty(true);
  }
  int chosen = menu_.chosenItemIndex();
  if (chosen != -1) {
    if (const IParam* source = plug_.getParam(sourceParamIdx_))
      plug_.setParameterDirect(sourceParamIdx_, std::clamp(static_cast<double>(chosen), source->minimum(), source->maximum()));
    menu_.setChosenItemIndex(-1);
    setDirty(false);
  }
}

void IModBox::onMouseUp(int x, int y, const IMouseMod& mod) {
  pressed_ = false;
  setDirty(true);
}
