// The panel's knob: a coloured ring whose uncovered arc shows the value, with a label under it
// that shows the value while the pointer is over the knob. A bipolar knob, whose arc grows from
// the top both ways, marks the top of its ring, so its centre (zero) never looks like a minimum.
#pragma once

#include "editor/IEditKnobControl.h"

class IKnobMultiControlText : public IEditKnobControl {
public:
  IKnobMultiControlText(IPlugBase& plug, IRECT rect, int paramIdx, const IBitmap& mask, const IText& text,
                        IColor color, const char* label, int32_t* touchedParam, bool bipolar = false);

  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

  // The mask frame (1-based) that shows a normalised value.
  static int maskFrame(double normalized);
  // The text under the knob: the label, or the cut value text while hovered.
  void shownText(char out[32]) const;

private:
  IBitmap mask_;
  IColor color_, hoverColor_;
  bool bipolar_;
  char label_[21] = {};
  IRECT textRect_, imageRect_, cornerSquare_;
};
