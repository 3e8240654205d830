// The modulation slot boxes, the drag-and-drop overlay and the MIDI matrix strip on the built panel.
#include "PanelFixture.h"

#include "editor/IKnobMultiControlText.h"
#include "editor/IMMControl.h"
#include "editor/IModBox.h"
#include "editor/IModDragDrop.h"
#include "editor/PanelStyle.h"
#include "kit/IScriptedDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace {
// Control indices on the panel.
constexpr int kMatrixStrip = 59, kFirstModBox = 72, kCutoffSlot2Box = 85, kMasterAmpSlot1Box = 88;
constexpr int kOsc2AmplitudeKnob = 17, kLfoFreqKnob = 20, kLfoGainKnob = 21;
// Routing destinations: oscillator 1 pulse width and filter cutoff.
constexpr int kPulseWidthDestination = 6, kCutoffDestination = 7;

constexpr IMouseMod kRight{false, true, false, false, false};
constexpr IMouseMod kAltLeft{true, false, false, false, true};

template <class T> T& control(PanelFixture& f, int index) { return dynamic_cast<T&>(*f.graphics.getControl(index)); }

std::string amountText(const IModBox& box) {
  char text[32];
  box.amountText(text);
  return text;
}
bool notified(const PanelFixture& f, int index) {
  return std::count(f.plug.notified.begin(), f.plug.notified.end(), index) > 0;
}
bool hostInformedOf(const PanelFixture& f, int index) {
  const auto& reports = f.host.paramReports();
  return std::any_of(reports.begin(), reports.end(), [index](const auto& r) { return r.index == index; });
}
// Whether any pixel of the area is (nearly) white: text drawn on the slate section panel.
bool anyWhite(const IGraphicsHeadless& surface, IRECT area) {
  for (int y = area.T; y < area.B; ++y)
    for (int x = area.L; x < area.R; ++x) {
      IColor c = surface.colorAt(x, y);
      if (c.R > 200 && c.G > 200 && c.B > 200) return true;
    }
  return false;
}

// Shows the overlay from the LFO selector with LFO n selected, as the pointer over its item does.
void offerLfo(PanelFixture& f, int lfo) {
  f.surface.click(580 + 20 * (lfo - 1), 88);
  f.surface.tick();
  ASSERT_FALSE(f.graphics.getControl(panel::kOverlayIndex)->isHidden());
}
} // namespace

TEST(ModBox, PanelPlacesEighteenBoxesAndTheOverlayAndStrip) {
  PanelFixture f;
  for (int i = 0; i < 18; ++i) {
    auto& box = control<IModBox>(f, kFirstModBox + i);
    EXPECT_EQ(box.sourceParamIdx(), box.paramIdx() - 1) << i;
    EXPECT_EQ(box.isPitch(), i < 6) << i;
    EXPECT_EQ(box.boxRect(), IModDragDrop::kTargets[i < 12 ? i : i + 2]) << i;
  }
  EXPECT_NE(dynamic_cast<IMMControl*>(f.graphics.getControl(kMatrixStrip)), nullptr);
  EXPECT_NE(dynamic_cast<IModDragDrop*>(f.graphics.getControl(panel::kOverlayIndex)), nullptr);
  EXPECT_TRUE(f.graphics.getControl(panel::kOverlayIndex)->isHidden());
}

TEST(ModBox, StripFrameFollowsTheAmount) {
  EXPECT_EQ(IModBox::stripFrame(0.0), 1);
  EXPECT_EQ(IModBox::stripFrame(0.5), 65); // amount 0: the whole square covered
  EXPECT_EQ(IModBox::stripFrame(1.0), 128);
  EXPECT_EQ(IModBox::stripFrame(-1.0), 1);
  EXPECT_EQ(IModBox::stripFrame(2.0), 128);
}

// Pixels of exactly one colour in an area of the panel.
int pixelsOf(const PanelFixture& f, const IRECT& area, IColor color) {
  int count = 0;
  for (int y = area.T; y < area.B; ++y)
    for (int x = area.L; x < area.R; ++x) count += f.surface.colorAt(x, y) == color;
  return count;
}

