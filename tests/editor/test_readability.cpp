// What a newcomer reads on the panel: every text laid out at 100, 150 and 200 % stays in its box and
// clear of the texts around it, and stands out from what it is drawn on.
#include "PanelFixture.h"

#include "editor/ITextBoxControl.h"
#include "dsp/Tuner.h"
#include "editor/IMMControl.h"
#include "editor/IMultiSel.h"
#include "editor/PanelStyle.h"
#include "recorder/WaveOutput.h"
#include "engine/MidiMatrixNames.h"
#include "presets/PresetBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
struct DrawnText {
  const IControl* control;
  std::string text;
  IText style;
  ITextInk ink;
};

// Every text one redraw of the whole panel lays out.
class TextRecorder : public ITextObserver {
public:
  std::vector<DrawnText> texts;
  void textDrawn(const IControl* control, const char* text, const IText& style, const ITextInk& ink) override {
    texts.push_back({control, text, style, ink});
  }
};

std::vector<DrawnText> drawnTexts(PanelFixture& f) {
  TextRecorder recorder;
  f.graphics.setTextObserver(&recorder);
  f.surface.redrawAll();
  f.graphics.setTextObserver(nullptr);
  return recorder.texts;
}

bool within(const ITextInk& ink, const IRECT& box) {
  return ink.L >= box.L && ink.R <= box.R && ink.T >= box.T && ink.B <= box.B;
}

// Ink boxes closer than a pixel read as one word.
bool touch(const ITextInk& a, const ITextInk& b) {
  return a.L < b.R + 1.0 && b.L < a.R + 1.0 && a.T < b.B + 1.0 && b.T < a.B + 1.0;
}

std::string describe(const DrawnText& t) {
  char out[160];
  std::snprintf(out, sizeof out, "\"%s\" at (%.1f, %.1f, %.1f, %.1f)", t.text.c_str(), t.ink.L, t.ink.T, t.ink.R,
                t.ink.B);
  return out;
}

template <size_t N, class Names> int longestName(const Names& names) {
  int longest = 0;
  for (int i = 0; i < static_cast<int>(N); ++i)
    if (std::strlen(names[i].data()) > std::strlen(names[longest].data())) longest = i;
  return longest;
}

constexpr double kScales[] = {1.0, 1.5, 2.0};
} // namespace

TEST(PanelText, EveryValueBoxTextFitsItsBoxAtEveryScale) {
  PanelFixture f;
  std::vector<const ITextBoxControl*> boxes;
  for (int i = 0; i < f.graphics.controlCount(); ++i)
    if (auto* box = dynamic_cast<const ITextBoxControl*>(f.graphics.getControl(i))) boxes.push_back(box);
  ASSERT_EQ(boxes.size(), 23u);
  for (double scale : kScales) {
    f.graphics.setScale(scale);
    // Every box through its range: five-character values ("50.00", "0.500", "-12.5") among them.
    for (int step = 0; step <= 40; ++step) {
      for (const ITextBoxControl* box : boxes) f.param(box->paramIdx()).setNormalized(step / 40.0);
      int checked = 0;
      for (const DrawnText& t : drawnTexts(f)) {
        auto* box = dynamic_cast<const ITextBoxControl*>(t.control);
        if (!box) continue;
        ++checked;
        EXPECT_TRUE(within(t.ink, box->boxRect()))
            << describe(t) << " leaves its box (" << box->boxRect().L << ", " << box->boxRect().R << ") at scale "
            << scale << ", value " << step / 40.0;
      }
      EXPECT_EQ(checked, 23);
    }
  }
}

