// The panel as a whole: attach order, background arrows, the rendering and the mouse dispatch.
#include "PanelFixture.h"

#include "editor/IBackground.h"
#include "editor/IKnobMultiControlText.h"
#include "editor/ILfoDisplay.h"
#include "editor/IMultiSel.h"
#include "editor/ISliderMultiControlText.h"
#include "editor/ITextBoxControl.h"
#include "editor/IToggleControl.h"
#include "editor/IWFLoc.h"
#include "editor/IWaveformDisplay.h"
#include "editor/PanelStyle.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using panel::rgb;

template <class T> bool is(IControl* control) { return dynamic_cast<T*>(control) != nullptr; }

int countPixels(const IGraphicsHeadless& surface, IRECT area, bool (*match)(IColor)) {
  int count = 0;
  for (int y = area.T; y < area.B; ++y)
    for (int x = area.L; x < area.R; ++x) count += match(surface.colorAt(x, y));
  return count;
}
} // namespace

TEST(Panel, AttachesItsControlsInDrawingOrder) {
  PanelFixture f;
  ASSERT_EQ(f.graphics.controlCount(), panel::kControlCount);
  EXPECT_EQ(f.state.dragOverlayIndex, panel::kOverlayIndex);
  EXPECT_TRUE(f.graphics.getControl(90)->isHidden());
  EXPECT_EQ(f.plug.getGUI(), &f.graphics);
  for (const IBitmap& image : f.state.staticImages) EXPECT_TRUE(image.valid());

  struct Expected {
    int index;
    IRECT rect;
    int param;
  };
  const Expected table[] = {
      {0, {0, 0, 800, 509}, -1},
      {1, {0, 0, 800, 509}, -1},
      {2, {366, 128, 396, 158}, param::kEnvExpDisplay},
      {8, {48, 481, 78, 511}, param::kUsbActive},
      {9, {88, 481, 168, 511}, param::kTune},
      {13, {528, 104, 588, 164}, param::kLfoWaveDisplay},
      {14, {173, 102, 232, 181}, param::oscFine(1)},
      {24, {495, 269, 554, 348}, param::kFilterResonance},
      {25, {414, 100, 534, 209}, -1},
      {27, {692, 239, 812, 348}, -1},
      {28, {42, 133, 92, 169}, param::kOsc1PulseWidth},
      {50, {740, 12, 790, 48}, param::kGlideTime},
      {51, {300, 488, 770, 503}, -1},
      {52, {300, 22, 450, 38}, -1},
      {53, {121, 194, 264, 232}, param::kOsc3Routing},
      {58, {558, 362, 647, 400}, param::kDelayType},
      {59, {140, 488, 290, 503}, -1},
      {60, {37, 73, 67, 103}, param::oscPower(1)},
      {70, {637, 365, 667, 395}, param::kReverbPower},
      {71, {778, 488, 793, 503}, param::kRecord},
      {72, {179, 74, 208, 102}, param::routingAmount(1, 0)},
      {85, {464, 241, 493, 269}, param::routingAmount(2, 7)},
      {89, {749, 97, 778, 125}, param::routingAmount(2, 9)},
      {90, {0, 0, 800, 509}, -1},
      {91, {36, 446, 306, 480}, -1},
  };
  for (const auto& e : table) {
    IControl* control = f.graphics.getControl(e.index);
    EXPECT_EQ(control->rect(), e.rect) << e.index;
    EXPECT_EQ(control->paramIdx(), e.param) << e.index;
  }
  auto kinds = [&](int from, int to, bool (*check)(IControl*)) {
    for (int i = from; i <= to; ++i) EXPECT_TRUE(check(f.graphics.getControl(i))) << i;
  };
  kinds(0, 0, is<IPanelControl>);
  kinds(1, 1, is<IBackground>);
  kinds(2, 8, is<IToggleControl>);
  kinds(10, 12, is<IWaveformDisplay>);
  kinds(13, 13, is<ILfoDisplay>);
  kinds(14, 24, is<IKnobMultiControlText>);
  kinds(25, 27, is<ISliderMultiControlText>);
  kinds(28, 50, is<ITextBoxControl>);
  kinds(51, 51, is<IWFLoc>);
  kinds(53, 58, is<IMultiSel>);
  kinds(60, 70, is<IToggleControl>);
}

