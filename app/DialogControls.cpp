/*
 * Draws and handles the dialog controls with the kit's IGraphics and IPopupMenu. Every control
 * takes its style from dialog::text. Controls with items open a popup menu from onMouseDown and
 * pass a non-negative choice to their callback. State changes call setDirty(false) so the kit
 * redraws the control.
 */
#include "app/DialogControls.h"

#include "kit/IGraphics.h"
#include "kit/IPopupMenu.h"

#include <sstream>

namespace {
// One size drives the font, the line spacing of labels, the group frame's top line and the
// vertical centring.
constexpr int kTextSize = 15;

// The rectangle whose top places a line of text in the middle of rect.
IRECT centredLine(const IRECT& rect, int left, int right) {
  const int top = dialogStyle::centredTop(rect, kTextSize);
  return {left, top, right, top + kTextSize};
}

void frame(IGraphics& graphics, IColor color, const IRECT& rect) {
  graphics.drawRect(color, rect);
}
} // namespace

IText dialog::text(IColor color, IText::Align align) {
  // The kit's dialog style is kept, with only its size and alignment replaced.
  IText style = dialogStyle::text(color);
  style.size = kTextSize;
  style.align = align;
  return style;
}

ITextLabel::ITextLabel(IPlugBase& plug, IRECT rect, std::string label, IText::Align align)
    : IControl(plug, rect), label_(std::move(label)) {
  text_ = dialog::text(dialog::kText, align);
}

void ITextLabel::draw(IGraphics& graphics) {
  std::istringstream lines(label_);
  std::string line;
  for (int top = rect_.T; std::getline(lines, line); top += kTextSize + 4)
    graphics.drawText(text_, line.c_str(), IRECT(rect_.L, top, rect_.R, top + kTextSize));
}

IGroupFrame::IGroupFrame(IPlugBase& plug, IRECT rect, std::string title)
    : IControl(plug, rect), title_(std::move(title)) {
  text_ = dialog::text();
}

void IGroupFrame::draw(IGraphics& graphics) {
  // Integer division puts the frame's top edge 7 pixels below the control's top, through the
  // middle of the title.
  int lineY = rect_.T + kTextSize / 2;
  frame(graphics, dialog::kEtch, IRECT(rect_.L, lineY, rect_.R, rect_.B));
  // The title interrupts the top edge.
  double width = graphics.measureText(text_, title_.c_str());
  // The title gap spans from 6 pixels in to 6 pixels past the text's width, plus the text's
  // 3-pixel inset.
  IRECT title(rect_.L + 6, rect_.T, rect_.L + 12 + static_cast<int>(width), rect_.T + kTextSize);
  // A 3-pixel band in the face colour erases the etched line behind the title before the title is
  // drawn.
  graphics.fillRect(dialog::kFace, IRECT(title.L, lineY - 1, title.R, lineY + 2));
  graphics.drawText(text_, title_.c_str(), IRECT(title.L + 3, title.T, title.R, title.B));
}

IPushButton::IPushButton(IPlugBase& plug, IRECT rect, std::string label, std::function<void()> onPress)
    : IControl(plug, rect), label_(std::move(label)), onPress_(std::move(onPress)) {
  text_ = dialog::text(dialog::kText, IText::Align::center);
}

void IPushButton::onMouseDown(int, int, const IMouseMod&) {
  // A press only shows the button down; the action waits for the release.
  down_ = true;
  setDirty(false);
}

void IPushButton::onMouseUp(int x, int y, const IMouseMod&) {
  down_ = false;
  setDirty(false);
  // The callback runs last, after the button state is reset, and only when the release is still
  // over the button.
  if (isHit(x, y) && onPress_) onPress_();
}

void IPushButton::draw(IGraphics& graphics) {
  graphics.fillRect(down_ ? dialog::kPressedFace : dialog::kButton, rect_);
  frame(graphics, down_ ? dialog::kPressedBorder : dialog::kButtonBorder, rect_);
  IText style = text_;
  if (grayed_) style.color = dialog::kGreyText;
  graphics.drawText(style, label_.c_str(), centredLine(rect_, rect_.L, rect_.R));
}

ICheckBox::ICheckBox(IPlugBase& plug, IRECT rect, std::string label, std::function<void(bool)> onToggle)
    : IControl(plug, rect), label_(std::move(label)), onToggle_(std::move(onToggle)) {
  text_ = dialog::text();
}

void ICheckBox::setChecked(bool checked) {
  // An unchanged value skips the redraw, and no path here calls onToggle_, so a value set in code
  // is not reported back.
  if (checked_ == checked) return;
  checked_ = checked;
  setDirty(false);
}

void ICheckBox::onMouseDown(int, int, const IMouseMod&) {
  // The box toggles on press, not on release as IPushButton does.
  setChecked(!checked_);
  if (onToggle_) onToggle_(checked_);
}

