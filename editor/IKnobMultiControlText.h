// The panel's knob: a coloured ring whose uncovered arc shows the value, with a label under it
// that shows the value while the pointer is over the knob.
#pragma once

#include "kit/IControl.h"

class IKnobMultiControlText : public IKnobControl {
public:
  IKnobMultiControlText(IPlugBase& plug, IRECT rect, int paramIdx, const IBitmap& mask, const IText& text,
                        IColor color, const char* label, int32_t* touchedParam);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseDblClick(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;

  // The mask frame (1-based) that shows a normalised value.
  static int maskFrame(double normalized);
  bool hovered() const { return hover_; }
  // The text under the knob: the label, or the cut value text while hovered.
  void shownText(char out[32]) const;

private:
  IBitmap mask_;
  IColor color_, hoverColor_;
  char label_[21] = {};
  IRECT textRect_, imageRect_, cornerSquare_;
  bool hover_ = false, pressed_ = false, touched_ = false;
  int32_t* touchedParam_;
};