TEST(Panel, BackgroundDrawsTheRoutingArrowsOfTheRoutingState) {
  struct Case {
    double power, routing;
    bool through, on, osc1Mod, filterMod;
  };
  const Case cases[] = {
      {0, 0, true, false, false, false},
      {0, 4, true, false, false, false},
      {1, 4, false, true, false, true},
      {1, 0, false, true, true, false},
      {1, 2, false, true, true, false},
  };
  auto drawn = [](IColor c, IColor expected) { return c == expected; };
  for (const auto& c : cases) {
    PanelFixture f;
    f.param(param::kOsc3RoutingPower).set(c.power);
    f.param(param::kOsc3Routing).set(c.routing);
    f.surface.redrawAll();
    SCOPED_TRACE(testing::Message() << "power " << c.power << " routing " << c.routing);
    EXPECT_EQ(drawn(f.surface.colorAt(325, 350), panel::kOsc3Cyan), c.through);
    EXPECT_EQ(drawn(f.surface.colorAt(19, 300), panel::kOsc3Cyan), c.on);
    EXPECT_EQ(drawn(f.surface.colorAt(19, 160), panel::kRoutingLime), c.osc1Mod);
    EXPECT_EQ(drawn(f.surface.colorAt(330, 229), panel::kRoutingLime), c.filterMod);
    for (auto [x, y] : {std::pair{325, 350}, {19, 300}, {19, 160}, {330, 229}})
      if (!drawn(f.surface.colorAt(x, y), panel::kOsc3Cyan) && !drawn(f.surface.colorAt(x, y), panel::kRoutingLime)) {
        EXPECT_EQ(f.surface.colorAt(x, y), panel::kWhite);
      }
  }
}

TEST(Panel, DefaultRenderingShowsPanelsKnobRingsAndLabels) {
  PanelFixture f;
  f.surface.redrawAll();
  std::string path = std::string(OSTREL_BINARY_DIR) + "/panel_default.png";
  ASSERT_TRUE(f.surface.writePng(path.c_str()));

  EXPECT_EQ(f.surface.colorAt(400, 5), panel::kWhite);
  EXPECT_EQ(f.surface.colorAt(290, 185), panel::kSlate);   // oscillator 1 section
  EXPECT_EQ(f.surface.colorAt(780, 470), panel::kSlate);   // effects section
  EXPECT_EQ(f.surface.colorAt(770, 155), panel::kMasterGreen); // "Master Amplitude" at 100 %: full ring
  EXPECT_EQ(f.surface.colorAt(245, 132), panel::kOsc1Yellow);  // "Oscillator 1 Amplitude" at 50 %: left half
  EXPECT_EQ(f.surface.colorAt(277, 132), rgb(41, 55, 71));     // ... right half under the mask
  EXPECT_EQ(f.surface.colorAt(261, 132), panel::kSlate);       // knob centre
  EXPECT_EQ(f.surface.colorAt(55, 86), panel::kOsc1Yellow);    // "Oscillator 1 Power" on
  EXPECT_EQ(f.surface.colorAt(55, 254), panel::kInactiveGrey); // "Oscillator 2 Power" off

  auto light = [](IColor c) { return c.R > 200 && c.G > 200 && c.B > 200; };
  auto dark = [](IColor c) { return c.R < 150; };
  EXPECT_GT(countPixels(f.surface, {62, 82, 100, 96}, light), 25);   // "VCO 1"
  EXPECT_GT(countPixels(f.surface, {26, 489, 60, 503}, dark), 25);   // "MIDI", outside the sections
  EXPECT_GT(countPixels(f.surface, {18, 18, 174, 54}, dark), 200);   // the logo
  EXPECT_GT(countPixels(f.surface, {300, 22, 330, 40}, dark), 20);   // "File" of the preset line
  EXPECT_EQ(countPixels(f.surface, {180, 5, 298, 60}, dark), 0);     // nothing else in the header
  EXPECT_EQ(countPixels(f.surface, {452, 5, 600, 60}, dark), 0);
}