void ICheckBox::draw(IGraphics& graphics) {
  // The 13-pixel box is centred vertically: a control 20 high puts it at rect_.T + 3.
  int top = rect_.T + (rect_.H() - 13) / 2;
  IRECT box(rect_.L, top, rect_.L + 13, top + 13);
  graphics.fillRect(dialog::kField, box);
  frame(graphics, dialog::kText, box);
  if (checked_) {
    // The two strokes of the tick are given in coordinates relative to the box's corner.
    graphics.drawLine(dialog::kText, box.L + 3, box.T + 6.5, box.L + 5.5, box.T + 9.5);
    graphics.drawLine(dialog::kText, box.L + 5.5, box.T + 9.5, box.L + 10, box.T + 3);
  }
  graphics.drawText(text_, label_.c_str(), centredLine(rect_, box.R + 6, rect_.R));
}

IDropDownBox::IDropDownBox(IPlugBase& plug, IRECT rect, std::string label, int labelWidth,
                           std::function<void(int)> onChoose)
    : IControl(plug, rect), label_(std::move(label)), box_(rect.L + labelWidth, rect.T, rect.R, rect.B),
      onChoose_(std::move(onChoose)) {
  text_ = dialog::text();
}

void IDropDownBox::setItems(std::vector<std::string> items, int selected) {
  items_ = std::move(items);
  // A selection outside the items becomes -1 and the box shows no text: three items with selected
  // 5 give -1.
  selected_ = selected >= 0 && selected < static_cast<int>(items_.size()) ? selected : -1;
  setDirty(false);
}

void IDropDownBox::onMouseDown(int, int, const IMouseMod&) {
  // Before the control is attached to a graphics object, a press does nothing.
  if (!graphics_) return;
  IPopupMenu menu;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i)
    menu.addItem(items_[i], i == selected_ ? IPopupMenu::kChecked : IPopupMenu::kNoFlags);
  int chosen = graphics_->createIPopupMenu(menu, box_);
  // A negative result is not reported to the callback.
  if (chosen >= 0 && onChoose_) onChoose_(chosen);
}

void IDropDownBox::draw(IGraphics& graphics) {
  IText style = text_;
  if (grayed_) style.color = dialog::kGreyText;
  graphics.drawText(style, label_.c_str(), centredLine(rect_, rect_.L, box_.L));
  graphics.fillRect(grayed_ ? dialog::kFace : dialog::kField, box_);
  frame(graphics, grayed_ ? dialog::kEtch : dialog::kBorder, box_);
  constexpr int kArrowWidth = 18;
  if (selected_ >= 0) {
    // The text is cut where the arrow starts.
    std::string shown = items_[selected_];
    // Room is the box width less the arrow and 8 pixels of padding; characters drop from the end
    // until the text fits.
    int room = box_.W() - kArrowWidth - 8;
    while (!shown.empty() && graphics.measureText(style, shown.c_str()) > room) shown.pop_back();
    graphics.drawText(style, shown.c_str(), centredLine(box_, box_.L + 4, box_.R - kArrowWidth));
  }
  double cx = box_.R - kArrowWidth / 2.0, cy = (box_.T + box_.B) / 2.0;
  IColor arrow = grayed_ ? dialog::kGreyText : dialog::kText;
  // Four rows, each 2 pixels shorter than the one above, from 8 pixels wide at cy - 2 down to 2 at
  // cy + 1, draw a downward arrow.
  for (int row = 0; row < 4; ++row) graphics.drawLine(arrow, cx - 4 + row, cy - 2 + row, cx + 4 - row, cy - 2 + row, false);
}

IMenuTitle::IMenuTitle(IPlugBase& plug, IRECT rect, std::string title, std::vector<std::string> items,
                       std::function<void(int)> onChoose)
    : IControl(plug, rect), title_(std::move(title)), items_(std::move(items)), onChoose_(std::move(onChoose)) {
  text_ = dialog::text(dialog::kText, IText::Align::center);
}

void IMenuTitle::onMouseDown(int, int, const IMouseMod&) {
  if (!graphics_) return;
  IPopupMenu menu;
  for (const std::string& item : items_) menu.addItem(item);
  // The title stays highlighted while its menu is open and is cleared once the menu returns.
  highlighted_ = true;
  setDirty(false);
  int chosen = graphics_->createIPopupMenu(menu, rect_);
  highlighted_ = false;
  setDirty(false);
  if (chosen >= 0 && onChoose_) onChoose_(chosen);
}

void IMenuTitle::onMouseOver(int, int, const IMouseMod&) {
  // Pointer moves over a highlighted title cause no further redraws.
  if (highlighted_) return;
  highlighted_ = true;
  setDirty(false);
}

void IMenuTitle::onMouseOut() {
  highlighted_ = false;
  setDirty(false);
}

void IMenuTitle::draw(IGraphics& graphics) {
  graphics.fillRect(highlighted_ ? dialog::kPressedFace : dialog::kFace, rect_);
  graphics.drawText(text_, title_.c_str(), centredLine(rect_, rect_.L, rect_.R));
}
