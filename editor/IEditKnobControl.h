// What the panel's knob and value box share: a press makes the parameter the touched one (alt
// returns it to its starting value), a double click sets the minimum (alt: the maximum), and the
// release ends the hover.
#pragma once

#include "kit/IControl.h"

#include <cstdint>

class IEditKnobControl : public IKnobControl {
public:
  IEditKnobControl(IPlugBase& plug, IRECT rect, int paramIdx, double gearing, int32_t* touchedParam)
      : IKnobControl(plug, rect, paramIdx, Direction::vertical, gearing), touchedParam_(touchedParam) {}

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseUp(int x, int y, const IMouseMod& mod) override;
  void onMouseDblClick(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;

  bool hovered() const { return hover_; }

protected:
  // The touched highlight, at the end of a draw.
  void updateTouched();

  bool hover_ = false, pressed_ = false, touched_ = false;
  int32_t* touchedParam_;
};
