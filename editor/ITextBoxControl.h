// A small value box: the parameter's value text in a rounded box, dragged like a knob.
#pragma once

#include "kit/IControl.h"

class ITextBoxControl : public IKnobControl {
public:
  // filled: white text on the colour; otherwise text in the colour on inactive grey.
  ITextBoxControl(IPlugBase& plug, IRECT rect, int paramIdx, IColor color, bool filled, int32_t* touchedParam,
                  double gearing);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseDblClick(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;

  bool hovered() const { return hover_; }
  // The value text cut to the box.
  void shownText(char out[32]) const;

private:
  IColor color_, hoverColor_;
  bool filled_;
  IRECT boxRect_, textRect_;
  bool hover_ = false, pressed_ = false, touched_ = false;
  int32_t* touchedParam_;
};
