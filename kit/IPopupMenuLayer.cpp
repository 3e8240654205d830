/*
 * Lays out a popup menu inside the panel once, in the constructor, then tracks which items are
 * visible, highlighted and chosen. Visibility rests on first_, the first visible item: item
 * rectangles and hit tests walk item heights from it, and every scroll goes through scrollTo,
 * which keeps it between 0 and lastFirst. Pointer and key handlers choose by setting chosen_ and
 * calling close, or leave through dismiss.
 */
#include "kit/IPopupMenuLayer.h"

#include "kit/IDialogStyle.h"
#include "kit/IGraphics.h"

#include <algorithm>
#include <cmath>

IPopupMenuLayer::IPopupMenuLayer(IGraphics& graphics, const IPopupMenu& menu, const IRECT& anchor) : menu_(menu) {
  const int panelW = graphics.width(), panelH = graphics.height();
  IText style = dialogStyle::text();
  double widest = 0.0;
  int contentH = 2 * kPadding;
  for (int i = 0; i < menu.numItems(); ++i) {
    contentH += itemHeight(i);
    // Separators count towards the height but not the width.
    if (!menu.isSeparator(i)) widest = std::max(widest, graphics.measureText(style, menu.item(i).text.c_str()));
  }
  // Room for the tick column, the widest text and 12 pixels, never narrower than the anchor: text
  // 80.3 wide gives 20 + 81 + 12 = 113 beside a 60-pixel anchor.
  int width = std::max(kTickWidth + static_cast<int>(std::ceil(widest)) + 12, anchor.W());
  width = std::min(width, panelW);
  // Shifts the menu sideways to stay inside the panel; a menu as wide as the panel starts at 0.
  int left = std::clamp(anchor.L, 0, panelW - width);

  int top, height;
  if (contentH > panelH) {
    scrolls_ = true;
    top = 0;
    height = panelH;
  } else {
    height = contentH;
    // Below the anchor when it fits, else above, else against the panel's bottom: in a 300-pixel
    // panel a 100-pixel menu under an anchor spanning 230..250 would end at 350, so it opens at
    // 130.
    if (anchor.B + height <= panelH)
      top = anchor.B;
    else if (anchor.T - height >= 0)
      top = anchor.T - height;
    else
      top = panelH - height;
    top = std::max(top, 0);
  }
  rect_ = IRECT(left, top, left + width, top + height);
  // The ticked item starts highlighted and in view, so a long list opens at the current choice.
  for (int i = 0; i < menu.numItems(); ++i)
    if (menu.isItemChecked(i) && menu.isChoosable(i)) {
      highlighted_ = i;
      break;
    }
  if (highlighted_ >= 0) scrollIntoView(highlighted_);
}

int IPopupMenuLayer::itemHeight(int index) const {
  return menu_.isSeparator(index) ? kSeparatorHeight : kRowHeight;
}

IRECT IPopupMenuLayer::listArea() const {
  // Without scrolling the rows exactly fill the area inside the padding; with it the arrow rows
  // take both ends.
  if (!scrolls_) return IRECT(rect_.L, rect_.T + kPadding, rect_.R, rect_.B - kPadding);
  return IRECT(rect_.L, rect_.T + kArrowHeight, rect_.R, rect_.B - kArrowHeight);
}

IRECT IPopupMenuLayer::upArrowRect() const {
  return scrolls_ ? IRECT(rect_.L, rect_.T, rect_.R, rect_.T + kArrowHeight) : IRECT();
}

IRECT IPopupMenuLayer::downArrowRect() const {
  return scrolls_ ? IRECT(rect_.L, rect_.B - kArrowHeight, rect_.R, rect_.B) : IRECT();
}

IRECT IPopupMenuLayer::itemRect(int index) const {
  if (index < first_ || index >= menu_.numItems()) return {};
  IRECT area = listArea();
  int y = area.T;
  for (int i = first_; i < index; ++i) y += itemHeight(i);
  int bottom = y + itemHeight(index);
  // A row cut off at the bottom counts as out of view, so only whole rows are drawn and hit.
  if (bottom > area.B) return {};
  return IRECT(rect_.L + 1, y, rect_.R - 1, bottom);
}

int IPopupMenuLayer::itemAt(int x, int y) const {
  IRECT area = listArea();
  // The arrow rows and padding lie outside the list area and hit nothing; a point over a cut-off
  // last row also gives -1.
  if (!area.contains(x, y)) return -1;
  int top = area.T;
  for (int i = first_; i < menu_.numItems(); ++i) {
    int bottom = top + itemHeight(i);
    if (bottom > area.B) break;
    if (y < bottom) return i;
    top = bottom;
  }
  return -1;
}

// The largest first item that still fills the list area to its end.
int IPopupMenuLayer::lastFirst() const {
  int room = listArea().H();
  int first = menu_.numItems();
  while (first > 0 && room - itemHeight(first - 1) >= 0) room -= itemHeight(--first);
  return first;
}

void IPopupMenuLayer::scrollTo(int first) {
  first = std::clamp(first, 0, lastFirst());
  // Marks the layer for redraw only when the view moves.
  if (first != first_) setDirty();
  first_ = first;
}

void IPopupMenuLayer::scrollIntoView(int index) {
  if (!scrolls_) return;
  if (index < first_) return scrollTo(index);
  while (itemRect(index).empty() && first_ < lastFirst()) scrollTo(first_ + 1);
}

