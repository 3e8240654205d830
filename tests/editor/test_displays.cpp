// The waveform displays, the LFO display and the recording folder line on the built panel.
#include "PanelFixture.h"

#include "editor/ILfoDisplay.h"
#include "editor/IWFLoc.h"
#include "editor/IWaveformDisplay.h"
#include "editor/PanelStyle.h"
#include "kit/IScriptedDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Control indices on the built panel, as passed to control(): the three oscillator waveform
// displays, the LFO display and the recording folder line.
constexpr int kOsc1Display = 10, kOsc2Display = 11, kOsc3Display = 12, kLfoDisplay = 13, kFolderLine = 51;

// The right-button modifier used below, where a spectrum press sets a partial to -70 dB whatever
// its height.
constexpr IMouseMod kRight{false, true, false, false, false};

// A dynamic_cast on a reference throws std::bad_cast when the control has another type, so a
// misplaced index fails the check instead of reading the wrong control.
template <class T> T& control(PanelFixture& f, int index) { return dynamic_cast<T&>(*f.graphics.getControl(index)); }

// Oscillator 1's display area is (98, 88, 168, 158); its buttons and step halves in panel pixels.
struct Osc1 {
  // Only the left, top and bottom edges are used: spectrum columns count from L and level heights
  // from B.
  static constexpr int L = 98, T = 88, B = 158;
  // One point in each step half of the display, at a height inside the area.
  static constexpr int prevX = 105, nextX = 150, midY = 120;
  // Centres of the A and D buttons, on one row below the drawing.
  static constexpr int aX = 105, dX = 117, buttonY = 149;
  // Where the S button appears once a custom table is selected.
  static constexpr int sX = 159, sY = 96;
  // Zoom buttons in spectrum view; in the cases below each press halves or doubles the zoom.
  static constexpr int minusX = 147, plusX = 159;
};

// Takes a plain value, normalizes it with the parameter's own mapping and sends it the host's way,
// then ticks so the editor has taken the change before anything is checked.
void setFromHost(PanelFixture& f, int index, double value) {
  IParam& p = f.param(index);
  f.plug.setParameterFromHost(index, p.toNormalized(value));
  f.surface.tick();
}

// The tick lets any redraw or deferred update from the click happen before the next assertion
// reads state.
void click(PanelFixture& f, int x, int y, IMouseMod mod = IGraphicsHeadless::kLeft) {
  f.surface.click(x, y, mod);
  f.surface.tick();
}

// Level in dB of 1-based partial k of oscillator osc.
double partialLevel(PanelFixture& f, int osc, int k) { return f.param(param::partial(osc, k)).value(); }

// Counts exact matches in the half-open area [L, R) × [T, B); blended edge pixels do not match, so
// callers compare with thresholds, not exact counts.
int countPixels(PanelFixture& f, IRECT area, IColor color) {
  int count = 0;
  for (int y = area.T; y < area.B; ++y)
    for (int x = area.L; x < area.R; ++x) count += f.surface.colorAt(x, y) == color;
  return count;
}

// Antialiased lines cover most of the pixels they pass: closer to the ink than to the grey.
bool inked(IColor c, IColor ink) {
  // Squared RGB distance; alpha is ignored.
  auto distance = [&](IColor o) { return (c.R - o.R) * (c.R - o.R) + (c.G - o.G) * (c.G - o.G) + (c.B - o.B) * (c.B - o.B); };
  // A tie counts as not inked.
  return distance(ink) < distance(panel::kInactiveGrey);
}

// Opens oscillator 1's spectrum on its first custom table, at zoom 1 and offset 0.
IWaveformDisplay& openSpectrum(PanelFixture& f) {
  // Waveform 3 is the first custom table, which makes the S button appear; pressing S switches to
  // spectrum view.
  setFromHost(f, param::oscWaveform(1), 3);
  auto& display = control<IWaveformDisplay>(f, kOsc1Display);
  click(f, Osc1::sX, Osc1::sY);
  // EXPECT, not ASSERT: gtest's ASSERT macros only work in functions returning void, and this one
  // returns the display.
  EXPECT_TRUE(display.spectrumView());
  return display;
}
} // namespace

