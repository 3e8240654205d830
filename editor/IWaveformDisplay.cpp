/*
 * Draws one oscillator's waveform and lets the user pick it. value_ steps by 1/topWaveform_, first
 * through the basic shapes (three, or four for oscillator index 2) and then through the custom
 * library. Basic shapes are drawn from fixed offset tables and custom ones from displayTable_. In
 * spectrum view, bars are drawn from amplitudes_, and clicks and drags write partial levels
 * straight to partialParams_. The A and D buttons jump back to the last basic shape and the last
 * custom waveform, which stepping and drawing keep up to date; S toggles the spectrum view, and -
 * and + zoom it.
 */
#include "editor/IWaveformDisplay.h"

#include "common/ParamIndex.h"
#include "dsp/OscillatorWaves.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
using ShapeTable = IWaveformDisplay::ShapeTable;

// Presses only halve or double zoom_, and only within these bounds.
constexpr double kMinZoom = 0.25, kMaxZoom = 8.0;
// Spectrum bars: 31 pixels at 0 dB, 2 pixels less for every 3 dB.
constexpr int kBarHeight = 31;
// Display-table bytes to pixels: the full byte range spans 39 pixels.
constexpr double kTableScale = 39.0 / 255.0;

// Tables hold pixel offsets from the centre line, negative above it. The saw falls from 0 to -19
// over entries 0 to 24, repeats 20 pixels lower (20 down to 1) over entries 25 to 49, and ends on
// 0.
ShapeTable sawTable() {
  ShapeTable t{};
  for (int i = 0; i <= 24; ++i) t[i] = static_cast<int>(-0.8 * i);
  for (int i = 25; i <= 49; ++i) t[i] = t[i - 25] + 20;
  t[50] = 0;
  return t;
}

ShapeTable squareTable() {
  ShapeTable t{};
  // Entries 0 and 50 stay 0; the first half sits 20 above the line and the second half 20 below.
  for (int i = 1; i <= 49; ++i) t[i] = i <= 24 ? -20 : 20;
  return t;
}

ShapeTable triangleTable() {
  ShapeTable t{};
  // Three segments, truncated toward zero: i = 12 gives -19, i = 36 gives 17 and i = 50 gives 0.
  for (int i = 0; i <= 50; ++i)
    t[i] = static_cast<int>(i <= 12 ? -1.6 * i : i <= 36 ? 1.6 * i - 40.0 : 80.0 - 1.6 * i);
  return t;
}

ShapeTable noiseTable() {
  constexpr int kNoise[IWaveformDisplay::kShapePoints] = {
      20, 3,  20, 26, 35, 15, 40, 4,  12, 0,  16, 24, 3,  6, 30, 7, 26, 4,  23, 25, 20, 19, 12, 2,  27, 7,
      25, 4,  18, 35, 34, 24, 29, 16, 10, 34, 24, 14, 30, 22, 29, 8, 2,  0, 17, 37, 23, 8,  11, 35, 20};
  ShapeTable t{};
  // Subtracting 20 centres the listed offsets on the line.
  for (int i = 0; i < IWaveformDisplay::kShapePoints; ++i) t[i] = kNoise[i] - 20;
  return t;
}

// Both bounds are excluded.
bool within(double value, double lo, double hi) { return value > lo && value < hi; }
} // namespace

const IWaveformDisplay::ShapeTable& IWaveformDisplay::shapeTable(int shape) {
  // The tables are built once, on the first call; shapes outside 0 to 3 are clamped.
  static const ShapeTable tables[4] = {sawTable(), squareTable(), triangleTable(), noiseTable()};
  return tables[std::clamp(shape, 0, 3)];
}