TEST(PanelText, NoTextRunsIntoAnotherAtEveryScale) {
  PanelFixture f;
  // The longest texts each control can show: a preset name of the full 27 characters, a deep
  // recording folder, the longest MIDI matrix names and amounts, the tuning's status word.
  f.plug.tuner().tuningValid.store(false);
  f.plug.presets().addPreset("Warm Pad With A Long Tail 2");
  f.plug.presets().choosePreset(f.plug.presets().count() - 1);
  f.plug.recorder().setFolder("/home/musician/Recordings/Sessions/2026/December/Evening", 57);
  int destination = longestName<param::kMidiMatrixDestinations>(midimatrix::kDestinationNames);
  const IMMControl* strip = nullptr;
  for (int i = 0; i < f.graphics.controlCount() && !strip; ++i)
    strip = dynamic_cast<const IMMControl*>(f.graphics.getControl(i));
  ASSERT_NE(strip, nullptr);
  for (int q = 0; q < param::kCount; ++q)
    if (strip->destinationFor(q) == destination) f.state.touchedParameter = q;
  f.param(param::midiMatrixSource(destination)).set(longestName<midimatrix::kSourceCount>(midimatrix::kSourceNames));
  f.param(param::midiMatrixAmount(destination)).set(-100.0);
  for (double scale : kScales) {
    f.graphics.setScale(scale);
    std::vector<DrawnText> texts = drawnTexts(f);
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_TRUE(within(texts[i].ink, IRECT(0, 0, f.graphics.width(), f.graphics.height()))) << describe(texts[i]);
      for (size_t j = i + 1; j < texts.size(); ++j)
        EXPECT_FALSE(touch(texts[i].ink, texts[j].ink))
            << describe(texts[i]) << " and " << describe(texts[j]) << " touch at scale " << scale;
    }
  }
}

namespace {
// The colour covering most of the image under a text's ink, with the texts left out of the picture.
IColor backgroundUnder(const IGraphicsHeadless& surface, const ITextInk& ink, double scale) {
  std::map<uint32_t, int> counts;
  for (int y = int(std::floor(ink.T * scale)); y < int(std::ceil(ink.B * scale)); ++y)
    for (int x = int(std::floor(ink.L * scale)); x < int(std::ceil(ink.R * scale)); ++x) {
      IColor c = surface.colorAt(x, y);
      ++counts[uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | uint32_t(c.B)];
    }
  auto most = std::max_element(counts.begin(), counts.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  if (most == counts.end()) return {};
  return {255, int(most->first >> 16), int(most->first >> 8 & 0xFF), int(most->first & 0xFF)};
}


// Every text of the panel as it is now, against the colour under most of its ink in the picture
// drawn without the texts.
void expectReadableTexts(PanelFixture& f, const char* state) {
  TextRecorder recorder;
  f.graphics.setTextObserver(&recorder, false);
  f.surface.redrawAll();
  f.graphics.setTextObserver(nullptr);
  ASSERT_GT(recorder.texts.size(), 100u);
  for (const DrawnText& t : recorder.texts) {
    IColor under = backgroundUnder(f.surface, t.ink, f.graphics.scale());
    EXPECT_GE(panel::contrastRatio(t.style.color, under), 4.5)
        << state << ": " << describe(t) << " in (" << t.style.color.R << ", " << t.style.color.G << ", "
        << t.style.color.B << ") on (" << under.R << ", " << under.G << ", " << under.B << ")";
  }
  f.surface.redrawAll();
}
} // namespace

TEST(PanelText, EveryTextStandsOutFromWhatItIsDrawnOn) {
  // The ratio as WCAG weighs it: black on white 21:1, the panel's red on its grey about 2.8:1.
  EXPECT_NEAR(panel::contrastRatio(panel::kWhite, panel::rgb(0, 0, 0)), 21.0, 1e-9);
  EXPECT_NEAR(panel::contrastRatio(panel::kEffectsRed, panel::kInactiveGrey), 2.78, 0.01);
  EXPECT_EQ(panel::contrastRatio(panel::kSlate, panel::kWhite), panel::contrastRatio(panel::kWhite, panel::kSlate));
  PanelFixture f;
  expectReadableTexts(f, "as built");
  // The other colours texts take: a missing tuning and recording folder, the other selector items
  // and waveform buttons selected, a hovered filled box and selector item.
  f.plug.tuner().tuningValid.store(false);
  f.plug.recorder().setFolder("/no/such/folder");
  for (int i = 0; i < f.graphics.controlCount(); ++i)
    if (IControl* selector = dynamic_cast<IMultiSel*>(f.graphics.getControl(i)))
      f.param(selector->paramIdx()).setNormalized(1.0);
  for (int osc = 1; osc <= 3; ++osc) f.param(param::oscWaveform(osc)).set(10.0);
  expectReadableTexts(f, "other states");
  f.surface.moveTo(765, 30); // "Glide Time"
  expectReadableTexts(f, "a filled box hovered");
  f.surface.moveTo(150, 212); // "FM"
  expectReadableTexts(f, "a selector item hovered");
}
