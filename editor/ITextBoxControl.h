// A small value box: the parameter's value text in a rounded box, dragged like a knob.
#pragma once

#include "editor/IEditKnobControl.h"

class ITextBoxControl : public IEditKnobControl {
public:
  // filled: white text on the colour; otherwise text in the colour on inactive grey.
  ITextBoxControl(IPlugBase& plug, IRECT rect, int paramIdx, IColor color, bool filled, int32_t* touchedParam,
                  double gearing);

  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

  // The value text cut to the box.
  void shownText(char out[32]) const;
  const IRECT& boxRect() const { return boxRect_; }

private:
  IColor color_, hoverColor_;
  bool filled_;
  IRECT boxRect_, textRect_;
};
