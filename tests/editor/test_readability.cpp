// What a newcomer reads on the panel: every text laid out at 100, 150 and 200 % stays in its box and
// clear of the texts around it.
#include "PanelFixture.h"

#include "editor/ITextBoxControl.h"
#include "editor/IMMControl.h"
#include "engine/MidiMatrixNames.h"
#include "presets/PresetBank.h"

#include <gtest/gtest.h>

#include <cstring>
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
  // recording folder, the longest MIDI matrix names and amounts.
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