// Each case is a shape, a table position and the expected pixel offset from the centre line;
// position 50 holds 0 in all four shapes.
TEST(WaveformDisplay, ShapeTablesHoldTheTruncatedFormulas) {
  struct Case {
    int shape, i, offset;
  };
  const Case cases[] = {
      {0, 1, 0},   {0, 2, -1},  {0, 5, -4},  {0, 6, -4},  {0, 24, -19}, {0, 25, 20},  {0, 49, 1},   {0, 50, 0},
      {1, 0, 0},   {1, 24, -20}, {1, 25, 20}, {1, 50, 0},  {2, 12, -19}, {2, 13, -19}, {2, 36, 17},  {2, 37, 20},
      {2, 50, 0},  {3, 0, 0},    {3, 6, 20},  {3, 9, -20}, {3, 50, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IWaveformDisplay::shapeTable(c.shape)[c.i], c.offset) << c.shape << " " << c.i;
}

TEST(WaveformDisplay, FreshSawHighlightsAAndDSelectsTheFirstCustomTable) {
  PanelFixture f;
  auto& display = control<IWaveformDisplay>(f, kOsc1Display);
  f.surface.redrawAll();
  // A fresh panel starts on waveform 0, a basic shape, so A is the lit button.
  ASSERT_EQ(f.param(param::oscWaveform(1)).value(), 0);
  EXPECT_GT(countPixels(f, {101, 145, 111, 155}, panel::kOsc1Yellow), 25); // "A" filled
  EXPECT_LT(countPixels(f, {113, 145, 123, 155}, panel::kOsc1Yellow), 15); // "D" only as text
  EXPECT_EQ(countPixels(f, {155, 91, 165, 101}, panel::kOsc1Yellow), 0);   // no "S"
  // D already remembers table 3, the first custom one, before any table was shown.
  EXPECT_EQ(display.lastCustomWaveform(), 3);

  click(f, Osc1::dX, Osc1::buttonY);
  EXPECT_EQ(f.param(param::oscWaveform(1)).value(), 3);
  // Selecting waveform 3 puts oscillator 1's library index at 0: the first custom table is library
  // entry 0.
  EXPECT_EQ(f.plug.waves().libraryIndex[0], 0);
  EXPECT_GT(countPixels(f, {113, 145, 123, 155}, panel::kOsc1Yellow), 25); // "D" filled now
  EXPECT_GT(countPixels(f, {155, 91, 165, 101}, panel::kOsc1Yellow), 0);   // "S" offered
  // The waveform parameter goes through the editor path: the host hears of it.
  ASSERT_FALSE(f.host.paramReports().empty());
  // Checking the last report shows nothing else was reported after the waveform change.
  EXPECT_EQ(f.host.paramReports().back().index, param::oscWaveform(1));
}

TEST(WaveformDisplay, SteppingAcrossTheRangesRemembersTheShapes) {
  PanelFixture f;
  auto& display = control<IWaveformDisplay>(f, kOsc1Display);
  IParam& waveform = f.param(param::oscWaveform(1));
  // Waveform 2 is oscillator 1's last basic shape: the next step from it lands on 3, the first
  // custom table.
  setFromHost(f, param::oscWaveform(1), 2);
  EXPECT_EQ(display.lastBasicShape(), 2);

  click(f, Osc1::nextX, Osc1::midY);
  EXPECT_EQ(waveform.value(), 3);
  EXPECT_EQ(display.lastCustomWaveform(), 3);
  click(f, Osc1::nextX, Osc1::midY);
  EXPECT_EQ(waveform.value(), 4);
  EXPECT_EQ(display.lastCustomWaveform(), 4);
  // A returns to the remembered basic shape 2, then D to the remembered custom table 4.
  click(f, Osc1::aX, Osc1::buttonY);
  EXPECT_EQ(waveform.value(), 2);
  click(f, Osc1::dX, Osc1::buttonY);
  EXPECT_EQ(waveform.value(), 4);

  // Stepping back from 3 crosses from the custom tables to the basic shapes and updates the
  // remembered shape.
  click(f, Osc1::prevX, Osc1::midY);
  EXPECT_EQ(waveform.value(), 3);
  EXPECT_EQ(display.lastCustomWaveform(), 3);
  click(f, Osc1::prevX, Osc1::midY);
  EXPECT_EQ(waveform.value(), 2);
  EXPECT_EQ(display.lastBasicShape(), 2);
  // Three back steps from 1: one reaches 0 and the others stay there.
  click(f, Osc1::prevX, Osc1::midY);
  click(f, Osc1::prevX, Osc1::midY);
  click(f, Osc1::prevX, Osc1::midY);
  EXPECT_EQ(waveform.value(), 0);
  EXPECT_EQ(display.lastBasicShape(), 0);
  // The middle of the display neither steps nor moves the value; a double click acts as a press.
  click(f, 133, Osc1::midY);
  EXPECT_EQ(waveform.value(), 0);
  // From 0 the value ends at 2: one step for the first press of the double click and one more for
  // the double click itself.
  f.surface.doubleClick(Osc1::nextX, Osc1::midY);
  EXPECT_EQ(waveform.value(), 2);
}

TEST(WaveformDisplay, StepsReachEveryWaveformAndStopAtTheEnds) {
  struct Case {
    // from is the value before each press; next and prev are the values after a press in the right
    // and left halves.
    int display, osc, from, next, prev;
  };
  // Oscillator 3 has one more basic shape, so one more waveform: each step is still one.
  const Case cases[] = {
      {kOsc1Display, 1, 258, 258, 257},
      {kOsc3Display, 3, 128, 129, 127},
      {kOsc3Display, 3, 129, 130, 128},
      {kOsc3Display, 3, 259, 259, 258},
      {kOsc3Display, 3, 3, 4, 2},
  };
  // Oscillator 1 stops at 258 and oscillator 3 at 259; e.g. from 258 on oscillator 1 next keeps
  // 258 and prev gives 257. Each case builds a fresh fixture.
  for (const auto& c : cases) {
    PanelFixture f;
    auto& display = control<IWaveformDisplay>(f, c.display);
    const IRECT& area = display.displayArea();
    // 30 pixels below the top is inside the display area of every oscillator.
    const int y = area.T + 30;
    setFromHost(f, param::oscWaveform(c.osc), c.from);
    // L + 50 falls in the next half and L + 5 in the prev half, like Osc1's offsets of 52 and 7
    // from L.
    click(f, area.L + 50, y);
    EXPECT_EQ(f.param(param::oscWaveform(c.osc)).value(), c.next) << c.from;
    // Resetting from the host makes both directions start from the same waveform.
    setFromHost(f, param::oscWaveform(c.osc), c.from);
    click(f, area.L + 5, y);
    EXPECT_EQ(f.param(param::oscWaveform(c.osc)).value(), c.prev) << c.from;
  }
}

TEST(WaveformDisplay, DReturnsToTheCustomTableReachedAfterAHostChange) {
  PanelFixture f;
  auto& display = control<IWaveformDisplay>(f, kOsc1Display);
  // One back step from 50 reaches 49 and updates the remembered custom table, so A then D returns
  // to 49.
  setFromHost(f, param::oscWaveform(1), 50);
  click(f, Osc1::prevX, Osc1::midY);
  EXPECT_EQ(f.param(param::oscWaveform(1)).value(), 49);
  EXPECT_EQ(display.lastCustomWaveform(), 49);
  click(f, Osc1::aX, Osc1::buttonY);
  click(f, Osc1::dX, Osc1::buttonY);
  EXPECT_EQ(f.param(param::oscWaveform(1)).value(), 49);
}

TEST(WaveformDisplay, DragSpansTheRangeInTwentyHeights) {
  PanelFixture f;
  auto& display = control<IWaveformDisplay>(f, kOsc1Display);
  // 100 pixels up: 100 / 110 / 20 of the range, 11.7 waveforms.
  f.surface.drag(133, 150, 133, 50);
  // 100 / 110 / 20 of the 0 to 258 span is about 11.73 waveforms, which gives 12.
  EXPECT_EQ(f.param(param::oscWaveform(1)).value(), 12);
  EXPECT_EQ(display.lastCustomWaveform(), 12);
  f.surface.tick();
  // 100 pixels down take about 11.7 off 12, leaving 0.3, which gives 0.
  f.surface.drag(133, 80, 133, 180);
  EXPECT_EQ(f.param(param::oscWaveform(1)).value(), 0);
  // On the way down every custom table passed was the last one shown.
  EXPECT_EQ(display.lastCustomWaveform(), 3);
}

TEST(WaveformDisplay, SpectrumClickLevelsFollowTheHeightAndTheButton) {
  PanelFixture f;
  openSpectrum(f);
  f.host.clearParamReports();
  f.plug.notified.clear();
  struct Case {
    int partial, y; // 1-based partial at zoom 1: column x' = 10 + partial - 1
    IMouseMod mod;
    double level;
  };
  // Levels drop 1.5 dB per pixel below B - 50 (0 dB): B - 20 is 30 pixels lower, -45 dB; B - 30 is
  // 20 lower, -30 dB. The right button gives -70 dB at any height.
  const Case cases[] = {
      {11, Osc1::B - 50, IGraphicsHeadless::kLeft, 0.0},
      {12, Osc1::B - 20, IGraphicsHeadless::kLeft, -45.0},
      {13, Osc1::B - 30, IGraphicsHeadless::kLeft, -30.0},
      {11, Osc1::B - 40, kRight, -70.0},
  };
  for (const auto& c : cases) {
    click(f, Osc1::L + 10 + c.partial - 1, c.y, c.mod);
    EXPECT_DOUBLE_EQ(partialLevel(f, 1, c.partial), c.level) << c.partial << " " << c.y;
  }
  // Outside the level band nothing changes.
  const double before = partialLevel(f, 1, 14);
  // B - 19 and T + 19 (which is B - 51) lie one pixel outside each end of the band B - 50 to B -
  // 20; x' = 23 is partial 14.
  click(f, Osc1::L + 23, Osc1::B - 19);
  click(f, Osc1::L + 23, Osc1::T + 19);
  EXPECT_EQ(partialLevel(f, 1, 14), before);

  // Set directly and notified, never reported to the host; the table follows the levels.
  EXPECT_TRUE(std::count(f.plug.notified.begin(), f.plug.notified.end(), param::partial(1, 11)) > 0);
  // Partial parameters occupy [kPartialBase, kMidiMatrixBase); none may appear among the reports
  // cleared before the clicks.
  for (const auto& report : f.host.paramReports())
    EXPECT_FALSE(report.index >= param::kPartialBase && report.index < param::kMidiMatrixBase) << report.index;
  // amplitudes is 0-based: partial 11, last set to -70 dB, reads 0.0, so -70 dB is silence;
  // partial 12 at -45 dB reads 10^(-45/20) ≈ 0.0056.
  EXPECT_EQ(f.plug.waves().amplitudes[0][10], 0.0);
  EXPECT_NEAR(f.plug.waves().amplitudes[0][11], std::pow(10.0, -45.0 / 20.0), 1e-12);
}

TEST(WaveformDisplay, ZoomedClicksReachOneOrSeveralPartials) {
  PanelFixture f;
  openSpectrum(f);
  // Zoom 0.5: a column stands for two partials.
  click(f, Osc1::minusX, Osc1::buttonY);
  auto& display = control<IWaveformDisplay>(f, kOsc1Display);
  ASSERT_EQ(display.zoom(), 0.5);
  // Starting these partials at -70 dB makes a 0 dB press show exactly which ones it reached.
  for (int k = 40; k <= 43; ++k) f.plug.setParameterDirect(param::partial(1, k), -70.0);
  // x' = 30 is column 20 from the spectrum's left edge at x' = 10; at zoom 0.5 it covers 0-based
  // partials 40 and 41, which are 1-based 41 and 42.
  click(f, Osc1::L + 30, Osc1::B - 50);
  EXPECT_EQ(partialLevel(f, 1, 40), -70.0);
  EXPECT_EQ(partialLevel(f, 1, 41), 0.0);
  EXPECT_EQ(partialLevel(f, 1, 42), 0.0);
  EXPECT_EQ(partialLevel(f, 1, 43), -70.0);

  // Zoom 2: two neighbouring columns share a partial.
  click(f, Osc1::plusX, Osc1::buttonY);
  click(f, Osc1::plusX, Osc1::buttonY);
  ASSERT_EQ(display.zoom(), 2.0);
  // At zoom 2 column c covers 0-based partial c / 2: columns 20 and 21 (x' = 30, 31) both give
  // partial 11, and column 22 gives partial 12.
  click(f, Osc1::L + 30, Osc1::B - 50);
  EXPECT_EQ(partialLevel(f, 1, 11), 0.0);
  click(f, Osc1::L + 31, Osc1::B - 50, kRight);
  EXPECT_EQ(partialLevel(f, 1, 11), -70.0);
  click(f, Osc1::L + 32, Osc1::B - 50);
  EXPECT_EQ(partialLevel(f, 1, 12), 0.0);
  EXPECT_EQ(partialLevel(f, 1, 11), -70.0);
}

TEST(WaveformDisplay, ScrollStopsAtTheLastPageOfEachZoom) {
  PanelFixture f;
  auto& display = openSpectrum(f);
  auto scrollRight = [&](int times) {
    // x' = 62 lies in the right scroll margin, and x' = 3 (used further down) in the left one.
    for (int i = 0; i < times; ++i) click(f, Osc1::L + 62, Osc1::midY);
  };
  scrollRight(5);
  EXPECT_EQ(display.scrollOffset(), 1); // partials 50 to 63
  for (int i = 0; i < 3; ++i) click(f, Osc1::plusX, Osc1::buttonY);
  ASSERT_EQ(display.zoom(), 8.0);
  // Zooming keeps the start of the view: offset 1 at zoom 1 becomes 8 at zoom 8, and zooming out
  // from 8 to 4 halves 10 to 5.
  EXPECT_EQ(display.scrollOffset(), 8);
  scrollRight(5);
  EXPECT_EQ(display.scrollOffset(), 10);
  click(f, Osc1::plusX, Osc1::buttonY); // no further zoom
  EXPECT_EQ(display.zoom(), 8.0);
  // Offset 10 at zoom 8: the first columns are partial 62 (0-based), the last ones 63.
  f.surface.drag(Osc1::L + 11, Osc1::B - 50, Osc1::L + 30, Osc1::B - 50);
  // Only 0-based partials 62 and 63 are on this page, so the drag across x' = 11 to 30 can reach
  // no others.
  EXPECT_EQ(partialLevel(f, 1, 63), 0.0);
  EXPECT_EQ(partialLevel(f, 1, 64), 0.0);
  click(f, Osc1::minusX, Osc1::buttonY);
  EXPECT_EQ(display.zoom(), 4.0);
  EXPECT_EQ(display.scrollOffset(), 5);
  // Seven left-scroll clicks from 5 end at 0: the offset stops at the low end as well.
  for (int i = 0; i < 7; ++i) click(f, Osc1::L + 3, Osc1::midY);
  EXPECT_EQ(display.scrollOffset(), 0);
  // Five zoom-out presses from 4 pass 2, 1, 0.5 and 0.25; the last has no effect, and at 0.25 no
  // scrolling is left.
  for (int i = 0; i < 5; ++i) click(f, Osc1::minusX, Osc1::buttonY);
  EXPECT_EQ(display.zoom(), 0.25);
  EXPECT_EQ(display.maxScrollOffset(), 0);
}

TEST(WaveformDisplay, SpectrumDragDrawsEveryColumnItCrosses) {
  PanelFixture f;
  openSpectrum(f);
  // Starting every partial at -70 dB means only the columns the drag touches change.
  for (int k = 1; k <= 64; ++k) f.plug.setParameterDirect(param::partial(1, k), -70.0);
  // A drag along y = B' - 35 (-22.5 dB) over columns 5 to 15, right button clears column 10.
  f.surface.drag(Osc1::L + 15, Osc1::B - 35, Osc1::L + 25, Osc1::B - 35);
  // Column c at zoom 1 is 1-based partial c + 1, so columns 5 to 15 are partials 6 to 16; 15
  // pixels below B - 50 is 15 × 1.5 = 22.5 dB down.
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(partialLevel(f, 1, k), k >= 6 && k <= 16 ? -22.5 : -70.0) << k;
  // The right-button drag runs at T + 1, far outside the level band, and still clears partial 11,
  // so the right button ignores the height.
  f.surface.drag(Osc1::L + 20, Osc1::T + 1, Osc1::L + 20, Osc1::T + 2, kRight);
  EXPECT_EQ(partialLevel(f, 1, 11), -70.0);
}

TEST(WaveformDisplay, SpectrumBarsShowTheLevels) {
  PanelFixture f;
  openSpectrum(f);
  // Partial 2 at -70 dB is silent and draws no bar.
  f.plug.setParameterDirect(param::partial(1, 1), 0.0);
  f.plug.setParameterDirect(param::partial(1, 2), -70.0);
  f.plug.setParameterDirect(param::partial(1, 3), -16.0);
  f.surface.redrawAll();
  // Pixels fully covered by a bar: its height less the two half-covered end pixels.
  auto covered = [&](int column) {
    // Column c is the one-pixel column at x' = 10 + c, counted over the full display height.
    return countPixels(f, {Osc1::L + 10 + column, Osc1::T, Osc1::L + 11 + column, Osc1::B}, panel::kOsc1Yellow);
  };
  EXPECT_EQ(covered(0), 30); // 31 pixels at 0 dB
  EXPECT_EQ(covered(1), 0);
  EXPECT_EQ(covered(2), 19); // 2 pixels lower for every 3 dB: 20
}

TEST(WaveformDisplay, WaveformViewDrawsTheShapeThePulseWidthAndTheTable) {
  PanelFixture f;
  // The centre line is 35 pixels below the top; positions count from L + 10.
  const int centre = Osc1::T + 35, left = Osc1::L + 10;
  auto lit = [&](int i, int offset) { return inked(f.surface.colorAt(left + i, centre + offset), panel::kOsc1Yellow); };
  // Waveform 1 is the square: at pulse width 20 position 30 already sits on the lower level, 20
  // pixels below the centre, and at 80 it is still on the upper one.
  setFromHost(f, param::oscWaveform(1), 1);
  setFromHost(f, param::kOsc1PulseWidth, 20);
  f.surface.redrawAll();
  EXPECT_TRUE(lit(5, -20));
  EXPECT_TRUE(lit(30, 20));
  EXPECT_FALSE(lit(30, -20));
  setFromHost(f, param::kOsc1PulseWidth, 80);
  f.surface.redrawAll();
  EXPECT_TRUE(lit(30, -20));

  // A custom table: bytes 0 draw 19 pixels above the centre, bytes 254 19 below.
  setFromHost(f, param::oscWaveform(1), 3);
  // The display table is written directly, with no parameter change, and the redraw shows it, so
  // the view reads the table when it draws.
  uint8_t* table = f.plug.waves().displayTable[0];
  std::fill(table, table + 64, 0);
  std::fill(table + 64, table + 128, 254);
  f.surface.redrawAll();
  EXPECT_TRUE(lit(10, -19));
  EXPECT_TRUE(lit(40, 19));
  EXPECT_FALSE(lit(40, -19));
}

TEST(WaveformDisplay, PolyModeShowsOnlyTheBackgroundOfOscillatorsTwoAndThree) {
  PanelFixture f;
  // Note mode 1 leaves oscillator 2's area without crimson pixels while oscillator 1 still draws
  // in yellow.
  setFromHost(f, param::kNoteMode, 1);
  f.surface.redrawAll();
  auto& second = control<IWaveformDisplay>(f, kOsc2Display);
  const IRECT area = second.displayArea();
  EXPECT_EQ(countPixels(f, area, panel::kOsc2Crimson), 0);
  EXPECT_GT(countPixels(f, control<IWaveformDisplay>(f, kOsc1Display).displayArea(), panel::kOsc1Yellow), 0);
  // Presses still move the parameter.
  click(f, area.L + 50, area.T + 30);
  EXPECT_EQ(f.param(param::oscWaveform(2)).value(), 1);
  setFromHost(f, param::kNoteMode, 0);
  f.surface.redrawAll();
  EXPECT_GT(countPixels(f, area, panel::kOsc2Crimson), 0);
}

TEST(WaveformDisplay, ABasicShapeClosesTheSpectrumAndHoverFollowsTheArea) {
  PanelFixture f;
  auto& display = openSpectrum(f);
  // A basic shape set by the host leaves spectrum view.
  setFromHost(f, param::oscWaveform(1), 1);
  EXPECT_FALSE(display.spectrumView());
  setFromHost(f, param::oscWaveform(1), 3);
  click(f, Osc1::sX, Osc1::sY);
  // A leaves spectrum view and selects the basic shape shown before, 1.
  click(f, Osc1::aX, Osc1::buttonY);
  EXPECT_FALSE(display.spectrumView());
  EXPECT_EQ(f.param(param::oscWaveform(1)).value(), 1); // the square shown before

  // hovered() holds only while the pointer is inside the display area, and leaving the control
  // clears it too.
  f.surface.moveTo(Osc1::L + 5, Osc1::midY);
  EXPECT_TRUE(display.hovered());
  f.surface.moveTo(Osc1::L + 5, 180); // below the area, still on the control
  EXPECT_FALSE(display.hovered());
  f.surface.moveTo(Osc1::L + 5, Osc1::midY);
  f.surface.leave();
  EXPECT_FALSE(display.hovered());
}

// Entries are pixel offsets from the centre line, at most 13 each way, the extremes the drawing
// check samples.
TEST(LfoDisplay, ShapeTablesHoldTheFormulas) {
  EXPECT_EQ(ILfoDisplay::shapeTable(0)[6], -13);
  EXPECT_EQ(ILfoDisplay::shapeTable(0)[12], 0);
  EXPECT_EQ(ILfoDisplay::shapeTable(0)[18], 13);
  EXPECT_EQ(ILfoDisplay::shapeTable(1)[11], -11);
  EXPECT_EQ(ILfoDisplay::shapeTable(1)[12], 13);
  EXPECT_EQ(ILfoDisplay::shapeTable(1)[23], 2);
  EXPECT_EQ(ILfoDisplay::shapeTable(2)[11], -13);
  EXPECT_EQ(ILfoDisplay::shapeTable(2)[12], 13);
  EXPECT_EQ(ILfoDisplay::shapeTable(2)[24], 0);
}

TEST(LfoDisplay, StepsBetweenTheEndsAndReachesTheShownLfo) {
  PanelFixture f;
  IParam& shown = f.param(param::kLfoWaveDisplay);
  // next and prev are x positions in the two step halves of the LFO display; y is a row inside it.
  const int y = 134, next = 565, prev = 545;
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    click(f, next, y);
    seen.push_back(shown.intValue());
  }
  for (int i = 0; i < 5; ++i) {
    click(f, prev, y);
    seen.push_back(shown.intValue());
  }
  // Values run from 0 to 4: five next presses stop at 4 and five prev presses at 0.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 4, 3, 2, 1, 0, 0}));
  click(f, next, y);
  // The step also reaches LFO 1's own waveform parameter.
  EXPECT_EQ(f.param(param::lfoBase(1) + param::kLfoWaveform).value(), 1);
  // The margin outside the display area re-sends the value unchanged.
  click(f, 530, y);
  EXPECT_EQ(shown.intValue(), 1);
  // The unchanged value is still reported to the host.
  EXPECT_EQ(f.host.paramReports().back().index, param::kLfoWaveDisplay);
  // 20 control heights (1200 pixels) span the range: 120 pixels up are 0.1.
  f.surface.drag(560, 160, 560, 40);
  // 120 pixels are 0.1 of the 0 to 4 range, 0.4 of a step: 1.4 gives 1.
  EXPECT_EQ(shown.intValue(), 1);
  f.surface.drag(560, 160, 560, 0);
  // 160 pixels are about 0.53 of a step: 1.53 gives 2.
  EXPECT_EQ(shown.intValue(), 2);
}

