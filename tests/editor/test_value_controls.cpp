// Knobs, slider banks, value boxes, selectors and switches on the built panel.
#include "PanelFixture.h"

#include "editor/IKnobMultiControlText.h"
#include "editor/IMultiSel.h"
#include "editor/ISliderMultiControlText.h"
#include "editor/ITextBoxControl.h"
#include "editor/PanelStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {
// Control indices on the panel.
constexpr int kOsc1FineKnob = 14, kOsc1AmplitudeKnob = 15, kCutoffKnob = 23;
// These indices follow the order in which the panel attaches its controls, so adding or moving a
// control shifts them and every test below that looks one up.
constexpr int kEnvelopeBank = 25, kFilterBank = 26;
constexpr int kOsc1SemiBox = 29, kMultiFxDepthBox = 33, kDelayCutoffBox = 38, kDelayFeedbackBox = 40;
constexpr int kRoutingSelector = 53, kEnvelopeSelector = 54, kLfoSelector = 55;

// IMouseMod flags are positional: the first is the left button, since the right click in the zoom
// test sets only the second. These two add the modifier their names give.
constexpr IMouseMod kAltLeft{true, false, false, false, true};
constexpr IMouseMod kShiftLeft{true, false, true, false, false};

// A reference dynamic_cast throws std::bad_cast when the control at the index is not a T, so a
// shifted index fails the test loudly instead of testing the wrong control.
template <class T> T& control(PanelFixture& f, int index) { return dynamic_cast<T&>(*f.graphics.getControl(index)); }

// Each overload copies the text the control would draw right now into a 32-byte buffer, so these
// checks follow hover state as well as the value.
std::string shown(ITextBoxControl& box) {
  char text[32];
  box.shownText(text);
  return text;
}
std::string shown(IKnobMultiControlText& knob) {
  char text[32];
  knob.shownText(text);
  return text;
}
std::string shown(ISliderMultiControlText& bank, int slider) {
  char text[32];
  bank.shownText(slider, text);
  return text;
}
// Tests clear plug.notified before the action they check, so a hit here comes from that action
// alone.
bool notified(const PanelFixture& f, int index) {
  return std::count(f.plug.notified.begin(), f.plug.notified.end(), index) > 0;
}
} // namespace

// Values map linearly onto mask frames 1 to 127 (0.5 gives 1 + 0.5 × 126 = 64), and values outside
// 0 to 1 clamp to the end frames.
TEST(Knob, MaskFrameFollowsTheNormalisedValue) {
  EXPECT_EQ(IKnobMultiControlText::maskFrame(0.0), 1);
  EXPECT_EQ(IKnobMultiControlText::maskFrame(0.5), 64);
  EXPECT_EQ(IKnobMultiControlText::maskFrame(1.0), 127);
  EXPECT_EQ(IKnobMultiControlText::maskFrame(-0.2), 1);
  EXPECT_EQ(IKnobMultiControlText::maskFrame(3.0), 127);
}