TEST(Panel, PressGoesToTheLastAttachedControlUnderThePointer) {
  PanelFixture f;
  // The modulation boxes of a destination overlap by ten pixels: the right-hand box wins.
  EXPECT_EQ(f.graphics.controlAt(200, 90), 73);
  EXPECT_EQ(f.graphics.controlAt(190, 90), 72);
  // The hidden overlay is never hit; the background takes what nothing else takes.
  EXPECT_EQ(f.graphics.controlAt(5, 5), 1);
  f.graphics.getControl(90)->hide(false);
  EXPECT_EQ(f.graphics.controlAt(5, 5), 90);
  f.graphics.getControl(90)->hide(true);

  // The envelope mode switches overlap in rows 145 to 157; each takes the rows nearer its own
  // mark (Exp.'s is rows 138 to 147, Rel.'s 155 to 164), so a press on a mark reaches its switch.
  struct Case {
    int y;
    double exp, rel;
  };
  for (const auto& c : {Case{140, 1, 0}, Case{147, 1, 0}, Case{151, 1, 0}, Case{152, 0, 1}, Case{157, 0, 1}}) {
    PanelFixture g;
    g.surface.click(381, c.y);
    EXPECT_EQ(g.param(param::kEnvExpDisplay).value(), c.exp) << c.y;
    EXPECT_EQ(g.param(param::kEnvRelDisplay).value(), c.rel) << c.y;
  }
}

TEST(Panel, DragReleaseAndPointerOutFollowTheControlThatHadThem) {
  PanelFixture f;
  auto* knob = dynamic_cast<IKnobMultiControlText*>(f.graphics.getControl(15)); // "Oscillator 1 Amplitude"
  f.surface.moveTo(261, 130);
  EXPECT_TRUE(knob->hovered());
  double before = f.param(param::oscAmplitude(1)).value();
  // Pressed on the knob and dragged over the value boxes: the knob keeps every event.
  f.surface.press(261, 130);
  for (int y = 129; y >= 110; --y) f.surface.moveTo(261 - (130 - y) * 10, y);
  EXPECT_GT(f.param(param::oscAmplitude(1)).value(), before);
  EXPECT_TRUE(knob->hovered());
  f.surface.release(70, 110);
  EXPECT_FALSE(knob->hovered());
  f.surface.moveTo(261, 130);
  EXPECT_TRUE(knob->hovered());
  f.surface.moveTo(10, 10);
  EXPECT_FALSE(knob->hovered());
  f.surface.moveTo(261, 130);
  f.surface.leave();
  EXPECT_FALSE(knob->hovered());
}

TEST(Panel, RedrawsOnlyWhatChangedAndTheWholePanelWhenAsked) {
  PanelFixture f;
  // The touched parameter starts as parameter 0, whose value box redraws the panel once more.
  EXPECT_EQ(f.surface.tick(), IRECT(0, 0, 800, 509));
  EXPECT_TRUE(f.surface.tick().empty());
  // A host change reaches its control at the next tick.
  f.plug.setParameterFromHost(param::kFilterCutoff, 0.25);
  EXPECT_EQ(f.surface.tick(), IRECT(439, 269, 498, 348));
  EXPECT_TRUE(f.surface.tick().empty());
  f.plug.markAllControlsDirty();
  EXPECT_EQ(f.surface.tick(), IRECT(0, 0, 800, 509));
  // Pressing a knob makes its parameter the touched one: the whole panel redraws once.
  f.surface.click(468, 310);
  EXPECT_EQ(f.state.touchedParameter, param::kFilterCutoff);
  EXPECT_EQ(f.surface.tick(), IRECT(439, 269, 498, 348));
  EXPECT_EQ(f.surface.tick(), IRECT(0, 0, 800, 509));
  EXPECT_TRUE(f.surface.tick().empty());
}

TEST(Panel, TwoEditorsShareTheLoadedImages) {
  PanelFixture a, b;
  EXPECT_EQ(a.state.staticImages[EditorState::kOscArrows].surface, b.state.staticImages[EditorState::kOscArrows].surface);
  EXPECT_FALSE(IGraphics::loadBitmap(999, "missing.png").valid());
}

TEST(Panel, HoverTintIsTheColourHalfWayToWhite) {
  EXPECT_EQ(panel::hoverTint(panel::kInactiveGrey), rgb(147, 155, 163));
  EXPECT_EQ(panel::hoverTint(panel::kOsc3Cyan), rgb(127, 214, 247));
  EXPECT_EQ(panel::hoverTint(panel::kWhite), panel::kWhite);
}
