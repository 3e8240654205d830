// The panel drawn through a scale factor: the same picture at every scale, text laid out at the
// scaled size, the double-size images above 100 %, and image pixels mapped back to the panel.
#include "PanelFixture.h"

#include "../kit/SilentPlug.h"
#include "../support/PictureSimilarity.h"
#include "core/Paths.h"
#include "core/UserPreferences.h"
#include "editor/PanelZoom.h"
#include "kit/IScriptedDialogs.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// Black text on white in a small surface of its own.
class TextSample : public IControl {
public:
  TextSample(IPlugBase& plug, IRECT rect, int size) : IControl(plug, rect), size_(size) {}
  void draw(IGraphics& graphics) override {
    graphics.fillRect({255, 255, 255, 255}, rect());
    IText style;
    style.size = size_;
    style.align = IText::Align::near;
    graphics.drawText(style, "Hg 50.00", rect());
  }

private:
  int size_;
};

// One frame of a bitmap over white.
class ImageSample : public IControl {
public:
  ImageSample(IPlugBase& plug, IRECT rect, IBitmap bitmap, int frame)
      : IControl(plug, rect), bitmap_(bitmap), frame_(frame) {}
  void draw(IGraphics& graphics) override {
    graphics.fillRect({255, 255, 255, 255}, rect());
    graphics.drawBitmap(bitmap_, rect(), frame_);
  }

private:
  IBitmap bitmap_;
  int frame_;
};

uint32_t pixel(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

// The rows of the image that hold ink.
int inkHeight(const IGraphics& graphics) {
  cairo_surface_t* image = graphics.surface();
  const unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  int top = -1, bottom = -1;
  for (int y = 0; y < graphics.pixelHeight(); ++y)
    for (int x = 0; x < graphics.pixelWidth(); ++x)
      if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFF) < 128) {
        if (top < 0) top = y;
        bottom = y;
      }
  return top < 0 ? 0 : bottom - top + 1;
}
} // namespace

TEST(PanelScale, EveryScaleShowsTheSamePanel) {
  PanelFixture f;
  f.surface.redrawAll();
  Grey base = toPanelGrey(f.graphics);
  // Measured: 0.96 at 150 % and 0.94 at 200 %; the same panel shifted by two pixels measures
  // 0.77 (below), so a control drawn at the wrong place or size falls under the threshold.
  for (double scale : {1.5, 2.0}) {
    SCOPED_TRACE(scale);
    f.graphics.setScale(scale);
    EXPECT_EQ(f.graphics.pixelWidth(), std::lround(800 * scale));
    EXPECT_EQ(f.graphics.pixelHeight(), std::lround(509 * scale));
    f.surface.tick(); // the new scale redraws everything without being asked
    EXPECT_GT(structuralSimilarity(base, toPanelGrey(f.graphics)), 0.9);
  }
  // A panel shifted by two pixels is a different picture for the measure.
  f.graphics.setScale(1.0);
  f.surface.redrawAll();
  Grey shifted = base;
  for (int y = 0; y < base.height; ++y)
    for (int x = 0; x < base.width; ++x) shifted.values[y * base.width + x] = base.at(std::max(x - 2, 0), y);
  EXPECT_LT(structuralSimilarity(base, shifted), 0.9);
}

TEST(PanelScale, TextIsLaidOutAtTheScaledSize) {
  SilentPlug plug;
  for (int size : {12, 14}) {
    IGraphics graphics(plug, 120, 30);
    graphics.attachControl(std::make_unique<TextSample>(plug, IRECT(0, 0, 120, 30), size));
    graphics.setAllControlsDirty();
    graphics.redraw();
    int base = inkHeight(graphics);
    ASSERT_GT(base, size / 2);
    for (double scale : {1.5, 2.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << size << " px at " << scale);
      graphics.setScale(scale);
      graphics.redraw();
      EXPECT_NEAR(inkHeight(graphics), base * scale, 1.5 * scale);
    }
    graphics.setScale(1.0);
  }
}