TEST(Knob, ABipolarKnobAtItsCentreDoesNotLookLikeAKnobAtItsMinimum) {
  PanelFixture f;
  auto& fine = control<IKnobMultiControlText>(f, kOsc1FineKnob);    // bipolar: centre is zero
  auto& gain = control<IKnobMultiControlText>(f, kOsc1AmplitudeKnob); // unipolar
  // Pixels of the knob's colour on its ring, above the slate centre.
  auto colouredRing = [&](const IControl& knob) {
    // The ring is a 41 × 41 panel square inset 10 from the knob's corner. toPixels makes it 82 ×
    // 82 image pixels at 200 %.
    const IRECT ring = f.graphics.toPixels(IRECT(knob.rect().L + 10, knob.rect().T + 10, knob.rect().L + 51, knob.rect().T + 51));
    int count = 0;
    for (int y = ring.T; y < ring.B; ++y)
      for (int x = ring.L; x < ring.R; ++x) count += f.surface.colorAt(x, y) == panel::kOsc1Yellow;
    return count;
  };
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    f.graphics.setScale(scale);
    f.param(fine.paramIdx()).setNormalized(0.5);
    f.param(gain.paramIdx()).setNormalized(0.0);
    f.surface.redrawAll();
    // A unipolar knob at its minimum draws no arc at all.
    EXPECT_EQ(colouredRing(gain), 0);
    // A mark at the top of the ring, where the arc starts either way.
    EXPECT_GE(colouredRing(fine), 2 * 6 * scale * scale);
    // The 2 × 7 strip at the ring's top centre must be solid yellow, marking the centre of a
    // bipolar knob.
    const IRECT top = f.graphics.toPixels(IRECT(fine.rect().L + 29, fine.rect().T + 11, fine.rect().L + 31, fine.rect().T + 18));
    for (int y = top.T; y < top.B; ++y)
      for (int x = top.L; x < top.R; ++x) EXPECT_EQ(f.surface.colorAt(x, y), panel::kOsc1Yellow) << x << ", " << y;
  }
}

TEST(Knob, ShowsItsLabelOrTheCutValueWhileHovered) {
  PanelFixture f;
  auto& knob = control<IKnobMultiControlText>(f, kCutoffKnob);
  EXPECT_EQ(shown(knob), "Cutoff");
  // Hovering the ring swaps the label "Cutoff" for the value text.
  f.surface.moveTo(468, 300); // the ring
  EXPECT_EQ(shown(knob), "100.0");
  f.surface.moveTo(445, 275); // the corner square keeps the hover
  EXPECT_TRUE(knob.hovered());
  // A point below the ring is outside the hover area, even though the corner square above it
  // counts as inside.
  f.surface.moveTo(468, 340); // below the ring
  EXPECT_FALSE(knob.hovered());
}

TEST(Knob, DragWheelDoubleClickAndAltPressInformTheHost) {
  PanelFixture f;
  IParam& gain = f.param(param::oscAmplitude(1));
  // A full control height (79 pixels) changes the value by 1 / 4; shift makes it ten times finer.
  f.surface.drag(261, 150, 261, 110);
  // Dragging 40 pixels up moves the value by 40/79/4, about 0.127, from 0.5.
  EXPECT_NEAR(gain.getNormalized(), 0.5 + 40.0 / 79.0 / 4.0, 1e-12);
  double afterDrag = gain.getNormalized();
  f.surface.drag(261, 150, 261, 110, kShiftLeft);
  // With shift the same 40 pixels move it only 40/79/40, about 0.0127.
  EXPECT_NEAR(gain.getNormalized(), afterDrag + 40.0 / 79.0 / 40.0, 1e-12);
  ASSERT_FALSE(f.host.paramReports().empty());
  EXPECT_EQ(f.host.paramReports().back().index, param::oscAmplitude(1));

  afterDrag = gain.getNormalized();
  f.surface.wheel(261, 130, 3);
  // Each wheel step is 0.01, so 3 steps add 0.03. With shift, the −10 steps remove only 0.01,
  // leaving the value 0.02 above afterDrag.
  EXPECT_NEAR(gain.getNormalized(), afterDrag + 0.03, 1e-12);
  f.surface.wheel(261, 130, -10, kShiftLeft);
  EXPECT_NEAR(gain.getNormalized(), afterDrag + 0.02, 1e-12);

  f.surface.doubleClick(261, 130);
  EXPECT_EQ(gain.value(), 0.0);
  f.surface.doubleClick(261, 130, kAltLeft);
  EXPECT_EQ(gain.value(), 100.0);
  // Alt with a press returns to the value the editor was built with.
  f.surface.press(261, 130, kAltLeft);
  f.surface.release(261, 130, kAltLeft);
  // 50 is the value the editor was built with. The press also marks the knob's parameter as the
  // one touched.
  EXPECT_EQ(gain.value(), 50.0);
  EXPECT_EQ(f.state.touchedParameter, param::oscAmplitude(1));
  // This ties the screen coordinates used above to the knob at kOsc1AmplitudeKnob.
  EXPECT_EQ(control<IKnobMultiControlText>(f, kOsc1AmplitudeKnob).paramIdx(), param::oscAmplitude(1));
}