// displayRect_ is the control inset 10 pixels on three sides and 30 at the bottom, and every
// button rectangle lies inside it. lastCustomWaveform_ starts at basicShapes_, the first custom
// waveform.
IWaveformDisplay::IWaveformDisplay(IPlugBase& plug, IRECT rect, int paramIdx, int oscIndex, IColor color,
                                   const uint8_t* displayTable, const double* amplitudes, const char* name,
                                   const PartialParams& partialParams, const int32_t* noteMode)
    : IHoverDisplay(plug, rect, paramIdx, IRECT(rect.L + 10, rect.T + 10, rect.R - 10, rect.B - 30)), osc_(oscIndex), basicShapes_(oscIndex == 2 ? 4 : 3),
      topWaveform_(basicShapes_ + kWaveformLibrarySize - 1), color_(color), displayTable_(displayTable),
      amplitudes_(amplitudes), name_(name), partialParams_(partialParams), noteMode_(noteMode),
      lastCustomWaveform_(basicShapes_), nameRect_(rect.L + 15, rect.T + 13, rect.R - 40, rect.T + 23),
      prevRect_(rect.L + 13, rect.T + 36, rect.L + 20, rect.T + 59),
      nextRect_(rect.R - 22, rect.T + 36, rect.R - 12, rect.T + 59),
      aRect_(rect.L + 13, rect.B - 43, rect.L + 23, rect.B - 33), dRect_(rect.L + 25, rect.B - 43, rect.L + 35, rect.B - 33),
      sRect_(rect.R - 23, rect.T + 13, rect.R - 13, rect.T + 23),
      minusRect_(rect.R - 35, rect.B - 43, rect.R - 25, rect.B - 33),
      plusRect_(rect.R - 23, rect.B - 43, rect.R - 13, rect.B - 33) {
  // Each click of a double click steps the waveform.
  dblAsSingleClick_ = true;
  using S = IText::Style;
  using A = IText::Align;
  constexpr auto q = IText::Quality::defaultQuality;
  // Texts in the display colour lie on the grey display, the selected button's on the colour.
  const IColor onGrey = panel::readableOn(color, panel::kInactiveGrey);
  arrowText_ = panel::carlito(18, onGrey, S::bold, A::center, q);
  buttonText_ = panel::carlito(11, onGrey, S::bold, A::center, q);
  selectedText_ = panel::carlito(11, panel::readableOn(panel::kInactiveGrey, color), S::bold, A::center, q);
  zoomText_ = panel::carlito(13, onGrey, S::bold, A::center, q);
  nameText_ = panel::carlito(11, onGrey, S::bold, A::near, q);
}

// Halves round up; e.g. 2.5 gives 3 and 2.4 gives 2.
int IWaveformDisplay::rounded(double waveformNumber) const { return static_cast<int>(std::floor(waveformNumber + 0.5)); }

// Offsets count pages of kColumns columns. At zoom z a page shows kColumns / z partials, so zoom *
// kPartials / kColumns pages cover them all.
int IWaveformDisplay::maxScrollOffset() const { return static_cast<int>(std::floor(zoom_ * kPartials / kColumns)); }

// ---- Mouse ----

void IWaveformDisplay::onMouseDown(int x, int y, const IMouseMod& mod) {
  press(x, y, mod);
  // true passes a changed value on.
  setDirty(true);
}

void IWaveformDisplay::press(int x, int y, const IMouseMod& mod) {
  const int xd = x - displayRect_.L;
  // The buttons are checked before the display area because they lie inside it.
  if (aRect_.contains(x, y)) {
    spectrumView_ = false;
    value_ = static_cast<double>(lastBasicShape_) / topWaveform_;
  } else if (dRect_.contains(x, y)) {
    value_ = static_cast<double>(lastCustomWaveform_) / topWaveform_;
  } else if (customSelected() && sRect_.contains(x, y)) {
    spectrumView_ = !spectrumView_;
  } else if (spectrumView_ && minusRect_.contains(x, y) && zoom_ > kMinZoom) {
    // Offset and zoom scale together, so the first partial shown, offset * kColumns / zoom, stays
    // put; halving an odd offset rounds it down.
    offset_ /= 2;
    zoom_ /= 2.0;
  } else if (spectrumView_ && plusRect_.contains(x, y) && zoom_ < kMaxZoom) {
    offset_ *= 2;
    zoom_ *= 2.0;
  } else if (spectrumView_) {
    // In spectrum view the left 10 pixels scroll back, anything past 59 scrolls forward, and the
    // band between 19-pixel margins sets the partial under the pointer.
    if (xd <= 10) {
      if (offset_ > 0) --offset_;
    } else if (xd > 59) {
      if (offset_ < maxScrollOffset()) ++offset_;
    } else if (within(y, displayRect_.T + 19, displayRect_.B - 19)) {
      setPartialLevels(static_cast<int>(kColumns / zoom_ * offset_ + (xd - 10) / zoom_), y, mod);
    }
  } else if (displayRect_.contains(x, y)) {
    // Outside spectrum view, the left and right parts of the display step the waveform and the
    // middle does nothing.
    if (xd <= 23)
      stepBack();
    else if (xd >= 46)
      stepForward();
  }
}

