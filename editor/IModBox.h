// One modulation slot of the panel: a small square whose label and colour show the slot's source
// ("E2" on an envelope pink frame, "L2" on an LFO orange one, seen at every amount) and whose
// strip frame shows the amount. Dragging or the wheel
// changes the amount; a right click chooses the source from a menu.
#pragma once

#include "kit/IControl.h"
#include "kit/IPopupMenu.h"

class IModBox : public IKnobControl {
public:
  // Bound to the slot's amount; sourceParamIdx is the same slot's source parameter.
  IModBox(IPlugBase& plug, IRECT rect, int paramIdx, const IBitmap& strip, int sourceParamIdx);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

  // The strip frame (1-based) that shows a normalised amount; 65 covers the whole square.
  static int stripFrame(double normalized);
  // The amount as shown above the box while it is pressed: semitones for the pitch slots.
  void amountText(char out[32]) const;

  int sourceParamIdx() const { return sourceParamIdx_; }
  bool isPitch() const { return pitch_; }
  bool pressed() const { return pressed_; }
  // The source's letter and number ("E1" to "E4", "L1" to "L4"), or "0" for no source.
  const char* label() const { return label_; }
  IColor boxColor() const { return boxColor_; }
  const IRECT& boxRect() const { return boxRect_; }
  const IPopupMenu& sourceMenu() const { return menu_; }

private:
  // Reads the source: ticks its menu item, sets the label and the box colour.
  void showSource();

  int sourceParamIdx_;
  IBitmap strip_;
  IRECT boxRect_, amountRect_;
  IColor boxColor_;
  bool pitch_;
  bool pressed_ = false;
  IText digitStyle_, amountStyle_;
  IPopupMenu menu_;
  char label_[3] = "0";
};