TEST(LfoDisplay, DrawsTheSelectedShape) {
  PanelFixture f;
  auto& display = control<ILfoDisplay>(f, kLfoDisplay);
  const IRECT& area = display.displayArea();
  // k counts from area.L + 8 and the centre row is area.T + 19; offsets of ±13 are the table
  // extremes.
  auto lit = [&](int k, int offset) {
    return inked(f.surface.colorAt(area.L + 8 + k, area.T + 19 + offset), panel::kLfoOrange);
  };
  setFromHost(f, param::kLfoWaveDisplay, 2); // square
  f.surface.redrawAll();
  EXPECT_TRUE(lit(5, -13));
  EXPECT_TRUE(lit(17, 13));
  EXPECT_FALSE(lit(17, -13));
  setFromHost(f, param::kLfoWaveDisplay, 4); // random steps
  f.surface.redrawAll();
  // The random-steps drawing leaves the square's upper level at k = 5 unlit.
  EXPECT_FALSE(lit(5, -13));
}

// Where takes go, red when they cannot be written there. A fresh configuration shows the default
// folder, which the first take creates.
TEST(FolderLine, ShowsWhereTakesGoRedWhenTheyCannotBeWrittenThere) {
  PanelFixture f;
  auto& line = control<IWFLoc>(f, kFolderLine);
  EXPECT_EQ(line.shownText(), (f.environment.folder() / "Music" / "Ostrel").string());
  EXPECT_TRUE(line.folderWritable());
  EXPECT_EQ(line.text().color, panel::kInactiveGrey);

  // A regular file at this name means no folder can be created below it, so the line turns red.
  std::ofstream(f.environment.folder() / "a file") << "x";
  f.plug.recorder().setFolder((f.environment.folder() / "a file" / "takes").c_str());
  f.surface.redrawAll();
  EXPECT_FALSE(line.folderWritable());
  EXPECT_EQ(line.text().color, panel::kWarningRed);

  const std::string folder = f.environment.folder().string();
  // An existing render number 1 in the folder makes the recorder move on to number 2.
  std::ofstream(f.environment.folder() / "Ostrel Render 1.wav") << "x";
  f.plug.recorder().setFolder(folder.c_str());
  f.surface.redrawAll();
  EXPECT_EQ(line.shownText(), folder);
  EXPECT_TRUE(line.folderWritable());
  EXPECT_EQ(line.text().color, panel::kInactiveGrey);
  // Drawing also picks the next free file name.
  EXPECT_EQ(f.plug.recorder().outputPath(), folder + "/Ostrel Render 2.wav");

  // No folder and no default one (no home folder): the line asks for one.
  f.plug.recorder().setDefaultFolder("");
  f.plug.recorder().setFolder("");
  f.surface.redrawAll();
  EXPECT_EQ(line.shownText(), "");
  // lineText differs from shownText: with no folder the line shows a prompt in place of a path.
  EXPECT_EQ(line.lineText(), "choose a folder");
  EXPECT_FALSE(line.folderWritable());
  EXPECT_EQ(line.text().color, panel::kWarningRed);
}

