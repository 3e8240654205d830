// An on/off switch drawn as a dot or a rounded square; a press inside its hit square toggles it.
#pragma once

#include "kit/IControl.h"

class IToggleControl : public IControl {
public:
  enum Shape { kDot = 0, kRoundedSquare = 1 };

  IToggleControl(IPlugBase& plug, IRECT rect, int paramIdx, Shape shape, IColor color);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;

  const IRECT& hitSquare() const { return hitRect_; }
  // Presses outside target go to the controls below, for a switch that overlaps a neighbour.
  void limitTarget(const IRECT& target) { targetRect_ = rect_.intersection(target); }
  bool hovered() const { return hover_; }

private:
  void refreshValue();

  Shape shape_;
  IColor on_, onHover_, off_, offHover_;
  IRECT markRect_, hitRect_;
  bool hover_ = false;
};