void IWaveformDisplay::stepBack() {
  const double step = 1.0 / topWaveform_;
  // Among the basic shapes nothing is remembered here; drawShape records the shape it draws.
  if (!customSelected()) {
    if (value_ > 0.0) value_ -= step;
    return;
  }
  value_ = std::max(value_ - step, 0.0);
  // The remembered waveform is the one now selected, even when a host or preset moved the value
  // since it was last remembered.
  const int now = rounded(waveform());
  // Stepping down from the first custom waveform lands on the top basic shape; e.g. with three
  // shapes, on 2.
  if (now >= basicShapes_)
    lastCustomWaveform_ = now;
  else
    lastBasicShape_ = basicShapes_ - 1;
}

void IWaveformDisplay::stepForward() {
  const double step = 1.0 / topWaveform_;
  if (!customSelected()) {
    value_ += step;
    // Crossing from the basic shapes into the custom range remembers the first custom waveform.
    if (rounded(waveform()) >= basicShapes_) lastCustomWaveform_ = basicShapes_;
  } else if (value_ < 1.0) {
    value_ = std::min(value_ + step, 1.0);
    lastCustomWaveform_ = rounded(waveform());
  }
}

void IWaveformDisplay::setPartialLevels(int p, int y, const IMouseMod& mod) {
  // Only the left or right button sets levels, and the right button silences the partial.
  if (p < 0 || !(mod.L || mod.R)) return;
  // p is capped at the last partial.
  p = std::min(p, kPartials - 1);
  // With the left button the level falls 1.5 per pixel below the row 50 pixels above the display's
  // bottom, capped at 0: y = B - 50 gives 0 and y = B - 40 gives -15. E.g. at zoom 0.25 the loop
  // sets four partials from p on; at zoom 1 or more it sets only p.
  const double level = mod.R ? OscillatorWaves::kSilentLevel
                             : std::clamp((displayRect_.B - y - 50) * 1.5, OscillatorWaves::kSilentLevel, 0.0);
  // Zoomed out, a column stands for 1 / zoom partials, and all of them take the level.
  for (int j = 0; p + j < kPartials && (j == 0 || j < 1.0 / zoom_); ++j)
    plug_.setParameterDirect(partialParams_[p + j], level);
}

void IWaveformDisplay::onMouseDrag(int x, int y, int dx, int dy, const IMouseMod& mod) {
  if (spectrumView_) {
    // A drag sets the partial under the pointer: the column / zoom plus the first partial of the
    // current page.
    if (within(y, displayRect_.T, displayRect_.B)) {
      const double column = x - (displayRect_.L + 10);
      setPartialLevels(static_cast<int>(std::trunc(column / zoom_ + kColumns / zoom_ * offset_)), y, mod);
    }
  } else if (rect_.H() != 0) {
    // 20 control heights for the whole range: about 8 pixels a waveform.
    value_ = std::clamp(value_ + static_cast<double>(dy) / (rect_.T - rect_.B) / 20.0, 0.0, 1.0);
    // A custom waveform reached by dragging becomes the one D returns to.
    if (const int now = rounded(waveform()); now >= basicShapes_) lastCustomWaveform_ = now;
  }
  setDirty(true);
}

// ---- Drawing ----

void IWaveformDisplay::draw(IGraphics& graphics) {
  graphics.fillRoundRect(panel::kInactiveGrey, displayRect_, 3.0);
  const bool custom = customSelected();
  // Leaving the custom range also leaves the spectrum view.
  if (!custom) spectrumView_ = false;
  // In poly mode oscillator 1's waveform plays on all three voices.
  if (noteMode_ && *noteMode_ == 1 && osc_ != 0) return;

  char name[26] = {};
  // At most 25 characters are copied into a zeroed 26-byte buffer, so the name is always
  // terminated.
  std::memcpy(name, name_, strnlen(name_, sizeof name - 1));
  if (!spectrumView_) {
    if (custom)
      drawCustomTable(graphics);
    else
      drawShape(graphics);
    graphics.drawText(nameText_, name, nameRect_);
    if (hover_) {
      // The previous arrow shows unless value_ is within half a step of 0, and the next arrow
      // unless it is within half a step of 1.
      if (value_ >= 0.5 / topWaveform_) graphics.drawText(arrowText_, "<", prevRect_);
      if (value_ < 1.0 - 0.5 / topWaveform_) graphics.drawText(arrowText_, ">", nextRect_);
    }
  } else {
    drawSpectrum(graphics);
    graphics.drawText(nameText_, name, nameRect_);
    if (hover_) {
      if (offset_ > 0) graphics.drawText(arrowText_, "<", prevRect_);
      if (offset_ < maxScrollOffset()) graphics.drawText(arrowText_, ">", nextRect_);
    }
  }
  drawButtons(graphics);
}