TEST(FolderLine, TypedFolderReachesTheRecorderAndTheSharedBlock) {
  PanelFixture f;
  IScriptedDialogs script;
  // The scripted runner answers each dialog: typeText queues the text a text entry returns, and
  // cancelTextEntry queues a cancel.
  f.graphics.setDialogRunner(&script);
  f.plug.recorder().setFolder("/old/place");
  f.surface.redrawAll();

  struct Case {
    std::string typed, kept;
  };
  // 300 characters, more than the 256 the entry allows; the recorder keeps the first 256.
  const std::string longText = "/" + std::string(299, 'a');
  const Case cases[] = {
      {f.environment.folder().string(), f.environment.folder().string()},
      {longText, longText.substr(0, 256)},
  };
  for (const auto& c : cases) {
    script.typeText(c.typed);
    // A click on the folder line at (700, 495) opens the text entry.
    click(f, 700, 495);
    EXPECT_EQ(f.plug.recorder().folder(), c.kept);
    // strnlen stops at the field size, so a field filled to its end without a terminating zero
    // still reads correctly.
    char field[SharedBlock::kFolderFieldSize];
    f.plug.sharedBlock().loadFolderField(field);
    EXPECT_EQ(std::string(field, strnlen(field, sizeof field)), c.kept);
    EXPECT_EQ(control<IWFLoc>(f, kFolderLine).shownText(), c.kept);
  }
  // One entry per case; the first starts from /old/place, the folder set before, and is limited to
  // 256 characters.
  ASSERT_EQ(script.shown().size(), 2u);
  EXPECT_EQ(script.shown()[0].kind, IScriptedDialogs::Kind::textEntry);
  EXPECT_EQ(script.shown()[0].text, "/old/place");
  EXPECT_EQ(script.shown()[0].maxLength, 256);
  EXPECT_EQ(script.shown()[0].rect, IRECT(300, 488, 770, 503));

  // A cancelled entry leaves the folder alone.
  script.cancelTextEntry();
  click(f, 700, 495);
  EXPECT_EQ(f.plug.recorder().folder(), longText.substr(0, 256));
  // Every queued answer, the cancel included, was used.
  EXPECT_TRUE(script.allAnswered());
}
