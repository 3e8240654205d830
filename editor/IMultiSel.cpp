/*
 * Draws a row of count_ items for one parameter and turns a press on item i into the normalized
 * value i / (count_ - 1). The parameter's normalized value is read back on every draw, so the
 * selected item follows changes made elsewhere. When the four drag pointers are given, hovering
 * the selected item writes its box and source index into the shared fields the overlay was also
 * given, and draw unhides that overlay. A press on the envelope or LFO selector also copies the
 * chosen unit's parameters into the display parameters.
 */
#include "editor/IMultiSel.h"

#include "common/ParamIndex.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>

// count_ is at least 1. firstStrip_ covers the right 3 pixels of the first box and lastStrip_ the
// left 3 pixels of the last box, squaring the corners a joined bar's end segments share with a
// neighbour; e.g. itemWidth 40, count 3: box 0 spans L+10 to L+50 with strip L+47 to L+50, and box
// 2 spans L+90 to L+130 with strip L+90 to L+93.
IMultiSel::IMultiSel(IPlugBase& plug, IRECT rect, int paramIdx, int count, int itemWidth, int itemHeight,
                     const char* const* texts, IColor color, IRECT* dragSourceRect, int32_t* dragOverlayIndex,
                     uint8_t* dragHideRequest, int32_t* dragSourceIndex, bool joined)
    : IControl(plug, rect, paramIdx), count_(std::max(count, 1)), itemWidth_(itemWidth), itemHeight_(itemHeight),
      texts_(texts, texts + count_), joined_(joined), color_(color), greyHover_(panel::hoverTint(panel::kInactiveGrey)),
      grey_(panel::kInactiveGrey), boxes_(count_), textRects_(count_), hover_(count_, 0),
      firstStrip_(rect.L + itemWidth + 7, rect.T + 10, rect.L + itemWidth + 10, rect.T + itemHeight + 10),
      lastStrip_(rect.L + itemWidth * (count_ - 1) + 10, rect.T + 10, rect.L + itemWidth * (count_ - 1) + 13,
                 rect.T + itemHeight + 10),
      dragSourceRect_(dragSourceRect), dragOverlayIndex_(dragOverlayIndex), dragHideRequest_(dragHideRequest),
      dragSourceIndex_(dragSourceIndex), hasDrag_(dragOverlayIndex != nullptr) {
  dblAsSingleClick_ = true;
  text_ = panel::carlito(15, panel::kWhite, IText::Style::bold, IText::Align::center, IText::Quality::antialiased);
  // Separate boxes stand 5 pixels apart with their text 2 pixels higher; joined segments touch.
  int gap = joined ? 0 : 5, lift = joined ? 0 : 2;
  for (int i = 0; i < count_; ++i) {
    int left = rect.L + 10 + i * (itemWidth + gap);
    boxes_[i] = IRECT(left, rect.T + 10, left + itemWidth, rect.T + 10 + itemHeight);
    textRects_[i] = IRECT(left, rect.T + 12 - lift, left + itemWidth, rect.T + 10 + itemHeight);
  }
}

int IMultiSel::selectedItem() const {
  // A single item is always the selected one.
  if (count_ < 2) return 0;
  // Item i covers the normalized values from its own step up to the next; e.g. count 4, value 0.5:
  // floor(1.5) = 1. The clamp keeps out-of-range values on a real item.
  return std::clamp(static_cast<int>(std::floor((count_ - 1) * value_)), 0, count_ - 1);
}

void IMultiSel::draw(IGraphics& graphics) {
  // Re-read first, so a value set by the host or a preset selects the right item.
  if (const IParam* param = plug_.getParam(paramIdx_)) value_ = param->getNormalized();
  // While the pointer rests on the selected item, the overlay is looked up by the index it was
  // given and shown.
  if (hasDrag_ && dragReady_)
    if (IControl* overlay = graphics.getControl(*dragOverlayIndex_)) overlay->hide(false);
  int selected = selectedItem();
  for (int i = 0; i < count_; ++i) {
    IColor color = i == selected ? color_ : hover_[i] ? greyHover_ : grey_;
    IText text = text_;
    if (joined_) {
      // Only the outer ends of a joined bar are rounded. The strips square their inner sides, and
      // middle segments are plain rectangles.
      if (i == 0) {
        graphics.fillRoundRect(color, boxes_[i], 3.0);
        graphics.fillRect(color, firstStrip_);
      } else if (i == count_ - 1) {
        graphics.fillRoundRect(color, boxes_[i], 3.0);
        graphics.fillRect(color, lastStrip_);
      } else {
        graphics.fillRect(color, boxes_[i]);
      }
      // In a joined bar the selected segment's text is grey and the others' text is in the colour;
      // readableOn then adjusts either one for contrast against its fill.
      text.color = i == selected ? grey_ : color_;
    } else {
      graphics.fillRoundRect(color, boxes_[i], 3.0);
    }
    text.color = panel::readableOn(text.color, color);
    graphics.drawText(text, texts_[i], textRects_[i]);
  }
}