void IWaveformDisplay::drawShape(IGraphics& graphics) {
  // Recording the drawn shape makes A return to it.
  const int s = std::clamp(rounded(waveform()), 0, basicShapes_ - 1);
  lastBasicShape_ = s;
  // A copy, so the pulse-width edit leaves the shared table unchanged.
  ShapeTable table = shapeTable(s);
  if (osc_ == 0 && s == 1) {
    // Oscillator 1's square shows its pulse width.
    const IParam* pw = plug_.getParam(param::kOsc1PulseWidth);
    // high is the pulse width as a column count, and 50 gives 25 when the parameter is missing:
    // columns 1 to 24 draw 20 above the centre and 25 to 49 draw 20 below, matching the square
    // table.
    const double high = (pw ? pw->value() : 50.0) / 100.0 * 50.0;
    for (int i = 1; i <= 49; ++i) table[i] = high < i + 1 ? 20 : -20;
  }
  const int left = displayRect_.L + 10, centre = displayRect_.T + 35;
  for (int i = 0; i < kColumns; ++i)
    graphics.drawLine(color_, left + i, centre + table[i], left + i + 1, centre + table[i + 1]);
}

void IWaveformDisplay::drawCustomTable(IGraphics& graphics) {
  const int left = displayRect_.L + 10, centre = displayRect_.T + 35;
  auto y = [&](int k) {
    // Column k reads entry floor(2.56 k), capped at kTableLength. Byte 127 is the centre line and
    // larger bytes draw lower; e.g. 255 lands 19 pixels below and 0 lands 19 above.
    const int entry = std::min(static_cast<int>(2.56 * k), OscillatorWaves::kTableLength);
    return centre - static_cast<int>((displayTable_[entry] - 127) * -kTableScale);
  };
  for (int i = 0; i < kColumns; ++i) graphics.drawLine(color_, left + i, y(i), left + i + 1, y(i + 1));
}

void IWaveformDisplay::drawSpectrum(IGraphics& graphics) {
  const int left = displayRect_.L + 10, base = displayRect_.T + 51;
  for (int i = 0; i < kColumns; ++i) {
    // Column i shows partial offset * kColumns / zoom + i / zoom, so when zoomed in several
    // columns share one partial.
    const double p = offset_ * kColumns / zoom_ + i / zoom_;
    if (p >= kPartials) break;
    const double a = amplitudes_[static_cast<int>(p)];
    // The height is 31 minus (40/3)·log10(1/a), 2 pixels per 3 dB; e.g. a = 0.5 gives 26. Zero
    // amplitude draws nothing, and quiet partials clamp at 0.
    const int h = a == 0.0 ? 0 : std::max(0, static_cast<int>(kBarHeight - 40.0 / 3.0 * std::log10(1.0 / a)));
    graphics.drawLine(color_, left + i, base, left + i, base - h);
  }
}

void IWaveformDisplay::drawButton(IGraphics& graphics, const IRECT& rect, const char* label, bool selected) {
  // A selected button is filled in the colour, and its text is chosen to read on that fill.
  if (selected) graphics.fillRoundRect(color_, rect, 3.0);
  graphics.drawText(selected ? selectedText_ : buttonText_, label, rect);
}

void IWaveformDisplay::drawButtons(IGraphics& graphics) {
  const bool custom = customSelected();
  drawButton(graphics, aRect_, "A", !custom);
  drawButton(graphics, dRect_, "D", custom);
  // S shows only for custom waveforms, and the zoom marks only in spectrum view while a step
  // remains: the same conditions press checks.
  if (!custom) return;
  drawButton(graphics, sRect_, "S", spectrumView_);
  if (!spectrumView_) return;
  if (zoom_ > kMinZoom) graphics.drawText(zoomText_, "-", minusRect_);
  if (zoom_ < kMaxZoom) graphics.drawText(zoomText_, "+", plusRect_);
}
