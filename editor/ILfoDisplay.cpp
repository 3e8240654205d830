/*
 * Draws one of five LFO shapes as a 25-point polyline in a grey rounded box, picked by rounding
 * four times the normalised value. A press on the right or left part steps the value a quarter up
 * or down. A vertical drag moves it in small amounts, and while hovered, arrows show which way a
 * step is still possible.
 */
#include "editor/ILfoDisplay.h"

#include "common/ParamIndex.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"

#include <algorithm>
#include <cmath>

namespace {
using ShapeTable = ILfoDisplay::ShapeTable;

// A quarter of the normalised range is one shape.
constexpr double kStep = 0.25;

ShapeTable sineTable() {
  ShapeTable t{};
  // One full period over 24 steps with amplitude 13, negated so the wave rises first. At i = 6 the
  // entry is -13, and i = 24 comes back to 0.
  for (int i = 0; i < ILfoDisplay::kShapePoints; ++i) t[i] = static_cast<int>(-13.0 * std::sin(2.0 * M_PI * i / 24.0));
  return t;
}

ShapeTable sawTable() {
  ShapeTable t{};
  for (int i = 0; i <= 11; ++i) t[i] = static_cast<int>(-13.0 * i / 12.0);
  // The first half falls from 0 to -11 (i = 11 gives -143/12, truncated). The second half repeats
  // it 13 higher, from 13 at i = 12 down to 2 at i = 23.
  for (int i = 12; i <= 23; ++i) t[i] = t[i - 12] + 13;
  t[24] = 0;
  return t;
}

ShapeTable squareTable() {
  ShapeTable t{};
  // The ends, t[0] and t[24], stay 0; points 1 to 11 are -13 and 12 to 23 are +13.
  for (int i = 1; i <= 23; ++i) t[i] = i <= 11 ? -13 : 13;
  return t;
}
} // namespace

const ILfoDisplay::ShapeTable& ILfoDisplay::shapeTable(int shape) {
  static const ShapeTable tables[kShapes] = {
      sineTable(),
      sawTable(),
      squareTable(),
      {0, -2, -4, -6, -8, -10, -13, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 13, 10, 8, 6, 4, 2, 0},
      {0, -1, 1, 13, -2, -11, 2, 5, -12, -10, -12, 12, 11, 1, 3, 6, 7, -5, 4, -9, 13, -5, -11, 8, 0},
  };
  // An out-of-range index draws the sine or the last table.
  return tables[std::clamp(shape, 0, kShapes - 1)];
}

ILfoDisplay::ILfoDisplay(IPlugBase& plug, IRECT rect, IColor color)
    : IHoverDisplay(plug, rect, param::kLfoWaveDisplay, IRECT(rect.L + 10, rect.T + 10, rect.R - 10, rect.B - 10)),
      color_(color),
      prevRect_(rect.L + 10, rect.T + 23, rect.L + 20, rect.T + 59),
      nextRect_(rect.R - 19, rect.T + 23, rect.R - 12, rect.T + 59) {
  dblAsSingleClick_ = true;
  text_ = panel::carlito(16, color, IText::Style::bold, IText::Align::center, IText::Quality::defaultQuality);
}

void ILfoDisplay::onMouseDown(int x, int y, const IMouseMod& mod) {
  if (displayRect_.contains(x, y)) {
    // Points more than 20 pixels right of the display's left edge step forward; the rest step
    // back.
    if (x - displayRect_.L > 20) {
      if (value_ < 1.0) value_ += kStep;
    } else if (value_ > 0.0) {
      value_ -= kStep;
    }
  }
  setDirty(true);
}

void ILfoDisplay::onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) {
  // T - B is minus the height, so dragging up (negative dy) raises the value. With a height of 80,
  // dy = -8 adds 0.005. The height check avoids dividing by zero.
  if (rect_.H() != 0) value_ += static_cast<double>(dy) / (rect_.T - rect_.B) / 20.0;
  setDirty(true);
}

void ILfoDisplay::draw(IGraphics& graphics) {
  // Rounds to the nearest shape: 0.6 gives floor(2.9) = 2, the square.
  const int s = static_cast<int>(std::floor(4.0 * value_ + 0.5));
  const ShapeTable& table = shapeTable(s);
  graphics.fillRoundRect(panel::kInactiveGrey, displayRect_, 3.0);
  // The centre line is 19 pixels below the box top, so the ±13 offsets span 6 to 32 pixels.
  const int left = displayRect_.L + 8, centre = displayRect_.T + 19;
  for (int k = 0; k < kShapePoints - 1; ++k)
    graphics.drawLine(color_, left + k, centre + table[k], left + k + 1, centre + table[k + 1]);
  if (hover_) {
    // From 0.125, rounding picks shape 1 or above, so a previous shape exists.
    if (value_ >= 0.125) graphics.drawText(text_, "<", prevRect_);
    if (value_ < 1.0) graphics.drawText(text_, ">", nextRect_);
  }
}