TEST(ModBox, LabelAndColourShowTheSourceAtEveryAmount) {
  PanelFixture f;
  auto& box = control<IModBox>(f, kCutoffSlot2Box);
  IParam& source = f.param(box.sourceParamIdx());
  struct Case {
    double source;
    const char* label;
    IColor color;
    int ticked; // -1: none
  };
  // Values above 7 mean no source: the digit 0 on the colour of the source shown before.
  const Case cases[] = {
      {0, "E1", panel::kEnvelopePink, 0}, {3, "E4", panel::kEnvelopePink, 3}, {4, "L1", panel::kLfoOrange, 4},
      {7.6, "L4", panel::kLfoOrange, 7},  {12, "0", panel::kLfoOrange, -1},  {2, "E3", panel::kEnvelopePink, 2},
      {8, "0", panel::kEnvelopePink, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.source);
    source.set(c.source);
    f.surface.redrawAll();
    EXPECT_STREQ(box.label(), c.label);
    EXPECT_EQ(box.boxColor(), c.color);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(box.sourceMenu().isItemChecked(i), i == c.ticked) << i;
  }

  // At amount 0 the strip covers the square; its frame still shows the source's colour, and only it.
  f.param(box.paramIdx()).set(0.0);
  for (double scale : {1.0, 2.0}) {
    f.graphics.setScale(scale);
    const IRECT square = f.graphics.toPixels(box.boxRect());
    for (auto [s, color, other] : {std::tuple{1.0, panel::kEnvelopePink, panel::kLfoOrange},
                                   std::tuple{5.0, panel::kLfoOrange, panel::kEnvelopePink}}) {
      source.set(s);
      f.surface.redrawAll();
      EXPECT_GE(pixelsOf(f, square, color), 4 * 13 * scale) << "source " << s << " at scale " << scale;
      EXPECT_EQ(pixelsOf(f, square, other), 0) << "source " << s << " at scale " << scale;
    }
  }
}

TEST(ModBox, PressedBoxShowsTheAmountPitchInSemitones) {
  PanelFixture f;
  auto& pitch = control<IModBox>(f, kFirstModBox); // "Osc 1 Pitch Mod 1 Amt"
  auto& master = control<IModBox>(f, kMasterAmpSlot1Box);
  struct Case {
    IModBox& box;
    double amount;
    const char* shown;
  };
  const Case cases[] = {
      {pitch, 50, "12.00"},     {pitch, -100, "-24.00"}, {pitch, 0, "0.00"},    {pitch, 12.5, "3.00"},
      {master, 37.25, "37.2"}, {master, -100, "-100.0"}, {master, 100, "100.0"},
  };
  for (const Case& c : cases) {
    f.param(c.box.paramIdx()).set(c.amount);
    EXPECT_EQ(amountText(c.box), c.shown) << c.amount;
  }

  // The text shows while the box is pressed, above its square.
  f.param(pitch.paramIdx()).set(50);
  f.surface.redrawAll();
  IRECT amountArea{179, 74, 208, 87};
  EXPECT_FALSE(anyWhite(f.surface, amountArea));
  f.surface.press(193, 94);
  EXPECT_TRUE(pitch.pressed());
  f.surface.tick();
  EXPECT_TRUE(anyWhite(f.surface, amountArea));
  f.surface.release(193, 94);
  EXPECT_FALSE(pitch.pressed());
  f.surface.tick();
  EXPECT_FALSE(anyWhite(f.surface, amountArea));
}

TEST(ModBox, DragAndWheelChangeTheAmountThroughTheHost) {
  PanelFixture f;
  auto& box = control<IModBox>(f, kCutoffSlot2Box);
  IParam& amount = f.param(box.paramIdx());
  // Gearing 10: the box's height of 28 pixels moves the normalised amount by 0.1.
  f.surface.drag(478, 262, 478, 234);
  EXPECT_NEAR(amount.getNormalized(), 0.6, 1e-9);
  EXPECT_TRUE(hostInformedOf(f, box.paramIdx()));
  f.surface.wheel(478, 262, -5);
  EXPECT_NEAR(amount.getNormalized(), 0.55, 1e-9);
}