TEST(ValueBox, CutsValueTextsToTheBox) {
  PanelFixture f;
  struct Case {
    int box, param;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {kDelayCutoffBox, param::kDelayFilterCutoff, 4000.0, "4000"},
      {kMultiFxDepthBox, param::kMultiFxDepth, 100.0, "100.0"},
      {kMultiFxDepthBox, param::kMultiFxDepth, 50.0, "50.00"},
      {kOsc1SemiBox, param::oscSemi(1), -24.0, "-24"},
      {kDelayCutoffBox, param::kDelayFilterCutoff, 20000.0, "20000"},
  };
  // The cases run in order on the same fixture. Every text stays within five characters: 50 shows
  // as "50.00" and 100 as "100.0".
  for (const auto& c : cases) {
    f.param(c.param).set(c.value);
    EXPECT_EQ(shown(control<ITextBoxControl>(f, c.box)), c.text) << c.value;
  }
}

TEST(ValueBox, DoubleClickSetsTheMinimumAndAltTheMaximum) {
  PanelFixture f;
  IParam& feedback = f.param(param::kDelayFeedback);
  // The point 550, 450 lies on the delay feedback box, as the index check at the end of this test
  // confirms.
  f.surface.doubleClick(550, 450);
  EXPECT_EQ(feedback.value(), 0.0);
  f.surface.doubleClick(550, 450, kAltLeft);
  EXPECT_EQ(feedback.value(), 100.0);
  EXPECT_EQ(f.host.paramReports().back().index, param::kDelayFeedback);
  EXPECT_EQ(control<ITextBoxControl>(f, kDelayFeedbackBox).paramIdx(), param::kDelayFeedback);
}

TEST(ValueBox, SlowDragStepsThroughAnIntegerParameter) {
  PanelFixture f;
  // One pixel is less than a semitone; the redraw timer running between the drag events must not
  // snap the value back.
  f.surface.press(67, 114);
  // The loop makes 36 one-pixel moves, from 113 up to 78, with a timer tick after each. Together
  // they must add up to exactly 12 semitones.
  for (int y = 113; y >= 114 - 36; --y) {
    f.surface.moveTo(67, y);
    f.surface.tick();
  }
  f.surface.release(67, 78);
  EXPECT_EQ(f.param(param::oscSemi(1)).value(), 12.0);
}

TEST(SliderBank, TextsFillsAndPages) {
  PanelFixture f;
  auto& filter = control<ISliderMultiControlText>(f, kFilterBank);
  f.param(param::kFilterSustain).set(50.0);
  f.param(param::kFilterAttack).set(2.5);
  // Sliders that are not hovered show their short labels. Only the hovered slider shows its value,
  // and leaving the bank brings every label back.
  EXPECT_EQ(shown(filter, 2), "S");
  f.surface.moveTo(603, 300);
  EXPECT_EQ(shown(filter, 2), "50");
  f.surface.moveTo(573, 300);
  EXPECT_EQ(shown(filter, 0), "2.50");
  EXPECT_EQ(shown(filter, 2), "S");
  f.surface.leave();
  EXPECT_EQ(shown(filter, 4), "Amt.");

  // The envelope bank's "Amt." is bipolar: at 0 % its fill is empty at the centre line.
  auto& envelopes = control<ISliderMultiControlText>(f, kEnvelopeBank);
  f.surface.redrawAll();
  // At 0 % the fill has zero height on the centre line at y 144. At −100 % it runs down to 179.
  EXPECT_EQ(envelopes.fillRect(4), IRECT(489, 144, 497, 144));
  f.param(param::envelopeBase(1) + param::kEnvAmount).set(-100.0);
  f.surface.redrawAll();
  EXPECT_EQ(envelopes.fillRect(4), IRECT(489, 144, 497, 179));
  // The full slider runs from 110 to 179, so 144 sits near its middle.
  EXPECT_EQ(envelopes.fillRect(2), IRECT(454, 110, 462, 179)); // sustain 100 %

  f.param(param::kEnvelopeDisplay).set(3.0);
  // The page number chooses which envelope the sliders edit. Slider 1 is decay.
  EXPECT_EQ(envelopes.sliderParam(1), param::envelopeBase(3) + param::kEnvDecay);
  f.param(param::kEnvelopeDisplay).set(7.0); // out of range: the last page
  EXPECT_EQ(envelopes.sliderParam(1), param::envelopeBase(4) + param::kEnvDecay);
}

