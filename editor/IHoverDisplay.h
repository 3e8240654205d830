// A display whose step arrows show while the pointer is over its drawing area.
#pragma once

#include "kit/IControl.h"

class IHoverDisplay : public IControl {
public:
  IHoverDisplay(IPlugBase& plug, IRECT rect, int paramIdx, IRECT displayRect)
      : IControl(plug, rect, paramIdx), displayRect_(displayRect) {}

  void onMouseOver(int x, int y, const IMouseMod&) override {
    hover_ = displayRect_.contains(x, y);
    setDirty(false);
  }
  void onMouseOut() override {
    hover_ = false;
    setDirty(false);
  }

  bool hovered() const { return hover_; }
  const IRECT& displayArea() const { return displayRect_; }

protected:
  IRECT displayRect_;
  bool hover_ = false;
};
