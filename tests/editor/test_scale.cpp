// The panel drawn through a scale factor: the same picture at every scale, text laid out at the
// scaled size, the double-size images above 100 %, and image pixels mapped back to the panel.
#include "PanelFixture.h"

#include "../kit/SilentPlug.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// A grey picture of the panel's size, one value (0..255) per panel pixel.
struct Grey {
  int width = 0, height = 0;
  std::vector<double> values;
  double at(int x, int y) const { return values[y * width + x]; }
};

// The surface's image brought down to panel pixels with an area filter, as luminance.
Grey toPanelGrey(const IGraphics& graphics) {
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, graphics.width(), graphics.height());
  cairo_t* cr = cairo_create(small);
  cairo_scale(cr, 1.0 / graphics.scale(), 1.0 / graphics.scale());
  cairo_set_source_surface(cr, graphics.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(small);
  Grey grey{graphics.width(), graphics.height(), {}};
  const unsigned char* data = cairo_image_surface_get_data(small);
  int stride = cairo_image_surface_get_stride(small);
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) {
      uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      grey.values.push_back(0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF));
    }
  cairo_surface_destroy(small);
  return grey;
}

// The mean structural similarity of two pictures over 8 x 8 windows (1 for identical pictures).
double structuralSimilarity(const Grey& a, const Grey& b) {
  constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  constexpr int kWindow = 8;
  double sum = 0.0;
  int windows = 0;
  for (int wy = 0; wy + kWindow <= a.height; wy += kWindow)
    for (int wx = 0; wx + kWindow <= a.width; wx += kWindow) {
      double ma = 0, mb = 0;
      for (int y = wy; y < wy + kWindow; ++y)
        for (int x = wx; x < wx + kWindow; ++x) ma += a.at(x, y), mb += b.at(x, y);
      const double n = kWindow * kWindow;
      ma /= n;
      mb /= n;
      double va = 0, vb = 0, cov = 0;
      for (int y = wy; y < wy + kWindow; ++y)
        for (int x = wx; x < wx + kWindow; ++x) {
          double da = a.at(x, y) - ma, db = b.at(x, y) - mb;
          va += da * da, vb += db * db, cov += da * db;
        }
      va /= n - 1, vb /= n - 1, cov /= n - 1;
      sum += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  return sum / windows;
}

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
