/*
 * A modal text box that passes typing and mouse gestures to an ITextLine and draws it with the
 * dialog style helpers. It keeps a horizontal scroll offset between draws. The constructor fits
 * the box to the panel. confirm stores the text in result_ before closing, while dismiss leaves
 * result_ empty.
 */
#include "kit/ITextEntryLayer.h"

#include "kit/IDialogStyle.h"
#include "kit/IGraphics.h"

#include <algorithm>

ITextEntryLayer::ITextEntryLayer(IGraphics& graphics, const IText& style, const IRECT& rect, const std::string& text,
                                 int maxLength)
    : graphics_(graphics), style_(style), line_(text, maxLength) {
  // Tall enough for the font, and inside the panel.
  int height = std::max(rect.H(), style.size + 4);
  // The extra height is split evenly above and below: a 10-high rect with font size 12 becomes 16
  // high and starts 3 above.
  int top = rect.T - (height - rect.H()) / 2;
  int width = std::clamp(rect.W(), 20, graphics.width());
  int left = std::clamp(rect.L, 0, graphics.width() - width);
  // The max with 0 keeps the range valid when the box is taller than the panel, pinning it to the
  // top.
  top = std::clamp(top, 0, std::max(graphics.height() - height, 0));
  rect_ = IRECT(left, top, left + width, top + height);
  style_.color = style.textEntryFGColor;
  line_.selectAll();
}

void ITextEntryLayer::confirm() {
  result_ = line_.text();
  close();
}

void ITextEntryLayer::draw(IGraphics& graphics) {
  dialogStyle::drawFrame(graphics, rect_, style_.textEntryBGColor, dialogStyle::kFrame);
  // drawTextLine returns the updated scroll, which caretAt later uses to map clicks onto the same
  // visible text.
  scrollX_ = dialogStyle::drawTextLine(graphics, rect_, style_, line_, true, scrollX_);
}

void ITextEntryLayer::onMouseDown(int x, int y, const IMouseMod&) {
  if (!rect_.contains(x, y)) return confirm();
  line_.placeCaret(dialogStyle::caretAt(graphics_, rect_, style_, line_, scrollX_, x));
  // The caret, already snapped to a character start, becomes the fixed end of any drag selection.
  dragAnchor_ = line_.caret();
  dragging_ = true;
  setDirty();
}

void ITextEntryLayer::onMouseUp(int, int, const IMouseMod&) { dragging_ = false;
}

void ITextEntryLayer::onMouseDrag(int x, int y, const IMouseMod&) {
  if (!dragging_) return;
  std::size_t to = dialogStyle::caretAt(graphics_, rect_, style_, line_, scrollX_, x);
  // The caret goes back to the anchor first and then extends, so the selection always runs from
  // where the press landed to the pointer.
  line_.placeCaret(dragAnchor_);
  line_.extendTo(to);
  setDirty();
}

void ITextEntryLayer::onMouseDblClick(int x, int y, const IMouseMod& mod) {
  // A double click outside the box confirms, like a single click there.
  if (!rect_.contains(x, y)) return confirm();
  dragging_ = false;
  line_.selectAll();
  setDirty();
}

void ITextEntryLayer::onKeyDown(const IKeyPress& key) {
  using Key = IKeyPress::Key;
  if (key.key == Key::enter || key.key == Key::tab) return confirm();
  if (key.key == Key::escape) return dismiss();
  if (line_.onKey(key)) setDirty();
}