void IPopupMenuLayer::highlight(int index) {
  if (index != highlighted_) setDirty();
  highlighted_ = index;
}

int IPopupMenuLayer::nextChoosable(int index, int step) const {
  for (int i = index + step; i >= 0 && i < menu_.numItems(); i += step)
    if (menu_.isChoosable(i)) return i;
  // With no choosable item that way, index itself comes back; onKeyDown's range check then rejects
  // a start of -1 or numItems().
  return index;
}

void IPopupMenuLayer::onMouseDown(int x, int y, const IMouseMod&) {
  if (!rect_.contains(x, y)) return dismiss();
  if (upArrowRect().contains(x, y)) return scrollTo(first_ - 1);
  if (downArrowRect().contains(x, y)) return scrollTo(first_ + 1);
  // This press began inside, so its release may choose; the release of the click that opened the
  // menu finds the flag false.
  pressedInside_ = true;
  int index = itemAt(x, y);
  highlight(menu_.isChoosable(index) ? index : -1);
}

void IPopupMenuLayer::onMouseUp(int x, int y, const IMouseMod&) {
  if (!pressedInside_) return;
  pressedInside_ = false;
  int index = itemAt(x, y);
  // Releasing over a separator, a disabled item or empty space leaves the menu open.
  if (!menu_.isChoosable(index)) return;
  chosen_ = index;
  close();
}

void IPopupMenuLayer::onMouseOver(int x, int y, const IMouseMod&) {
  int index = itemAt(x, y);
  // Over a separator or disabled item the earlier highlight stays; only leaving the menu clears
  // it.
  if (menu_.isChoosable(index)) highlight(index);
  else if (!rect_.contains(x, y)) highlight(-1);
}

void IPopupMenuLayer::onMouseWheel(int, int, const IMouseMod&, int d) {
  // A positive d scrolls up by three rows per step: d = 1 from first item 5 gives 2.
  if (scrolls_) scrollTo(first_ - d * kWheelRows);
}

void IPopupMenuLayer::onKeyDown(const IKeyPress& key) {
  using Key = IKeyPress::Key;
  switch (key.key) {
  case Key::escape:
    return dismiss();
  case Key::enter:
    if (menu_.isChoosable(highlighted_)) {
      chosen_ = highlighted_;
      close();
    }
    return;
  case Key::down:
  case Key::up: {
    int step = key.key == Key::down ? 1 : -1;
    // With nothing highlighted, Down starts above the first item and Up below the last, so they
    // land on the first or last choosable item.
    int from = highlighted_ >= 0 ? highlighted_ : (step > 0 ? -1 : menu_.numItems());
    int next = nextChoosable(from, step);
    if (next >= 0 && next < menu_.numItems()) {
      highlight(next);
      scrollIntoView(next);
    }
    return;
  }
  case Key::home:
  case Key::end: {
    int next = key.key == Key::home ? nextChoosable(-1, 1) : nextChoosable(menu_.numItems(), -1);
    if (next >= 0 && next < menu_.numItems()) {
      highlight(next);
      scrollIntoView(next);
    }
    return;
  }
  default:
    return;
  }
}

void IPopupMenuLayer::draw(IGraphics& graphics) {
  using namespace dialogStyle;
  drawFrame(graphics, rect_);
  IRECT area = listArea();
  // The clip keeps rows, ticks and text out of the padding and the arrow rows.
  graphics.pushClip(area);
  for (int i = first_; i < menu_.numItems(); ++i) {
    IRECT row = itemRect(i);
    if (row.empty()) break;
    if (menu_.isSeparator(i)) {
      int y = (row.T + row.B) / 2;
      graphics.drawLine(kGreyedText, row.L + 4, y, row.R - 5, y, false);
      continue;
    }
    bool lit = i == highlighted_ && menu_.isChoosable(i);
    if (lit) graphics.fillRect(kHighlight, row);
    IColor ink = !menu_.isChoosable(i) ? kGreyedText : lit ? kHighlightText : kText;
    if (menu_.isItemChecked(i)) {
      // A tick: a short stroke down to the right, a long one up, both two pixels wide.
      int x = row.L + 5, y = row.T + 9;
      for (int w = 0; w < 2; ++w) {
        graphics.drawLine(ink, x, y + w, x + 3, y + 3 + w, false);
        graphics.drawLine(ink, x + 3, y + 3 + w, x + 9, y - 3 + w, false);
      }
    }
    graphics.drawText(text(ink), menu_.item(i).text.c_str(), IRECT(row.L + kTickWidth, centredTop(row), row.R, row.B));
  }
  graphics.popClip();
  if (scrolls_) {
    for (bool up : {true, false}) {
      IRECT arrow = up ? upArrowRect() : downArrowRect();
      // An arrow is greyed when the view cannot move further that way.
      bool active = up ? first_ > 0 : first_ < lastFirst();
      graphics.fillRect(kButtonFace, IRECT(arrow.L + 1, arrow.T + 1, arrow.R - 1, arrow.B - 1));
      double cx = (arrow.L + arrow.R) / 2.0, cy = (arrow.T + arrow.B) / 2.0;
      // The apex lies at cy + tip and the base at cy - tip, so the negative tip points the up
      // arrow upward.
      double tip = up ? -3.5 : 3.5;
      graphics.fillTriangle(active ? kText : kGreyedText, cx - 5, cy - tip, cx + 5, cy - tip, cx, cy + tip);
    }
  }
}