TEST(SliderBank, ChangesReachThePlugInButNotTheHost) {
  PanelFixture f;
  f.host.clearParamReports();
  f.plug.notified.clear();
  f.surface.drag(603, 300, 603, 270);
  // The bank moves 30/109/3 of the 0 to 100 range for a 30-pixel drag, about 9.17.
  EXPECT_NEAR(f.param(param::kFilterSustain).value(), 100.0 * 30.0 / 109.0 / 3.0, 1e-9);
  EXPECT_TRUE(notified(f, param::kFilterSustain));
  EXPECT_EQ(f.state.touchedParameter, param::kFilterSustain);
  f.surface.doubleClick(603, 300, kAltLeft);
  EXPECT_EQ(f.param(param::kFilterSustain).value(), 100.0);
  f.surface.doubleClick(573, 300);
  EXPECT_EQ(f.param(param::kFilterAttack).value(), 0.0);
  f.param(param::kFilterDecay).set(5.0);
  // An alt click returns decay from 5 to 0.
  f.surface.click(588, 300, kAltLeft);
  EXPECT_EQ(f.param(param::kFilterDecay).value(), 0.0);
  // None of the bank's drags, double clicks or alt clicks reached the host.
  EXPECT_TRUE(f.host.paramReports().empty());

  // A knob drag, by contrast, informs the host.
  f.surface.drag(468, 300, 468, 290);
  EXPECT_FALSE(f.host.paramReports().empty());
}

TEST(Selector, PlacesItsItemsAndSelectsByPress) {
  PanelFixture f;
  auto& envelopes = control<IMultiSel>(f, kEnvelopeSelector);
  // Envelope items are 15 × 15 at a 20-pixel pitch starting at x 424. Routing items are 36 wide
  // starting at x 131.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(envelopes.itemBox(i), IRECT(424 + 20 * i, 81, 439 + 20 * i, 96)) << i;
  auto& routing = control<IMultiSel>(f, kRoutingSelector);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(routing.itemBox(i), IRECT(131 + 36 * i, 204, 167 + 36 * i, 222)) << i;

  f.surface.click(210, 210); // "VCF"
  // x 210 falls in item 2 (203 to 239). The routing range 0 to 4 puts the items at 0, 2 and 4.
  EXPECT_EQ(f.param(param::kOsc3Routing).value(), 4.0);
  f.surface.click(180, 210); // "SYNC": normalised 0.5
  EXPECT_EQ(f.param(param::kOsc3Routing).value(), 2.0);
  EXPECT_EQ(f.host.paramReports().back().index, param::kOsc3Routing);
  // Stored values between the items show on the item below.
  f.param(param::kOsc3Routing).set(3.0);
  f.surface.tick();
  // A stored 3 rounds down to item 1.
  EXPECT_EQ(routing.selectedItem(), 1);
  // A press between items re-sends the value.
  size_t reports = f.host.paramReports().size();
  // x 125 lies left of the first item but inside the control. The stored 3 is reported again
  // unchanged.
  f.surface.click(125, 210);
  EXPECT_EQ(f.host.paramReports().size(), reports + 1);
  EXPECT_EQ(f.param(param::kOsc3Routing).value(), 3.0);
}