void IMultiSel::onMouseDown(int x, int y, const IMouseMod& mod) {
  for (int i = 0; i < count_; ++i) {
    if (!boxes_[i].contains(x, y)) continue;
    // An item's value is its step; e.g. item 2 of 4 gives 2/3.
    value_ = count_ > 1 ? static_cast<double>(i) / (count_ - 1) : 0.0;
    // Runs before mirroring, so hover and the drag source follow the newly chosen item at once.
    onMouseOver(x, y, mod);
    mirrorSelection(i);
  }
  // true passes the value on, even when the press hit no box.
  setDirty(true);
}

void IMultiSel::onMouseOver(int x, int y, const IMouseMod& mod) {
  // Computed once from the current value, before hover changes anything.
  int selected = selectedItem();
  for (int i = 0; i < count_; ++i) {
    bool inside = boxes_[i].contains(x, y);
    hover_[i] = inside;
    // Only the selected item can start a drag, and only in a selector that was given the drag
    // pointers.
    if (!hasDrag_ || i != selected) continue;
    if (inside) {
      // Clearing the hide request and publishing the box lets the overlay place itself over this
      // item. Envelope items are sources 0 upward and LFO items start at 4; e.g. LFO item 1 is
      // source 5.
      dragReady_ = true;
      *dragHideRequest_ = 0;
      *dragSourceRect_ = boxes_[i];
      *dragSourceIndex_ = paramIdx_ == param::kEnvelopeDisplay ? i : i + 4;
    } else {
      dragReady_ = false;
    }
  }
  setDirty(false);
}

void IMultiSel::onMouseOut() {
  std::fill(hover_.begin(), hover_.end(), 0);
  // Leaving the control ends drag readiness, so draw stops unhiding the overlay.
  dragReady_ = false;
  setDirty(false);
}

namespace {
// Sets a display parameter to a unit's value, limited to the display parameter's range.
void mirror(IPlugBase& plug, int target, int source, bool notify) {
  // Nothing changes when either parameter is missing; notify asks the plug to report the new
  // value.
  IParam* to = plug.getParam(target);
  const IParam* from = plug.getParam(source);
  if (!to || !from) return;
  to->set(std::clamp(from->value(), to->minimum(), to->maximum()));
  if (notify) plug.notifyParamChange(target);
}
} // namespace

void IMultiSel::mirrorSelection(int item) {
  if (paramIdx_ == param::kEnvelopeDisplay) {
    // Units are numbered from 1, items from 0.
    int base = param::envelopeBase(item + 1);
    const int sources[3] = {base + param::kEnvPower, base + param::kEnvExpMode, base + param::kEnvRelMode};
    const int targets[3] = {param::kEnvPowerDisplay, param::kEnvExpDisplay, param::kEnvRelDisplay};
    for (int k = 0; k < 3; ++k) {
      IParam* to = plug_.getParam(targets[k]);
      const IParam* from = plug_.getParam(sources[k]);
      // Values are floored to whole steps and clamped to the display parameter's range. None of
      // these changes is reported.
      if (to && from) to->set(std::clamp(std::floor(from->value()), to->minimum(), to->maximum()));
    }
  } else if (paramIdx_ == param::kLfoDisplay) {
    // paramIdx_ is kLfoDisplay here, so the selector writes its own value into that parameter
    // directly.
    if (IParam* display = plug_.getParam(param::kLfoDisplay)) display->setNormalized(value_);
    int base = param::lfoBase(item + 1);
    mirror(plug_, param::kLfoPowerDisplay, base + param::kLfoPower, false);
    mirror(plug_, param::kLfoAmountDisplay, base + param::kLfoAmount, true);
    mirror(plug_, param::kLfoWaveDisplay, base + param::kLfoWaveform, true);
    mirror(plug_, param::kLfoPosDisplay, base + param::kLfoPos, false);
    mirror(plug_, param::kEnvSyncDisplay, base + param::kLfoSyncActive, true);
    // The frequency display copies the rate's normalized position rather than its value, so it
    // lands at the same place in its own range.
    IParam* freq = plug_.getParam(param::kLfoFreqDisplay);
    const IParam* rate = plug_.getParam(base + param::kLfoRate);
    if (freq && rate) {
      freq->setNormalized(rate->getNormalized());
      plug_.notifyParamChange(param::kLfoFreqDisplay);
    }
    mirror(plug_, param::kEnvRetrigDisplay, base + param::kLfoNoteRetrigger, false);
  }
}