TEST(PanelScale, ScaleStaysWithinItsRange) {
  SilentPlug plug;
  IGraphics graphics(plug);
  const struct {
    double asked, kept;
  } table[] = {{0.5, 0.75}, {1.25, 1.25}, {4.0, 3.0}, {NAN, 3.0}, {2.0, 2.0}};
  for (const auto& row : table) {
    graphics.setScale(row.asked);
    EXPECT_EQ(graphics.scale(), row.kept) << row.asked;
  }
}

TEST(PanelScale, ImagePixelsMapBackToThePanelPixelUnderThem) {
  SilentPlug plug;
  IGraphics graphics(plug);
  const struct {
    double scale;
    int pixel, panel;
  } table[] = {{1.0, 37, 37}, {2.0, 75, 37}, {2.0, 74, 37}, {1.5, 56, 37}, {1.5, 55, 36}, {0.75, 27, 36}, {3.0, 0, 0}};
  for (const auto& row : table) {
    graphics.setScale(row.scale);
    EXPECT_EQ(graphics.toPanel(row.pixel), row.panel) << row.scale << " " << row.pixel;
  }
  graphics.setScale(1.5);
  EXPECT_EQ(graphics.toPixels(IRECT(10, 11, 21, 30)), IRECT(15, 16, 32, 45));
}

TEST(PanelScale, ImagesComeFromTheImageDrawnForTheScale) {
  SilentPlug plug;
  IBitmap mask = IGraphics::loadBitmap(101, "knobMask.png", 127);
  ASSERT_NE(mask.surface2x, nullptr);
  IGraphics graphics(plug, 41, 41);
  graphics.attachControl(std::make_unique<ImageSample>(plug, IRECT(0, 0, 41, 41), mask, 40));
  // At 100 % and 200 % the image made for the scale lands pixel for pixel.
  const struct {
    double scale;
    cairo_surface_t* source;
  } table[] = {{1.0, mask.surface}, {2.0, mask.surface2x}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.scale);
    graphics.setScale(row.scale);
    graphics.redraw();
    int frameTop = 39 * graphics.pixelHeight();
    int worst = 0;
    for (int y = 0; y < graphics.pixelHeight(); ++y)
      for (int x = 0; x < graphics.pixelWidth(); ++x) {
        uint32_t drawn = pixel(graphics.surface(), x, y), image = pixel(row.source, x, frameTop + y);
        // Drawn over opaque white: the image's premultiplied colour plus white for what it leaves.
        int expected = int(image & 0xFF) + (255 - int(image >> 24));
        worst = std::max(worst, std::abs(int(drawn & 0xFF) - expected));
      }
    EXPECT_LE(worst, 1); // rounding of the blend
  }
}

TEST(PanelZoom, ARightClickOnTheBackgroundChoosesASizeEveryPanelOpensAtAfter) {
  PanelFixture f;
  IScriptedDialogs script;
  f.graphics.setDialogRunner(&script);
  // A left click on the background opens nothing; a right click offers the sizes, 100 % ticked.
  f.surface.click(600, 40);
  EXPECT_TRUE(script.shown().empty());
  script.chooseMenuItem(3);
  f.surface.click(600, 40, {false, true, false, false, false});
  ASSERT_EQ(script.shown().size(), 1u);
  const IPopupMenu& menu = script.shown()[0].menu;
  ASSERT_EQ(menu.numItems(), zoom::kCount);
  EXPECT_EQ(menu.item(0).text, "Zoom 100 %");
  EXPECT_EQ(menu.item(3).text, "Zoom 200 %");
  EXPECT_TRUE(menu.isItemChecked(0));
  EXPECT_DOUBLE_EQ(f.graphics.scale(), 2.0);
  EXPECT_DOUBLE_EQ(f.graphics.chosenScale(), 2.0);
  EXPECT_EQ(f.graphics.pixelWidth(), 1600);

  // The choice is the user's: the next panel, in the program or a host, opens at it.
  EXPECT_EQ(readPreferences(userFilePath(kPreferencesFileName)).zoomPercent, 200);
  PanelTestPlug next;
  IGraphics& nextPanel = attachEditor(next).graphics;
  EXPECT_DOUBLE_EQ(nextPanel.chosenScale(), 2.0);

  // Dismissing the menu keeps the size.
  script.dismissMenu();
  f.surface.click(600, 40, {false, true, false, false, false});
  EXPECT_DOUBLE_EQ(f.graphics.scale(), 2.0);
}