TEST(Selector, EnvelopeAndLfoSelectorsMirrorTheUnitAndOfferADrag) {
  PanelFixture f;
  int env3 = param::envelopeBase(3);
  f.param(env3 + param::kEnvPower).set(1.0);
  f.param(env3 + param::kEnvExpMode).set(1.0);
  f.plug.notified.clear();
  // x 470 hits envelope item 2, which selects envelope 3. The display parameters then copy that
  // unit's settings.
  f.surface.click(470, 88);
  EXPECT_EQ(f.param(param::kEnvelopeDisplay).value(), 3.0);
  EXPECT_EQ(f.param(param::kEnvPowerDisplay).value(), 1.0);
  EXPECT_EQ(f.param(param::kEnvExpDisplay).value(), 1.0);
  EXPECT_EQ(f.param(param::kEnvRelDisplay).value(), 0.0);
  // The power and exp display copies change without notifying the plug.
  EXPECT_FALSE(notified(f, param::kEnvPowerDisplay));
  EXPECT_FALSE(notified(f, param::kEnvExpDisplay));

  int lfo2 = param::lfoBase(2);
  f.param(lfo2 + param::kLfoAmount).set(40.0);
  f.param(lfo2 + param::kLfoWaveform).set(5.0);
  f.param(lfo2 + param::kLfoPos).set(25.0);
  f.param(lfo2 + param::kLfoPower).set(1.0);
  f.param(lfo2 + param::kLfoRate).set(10.0);
  f.plug.notified.clear();
  // x 607 selects the second LFO.
  f.surface.click(607, 88);
  EXPECT_EQ(f.param(param::kLfoDisplay).value(), 2.0);
  EXPECT_EQ(f.param(param::kLfoAmountDisplay).value(), 40.0);
  EXPECT_EQ(f.param(param::kLfoWaveDisplay).value(), 4.0); // limited to the display's range
  EXPECT_EQ(f.param(param::kLfoPosDisplay).value(), 25.0);
  EXPECT_EQ(f.param(param::kLfoPowerDisplay).value(), 1.0);
  EXPECT_NEAR(f.param(param::kLfoFreqDisplay).value(), 10.0, 1e-9);
  // Among the display parameters checked, only these four notify the plug on selection, and the
  // three in the next loop stay silent.
  for (int p : {param::kLfoAmountDisplay, param::kLfoWaveDisplay, param::kEnvSyncDisplay, param::kLfoFreqDisplay})
    EXPECT_TRUE(notified(f, p)) << p;
  for (int p : {param::kLfoPowerDisplay, param::kLfoPosDisplay, param::kEnvRetrigDisplay}) EXPECT_FALSE(notified(f, p)) << p;
}

