// A popup menu drawn over the panel: its items with tick marks, separators and greyed items, the
// item under the pointer highlighted. It opens below its anchor rectangle (above when there is
// no room) inside the panel; a menu taller than the panel fills its height and scrolls with the
// wheel, the arrow rows at its ends and the arrow keys. A click on an item chooses it; a click
// outside or Escape dismisses; Up, Down and Enter choose from the keyboard.
#pragma once

#include "kit/IDialogLayer.h"
#include "kit/IPopupMenu.h"

#include <vector>

class IPopupMenuLayer : public IDialogLayer {
public:
  static constexpr int kRowHeight = 18;
  static constexpr int kSeparatorHeight = 7;
  static constexpr int kArrowHeight = 14;
  static constexpr int kPadding = 3;
  static constexpr int kTickWidth = 20;
  static constexpr int kWheelRows = 3;

  IPopupMenuLayer(IGraphics& graphics, const IPopupMenu& menu, const IRECT& anchor);

  // The chosen item, or -1 while open and when dismissed.
  int chosen() const { return chosen_; }
  int highlighted() const { return highlighted_; }
  bool scrolls() const { return scrolls_; }
  int firstVisible() const { return first_; }
  // Where the item is drawn now; empty when it is scrolled out of view.
  IRECT itemRect(int index) const;
  int itemAt(int x, int y) const;
  IRECT upArrowRect() const;
  IRECT downArrowRect() const;

  IRECT rect() const override { return rect_; }
  void draw(IGraphics& graphics) override;
  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseWheel(int x, int y, const IMouseMod& mod, int d) override;
  void onKeyDown(const IKeyPress& key) override;

private:
  int itemHeight(int index) const;
  IRECT listArea() const;
  int lastFirst() const;
  void scrollTo(int first);
  void scrollIntoView(int index);
  void highlight(int index);
  // The next choosable item from index in direction step (+1 or -1), or index when none.
  int nextChoosable(int index, int step) const;

  const IPopupMenu& menu_;
  IRECT rect_;
  bool scrolls_ = false;
  int first_ = 0;
  int highlighted_ = -1;
  int chosen_ = -1;
  // A press inside the menu came first, so the release that follows may choose. The release of
  // the click that opened the menu does not.
  bool pressedInside_ = false;
};
