// The wave shape of the LFO the panel shows; a press on either half or a drag steps through the
// five shapes.
#pragma once

#include "editor/IHoverDisplay.h"

#include <array>

class ILfoDisplay : public IHoverDisplay {
public:
  static constexpr int kShapes = 5;
  static constexpr int kShapePoints = 25;
  using ShapeTable = std::array<int, kShapePoints>;

  // Bound to "LFO Wave Display".
  ILfoDisplay(IPlugBase& plug, IRECT rect, IColor color);

  void onMouseDown(int x, int y, const IMouseMod& mod) override;
  void onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) override;
  void draw(IGraphics& graphics) override;

  // Sine, saw, square, triangle, random steps: pixels from the centre line, negative is up.
  static const ShapeTable& shapeTable(int shape);

private:
  IColor color_;
  IRECT prevRect_, nextRect_;
};