TEST(Selector, OffersTheSelectedItemAsADragSource) {
  PanelTestPlug plug;
  IGraphics graphics(plug);
  EditorState state;
  const char* const items[] = {"1", "2", "3", "4"};
  // Both selectors share EditorState's drag fields through pointers, so they see the overlay index
  // assigned after they are built.
  auto add = [&](int paramIdx, IRECT rect) {
    return graphics.attachControl(std::make_unique<IMultiSel>(plug, rect, paramIdx, 4, 15, 15, items, panel::kLfoOrange,
                                                              &state.dragSourceRect, &state.dragOverlayIndex,
                                                              &state.dragHideRequest, &state.dragSourceIndex, false));
  };
  int envelopes = add(param::kEnvelopeDisplay, {414, 71, 514, 106});
  int lfos = add(param::kLfoDisplay, {570, 71, 670, 106});
  state.dragOverlayIndex = graphics.attachControl(std::make_unique<IControl>(plug, IRECT(0, 0, 800, 509)));
  // Hover tracking must be on, because drag readiness is decided by the pointer-over logic.
  graphics.handleMouseOver(true);
  graphics.attachToPlug();
  graphics.getControl(state.dragOverlayIndex)->hide(true);
  IGraphicsHeadless surface(graphics);
  surface.tick();

  // The press re-runs the pointer-over logic, so the item just selected is the drag source.
  state.dragHideRequest = 1;
  surface.click(470, 88);
  EXPECT_EQ(state.dragSourceIndex, 2);
  // The source rectangle is the item box at x 464, that of item 2.
  EXPECT_EQ(state.dragSourceRect, IRECT(464, 81, 479, 96));
  EXPECT_EQ(state.dragHideRequest, 0);
  EXPECT_TRUE(dynamic_cast<IMultiSel&>(*graphics.getControl(envelopes)).dragReady());
  // The overlay appears on the following tick, not during the press.
  surface.tick();
  EXPECT_FALSE(graphics.getControl(state.dragOverlayIndex)->isHidden());
  graphics.getControl(state.dragOverlayIndex)->hide(true);

  // LFO items offer sources 4 to 7; an item that is not selected offers nothing.
  auto& lfoSelector = dynamic_cast<IMultiSel&>(*graphics.getControl(lfos));
  surface.moveTo(627, 88);
  EXPECT_FALSE(lfoSelector.dragReady());
  // x 587 is the selected first LFO item, so it offers source 4.
  surface.moveTo(587, 88);
  EXPECT_TRUE(lfoSelector.dragReady());
  EXPECT_EQ(state.dragSourceIndex, 4);
  surface.moveTo(592, 100); // below the item
  EXPECT_FALSE(lfoSelector.dragReady());
}

// "Exp." and "Rel." overlap; every press on the mark either draws reaches that switch alone.
TEST(Switch, EveryPressOnAnEnvelopeModeMarkReachesTheSwitchItShows) {
  PanelFixture f;
  const struct {
    int param, other;
    IRECT mark;
  } switches[] = {{param::kEnvExpDisplay, param::kEnvRelDisplay, {376, 138, 386, 148}},
                  {param::kEnvRelDisplay, param::kEnvExpDisplay, {376, 155, 386, 165}}};
  // Each of the 100 pixels in a 10 × 10 mark gets a click. Every click must flip its own switch
  // and leave the other alone, and ASSERT stops at the first pixel that fails.
  for (const auto& s : switches)
    for (int y = s.mark.T; y < s.mark.B; ++y)
      for (int x = s.mark.L; x < s.mark.R; ++x) {
        const double before = f.param(s.param).value(), other = f.param(s.other).value();
        f.surface.click(x, y);
        ASSERT_NE(f.param(s.param).value(), before) << s.param << " at " << x << ", " << y;
        ASSERT_EQ(f.param(s.other).value(), other) << s.param << " at " << x << ", " << y;
      }
}

TEST(Switch, TogglesInsideItsHitSquareAndReSendsOutside) {
  PanelFixture f;
  f.host.clearParamReports();
  // The press changes nothing but still sends one report of the current value, normalised 0.
  f.surface.click(386, 316); // inside the control, outside the 20 x 20 hit square
  EXPECT_EQ(f.param(param::kFilterKeyFollow).value(), 0.0);
  ASSERT_EQ(f.host.paramReports().size(), 1u);
  EXPECT_EQ(f.host.paramReports()[0].normalized, 0.0);
  // Two presses inside the square toggle the switch to 1 and back. With the first press that makes
  // three reports.
  f.surface.click(399, 329);
  EXPECT_EQ(f.param(param::kFilterKeyFollow).value(), 1.0);
  f.surface.click(399, 329);
  EXPECT_EQ(f.param(param::kFilterKeyFollow).value(), 0.0);
  EXPECT_EQ(f.host.paramReports().size(), 3u);
}
