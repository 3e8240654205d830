/*
 * Drags a modulation source chip onto one of the routing targets. Shared state arrives through
 * pointers: the dragged source index, its rect, a hide-request flag and the index of an overlay
 * control. Hovering off the source rect before a press, or releasing, sets the hide request, and
 * the next draw hides that overlay. A release over a target writes the source index into that
 * target's routing source parameter.
 */
#include "editor/IModDragDrop.h"

#include "common/ParamIndex.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>

IModDragDrop::IModDragDrop(IPlugBase& plug, IRECT rect, uint8_t* dragHideRequest, int32_t* dragOverlayIndex,
                           IRECT* dragSourceRect, int32_t* dragSourceIndex)
    : IControl(plug, rect), chipColor_(panel::kEnvelopePink), dragHideRequest_(dragHideRequest),
      dragOverlayIndex_(dragOverlayIndex), dragSourceRect_(dragSourceRect), dragSourceIndex_(dragSourceIndex) {}

int IModDragDrop::targetAt(int x, int y) {
  // Scanning from last to first lets a later target win where targets overlap.
  for (int t = kTargetCount - 1; t >= 0; --t)
    if (kTargets[t].contains(x, y)) return t;
  return -1;
}

// Even targets map to slot 1 and odd ones to slot 2, with target / 2 as the position in the
// routing group. Target 5 gives slot 2, position 2.
int IModDragDrop::targetSourceParam(int target) { return param::routingSource(target % 2 + 1, target / 2); }

void IModDragDrop::onMouseOver(int x, int y, const IMouseMod& mod) {
  if (dragging_) return;
  // Before a press, the 15-pixel chip follows the pointer inside the source rect.
  if (!dragSourceRect_->contains(x, y)) {
    *dragHideRequest_ = 1;
    setDirty(false);
  } else {
    chip_ = IRECT(x, y, x + 15, y + 15);
  }
}

void IModDragDrop::onMouseDown(int x, int y, const IMouseMod& mod) {
  dragging_ = true;
  dragTo(x, y);
}

void IModDragDrop::onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) { dragTo(x, y); }

void IModDragDrop::dragTo(int x, int y) {
  chip_ = IRECT(x, y, x + 15, y + 15);
  target_ = targetAt(x, y);
  setDirty(false);
}

void IModDragDrop::onMouseUp(int x, int y, const IMouseMod& mod) {
  // The target is found again at the release point rather than taken from target_.
  int target = targetAt(x, y);
  if (target >= 0) {
    int sourceParam = targetSourceParam(target);
    if (const IParam* source = plug_.getParam(sourceParam))
      plug_.setParameterDirect(sourceParam, std::clamp(static_cast<double>(*dragSourceIndex_), source->minimum(),
                                                       source->maximum()));
  }
  dragging_ = false;
  target_ = -1;
  *dragHideRequest_ = 1;
  setDirty(false);
}

void IModDragDrop::draw(IGraphics& graphics) {
  if (dragging_) {
    if (target_ >= 0) graphics.fillRoundRect(panel::kWhite, kTargets[target_], 3.0);
    for (const IRECT& target : kTargets) graphics.drawRect(panel::kWhite, target);
    // Source indices below 4 draw a pink chip; all others draw orange.
    chipColor_ = *dragSourceIndex_ < 4 ? panel::kEnvelopePink : panel::kLfoOrange;
    graphics.fillRoundRect(chipColor_, chip_, 3.0);
  } else if (*dragHideRequest_) {
    // The overlay is found by its stored index, and nothing is hidden if that index has no
    // control.
    if (IControl* overlay = graphics.getControl(*dragOverlayIndex_)) overlay->hide(true);
  }
}