TEST(ModBox, RightClickChoosesTheSourceFromTheMenu) {
  PanelFixture f;
  IScriptedDialogs dialogs;
  f.graphics.setDialogRunner(&dialogs);
  auto& box = control<IModBox>(f, kCutoffSlot2Box);
  IParam& source = f.param(box.sourceParamIdx());
  source.set(5);
  f.surface.tick();
  f.plug.notified.clear();
  f.host.clearParamReports();

  dialogs.chooseMenuItem(2);
  f.surface.click(478, 262, kRight);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  const IPopupMenu& menu = dialogs.shown()[0].menu;
  const char* items[] = {"Env. 1", "Env. 2", "Env. 3", "Env. 4", "LFO 1", "LFO 2", "LFO 3", "LFO 4"};
  ASSERT_EQ(menu.numItems(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(menu.item(i).text, items[i]);
    EXPECT_EQ(menu.isItemChecked(i), i == 5) << i;
  }
  EXPECT_EQ(dialogs.shown()[0].rect, box.boxRect());
  EXPECT_EQ(source.value(), 2.0);
  EXPECT_TRUE(notified(f, box.sourceParamIdx()));
  EXPECT_FALSE(hostInformedOf(f, box.sourceParamIdx()));
  EXPECT_EQ(box.sourceMenu().chosenItemIndex(), -1);
  f.surface.tick();
  EXPECT_STREQ(box.label(), "E3");
  EXPECT_EQ(box.boxColor(), panel::kEnvelopePink);

  // Dismissing the menu changes nothing; a source of no unit shows no tick.
  source.set(12);
  f.plug.notified.clear();
  dialogs.dismissMenu();
  f.surface.click(478, 262, kRight);
  ASSERT_EQ(dialogs.shown().size(), 2u);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(dialogs.shown()[1].menu.isItemChecked(i)) << i;
  EXPECT_EQ(source.value(), 12.0);
  EXPECT_FALSE(notified(f, box.sourceParamIdx()));
}

TEST(ModDragDrop, DroppingLfo2OnTarget15AssignsTheCutoffSlot) {
  PanelFixture f;
  auto& overlay = control<IModDragDrop>(f, panel::kOverlayIndex);
  auto& box = control<IModBox>(f, kCutoffSlot2Box);
  f.param(box.paramIdx()).set(100); // the upper band of the square shows the box colour
  f.param(box.sourceParamIdx()).set(0);
  offerLfo(f, 2);
  EXPECT_EQ(f.state.dragSourceIndex, 5);

  f.plug.notified.clear();
  f.surface.press(607, 88);
  EXPECT_TRUE(overlay.dragging());
  for (int x = 607, y = 88; x < 474 || y < 257;) {
    x = std::min(474, x + 3);
    y = std::min(257, y + 3);
    f.surface.moveTo(x, y);
  }
  EXPECT_EQ(overlay.targetUnderChip(), 15);
  EXPECT_EQ(overlay.chip(), IRECT(474, 257, 489, 272));
  f.surface.tick();
  // The target under the chip is filled white, the chip drawn in LFO orange beside it.
  EXPECT_EQ(f.surface.colorAt(480, 255), panel::kWhite);
  EXPECT_EQ(f.surface.colorAt(480, 265), panel::kLfoOrange);
  EXPECT_EQ(overlay.chipColor(), panel::kLfoOrange);

  f.surface.release(474, 257);
  EXPECT_FALSE(overlay.dragging());
  EXPECT_EQ(f.param(param::routingSource(2, kCutoffDestination)).value(), 5.0);
  EXPECT_TRUE(notified(f, param::routingSource(2, kCutoffDestination)));
  EXPECT_FALSE(hostInformedOf(f, param::routingSource(2, kCutoffDestination)));
  f.surface.tick();
  EXPECT_TRUE(overlay.isHidden());
  f.surface.tick();
  EXPECT_STREQ(box.label(), "L2");
  EXPECT_EQ(box.boxColor(), panel::kLfoOrange);
  EXPECT_EQ(f.surface.colorAt(472, 257), panel::kLfoOrange);
}

TEST(ModDragDrop, DropsAssignOnlyOnTargetsIncludingTheHiddenPulseWidthSlot) {
  struct Case {
    int x, y;
    int sourceParam; // -1: nothing assigned
  };
  const Case cases[] = {
      {5, 5, param::routingSource(1, kPulseWidthDestination)}, // the panel's top-left corner
      {186, 87, param::routingSource(1, 0)},
      {200, 101, param::routingSource(1, 0)},
      {201, 101, -1}, // between the two pitch squares
      {770, 124, param::routingSource(2, 9)},
      {400, 450, -1},
  };
  PanelFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drop at " << c.x << ", " << c.y);
    f.param(param::routingSource(1, kPulseWidthDestination)).set(0);
    f.param(param::routingSource(1, 0)).set(0);
    f.surface.click(464, 88); // envelope 3
    f.surface.tick();
    ASSERT_FALSE(f.graphics.getControl(panel::kOverlayIndex)->isHidden());
    std::vector<double> before(param::kCount);
    for (int i = 0; i < param::kCount; ++i) before[i] = f.param(i).value();
    f.surface.drag(470, 88, c.x, c.y);
    for (int i = 0; i < param::kCount; ++i)
      EXPECT_EQ(f.param(i).value(), i == c.sourceParam ? 2.0 : before[i]) << f.param(i).name();
    f.surface.tick();
    EXPECT_TRUE(f.graphics.getControl(panel::kOverlayIndex)->isHidden());
  }
}

TEST(ModDragDrop, HidesWhenThePointerLeavesTheSourceWithoutAPress) {
  PanelFixture f;
  offerLfo(f, 1);
  f.surface.moveTo(585, 90); // still on the item
  f.surface.tick();
  EXPECT_FALSE(f.graphics.getControl(panel::kOverlayIndex)->isHidden());
  f.surface.moveTo(585, 100);
  f.surface.tick();
  EXPECT_TRUE(f.graphics.getControl(panel::kOverlayIndex)->isHidden());
  // The panel takes the mouse again: the knob under the pointer hovers.
  f.surface.moveTo(614, 130);
  EXPECT_TRUE(control<IKnobMultiControlText>(f, kLfoFreqKnob).hovered());
}

TEST(MatrixStrip, DestinationLookupWithTheLfoRule) {
  PanelFixture f;
  auto& strip = control<IMMControl>(f, kMatrixStrip);
  struct Case {
    int param;
    double lfoShown;
    int destination;
  };
  const Case cases[] = {
      {param::oscFine(1), 1, 0},
      {param::kOsc1PulseWidth, 1, 6},
      {param::envelopeBase(4) + param::kEnvAmount, 1, 26},
      {param::kLfoFreqDisplay, 1, 27},
      {param::kLfoAmountDisplay, 3, 32},
      {param::kLfoFreqDisplay, 4, 33},
      {param::kMasterAmplitude, 1, 45},
      {param::kGlideTime, 1, 52},
      {param::kDelayLength, 1, -1},
      {param::kFilterType, 1, -1},
  };
  for (const Case& c : cases) {
    f.param(param::kLfoDisplay).set(c.lfoShown);
    EXPECT_EQ(strip.destinationFor(c.param), c.destination) << c.param;
  }
}

TEST(MatrixStrip, FollowsTheParameterPressedOnThePanel) {
  PanelFixture f;
  auto& strip = control<IMMControl>(f, kMatrixStrip);
  // The knob press makes the amplitude the touched parameter; the whole panel redraws once more.
  f.surface.click(261, 300);
  f.surface.tick();
  f.surface.tick();
  EXPECT_EQ(strip.destinationText(), "VCO 2 Vol");
  EXPECT_EQ(strip.sourceText(), "None");
  EXPECT_EQ(strip.amountText(), "0.0");

  f.surface.click(627, 88); // LFO 3
  f.surface.click(672, 130);
  f.surface.tick();
  f.surface.tick();
  EXPECT_EQ(strip.destinationText(), "LFO 3 Gain");

  // A value box without a destination leaves the strip where it was.
  f.surface.click(554, 406); // "Delay Length"
  f.surface.tick();
  f.surface.tick();
  EXPECT_EQ(strip.destinationText(), "LFO 3 Gain");
}

TEST(MatrixStrip, DragsEditSourceAndAmountWithoutInformingTheHost) {
  PanelFixture f;
  auto& strip = control<IMMControl>(f, kMatrixStrip);
  f.state.touchedParameter = param::oscAmplitude(2);
  f.surface.redrawAll();
  ASSERT_EQ(strip.currentDestination(), 3);
  IParam& source = f.param(param::midiMatrixSource(3));
  IParam& amount = f.param(param::midiMatrixAmount(3));
  f.host.clearParamReports();
  f.plug.notified.clear();

  // One source per 15 pixels upwards; the fraction is kept and the name is that of its integer part.
  f.surface.drag(230, 495, 230, 457);
  EXPECT_NEAR(source.value(), 38.0 / 15.0, 1e-9);
  EXPECT_EQ(strip.dragMode(), IMMControl::kSource);
  EXPECT_EQ(strip.sourceText(), "Velocity");
  EXPECT_TRUE(notified(f, param::midiMatrixSource(3)));

  // 4 % per 15 pixels.
  f.surface.drag(275, 495, 275, 465);
  EXPECT_NEAR(amount.value(), 8.0, 1e-9);
  EXPECT_EQ(strip.amountText(), "8.0");
  EXPECT_TRUE(notified(f, param::midiMatrixAmount(3)));

  // Both stay in their ranges.
  f.surface.drag(230, 495, 230, -3000);
  EXPECT_EQ(source.value(), 123.0);
  EXPECT_EQ(strip.sourceText(), "CC 119");
  f.surface.drag(275, 495, 275, 1500);
  EXPECT_EQ(amount.value(), -100.0);

  // Alt resets; a press beside the boxes edits nothing.
  f.surface.click(230, 495, kAltLeft);
  EXPECT_EQ(source.value(), 0.0);
  f.surface.click(275, 495, kAltLeft);
  EXPECT_EQ(amount.value(), 0.0);
  f.surface.drag(150, 495, 150, 400);
  EXPECT_EQ(strip.dragMode(), IMMControl::kNone);
  EXPECT_EQ(source.value(), 0.0);
  EXPECT_EQ(amount.value(), 0.0);
  EXPECT_TRUE(f.host.paramReports().empty());
}
