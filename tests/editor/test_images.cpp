// The editor's images: the generator reproduces the checked-in files, the binary embeds them at
// their sizes, and the masks follow their frame rules.
#include "kit/IGraphics.h"
#include "tools/images/PanelImages.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
// Owns one cairo surface: the constructor flushes pending drawing so the data reads finished
// pixels, and the destructor destroys the surface when the wrapper leaves scope.
struct Pixels {
  cairo_surface_t* surface;
  explicit Pixels(cairo_surface_t* s) : surface(s) { cairo_surface_flush(surface); }
  ~Pixels() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // Reads one native 32-bit ARGB value, offset by y rows of stride bytes and then x pixels; x and
  // y must lie inside the surface, since nothing checks them.
  uint32_t at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
  }
  // Alpha is the top byte of the 32-bit value.
  int alpha(int x, int y) const { return int(at(x, y) >> 24); }
};

// Opaque mask pixels are (41, 55, 71).
constexpr uint32_t kMaskPixel = 0xFF293747;
} // namespace

TEST(PanelImages, GeneratorReproducesTheCheckedInFiles) {
  // Every format is rendered at scales 1 and 2 and compared with the PNG of the same name under
  // resources/img.
  for (const auto& format : panelImageFormats())
    for (int scale : {1, 2}) {
    std::string name = panelImageFileName(format, scale);
    SCOPED_TRACE(name);
    Pixels drawn(renderPanelImage(format, scale));
    std::string path = std::string(OSTREL_SOURCE_DIR) + "/resources/img/" + name;
    Pixels stored(cairo_image_surface_create_from_png(path.c_str()));
    // cairo returns an error surface when the PNG cannot be read, so ok() fails before any pixel
    // is read.
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored.width(), drawn.width());
    ASSERT_EQ(stored.height(), drawn.height());
    // Rasterisers of other library versions may differ in the last bit of an edge.
    int differing = 0;
    // A pixel differs when any of its four bytes is more than 2 apart; the break counts each pixel
    // once.
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        for (int shift = 0; shift < 32; shift += 8)
          if (std::abs(int((drawn.at(x, y) >> shift) & 0xFF) - int((stored.at(x, y) >> shift) & 0xFF)) > 2) {
            ++differing;
            break;
          }
    // At most one pixel in a thousand may differ; e.g. 41 × 5207 = 213487 pixels allow 213.
    EXPECT_LE(differing, drawn.width() * drawn.height() / 1000);
    }
}

TEST(PanelImages, EmbeddedAtTheirSizesAndFrameCounts) {
  struct Expected {
    int id;
    const char* name;
    int width, height, frames;
  };
  const Expected table[] = {
      {101, "knobMask.png", 41, 5207, 127}, {102, "knobBi.png", 41, 5207, 127},  {103, "ModMono.png", 15, 1920, 128},
      {104, "ModBi.png", 15, 1920, 128},    {105, "Logo0.png", 156, 36, 1},      {106, "OscStaticArrows.png", 65, 183, 1},
      {107, "Osc3Thru.png", 41, 122, 1},    {108, "ModOn.png", 24, 204, 1},      {109, "Osc1Mod.png", 23, 80, 1},
      {110, "FiltMod.png", 66, 31, 1},      {111, "VCAArrow.png", 19, 13, 1},    {112, "FXStaticArrows.png", 394, 73, 1},
      {113, "Logo1.png", 156, 36, 1},       {114, "Logo2.png", 156, 36, 1},
  };
  // One row for each format the generator knows, so adding an image needs a row here.
  ASSERT_EQ(panelImageFormats().size(), std::size(table));
  for (const auto& e : table) {
    // The frame count lets the bitmap split its strip: 5207 = 41 × 127 for the knobs, 1920 = 15 ×
    // 128 for the modulation boxes.
    IBitmap bitmap = IGraphics::loadBitmap(e.id, e.name, e.frames);
    ASSERT_TRUE(bitmap.valid()) << e.name;
    EXPECT_EQ(bitmap.W, e.width) << e.name;
    EXPECT_EQ(bitmap.H, e.height) << e.name;
    EXPECT_EQ(bitmap.frameHeight() * e.frames, e.height) << e.name;
    // Every image also comes at twice the size, for scales above 100 %.
    ASSERT_NE(bitmap.surface2x, nullptr) << e.name;
    EXPECT_EQ(cairo_image_surface_get_width(bitmap.surface2x), 2 * e.width) << e.name;
    EXPECT_EQ(cairo_image_surface_get_height(bitmap.surface2x), 2 * e.height) << e.name;
  }
}

namespace {
// Coverage of the ring between the knob's slate centre (radius 12) and its coloured disc (19.5),
// away from the sector edges: left half, right half.
struct HalfCoverage {
  // Covered means every checked pixel on that side equals kMaskPixel, open means every one has
  // alpha 0; all four start true and any pixel that breaks one clears it.
  bool leftCovered, rightCovered, leftOpen, rightOpen;
};

HalfCoverage knobHalves(const Pixels& strip, int frame) {
  // Frames are 41-pixel squares stacked downwards, frame 1 at the top.
  int y0 = 41 * (frame - 1);
  HalfCoverage c{true, true, true, true};
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x) {
      // Distances run from each pixel's centre to (20, 20); radii 13 to 19 stay inside the ring's
      // bounds of 12 and 19.5, and a band 2 pixels either side of the vertical centre line is
      // skipped.
      double dx = x + 0.5 - 20.0, dy = y + 0.5 - 20.0, r = std::hypot(dx, dy);
      if (r < 13.0 || r > 19.0 || std::abs(dx) < 2.0) continue;
      bool covered = strip.at(x, y0 + y) == kMaskPixel, open = strip.alpha(x, y0 + y) == 0;
      bool& coveredFlag = dx < 0 ? c.leftCovered : c.rightCovered;
      bool& openFlag = dx < 0 ? c.leftOpen : c.rightOpen;
      coveredFlag = coveredFlag && covered;
      openFlag = openFlag && open;
    }
  return c;
}
} // namespace

TEST(PanelImages, KnobMasksFollowTheFrameRule) {
  std::string dir = std::string(OSTREL_SOURCE_DIR) + "/resources/img/";
  Pixels unipolar(cairo_image_surface_create_from_png((dir + "knobMask.png").c_str()));
  Pixels bipolar(cairo_image_surface_create_from_png((dir + "knobBi.png").c_str()));
  struct Case {
    const Pixels* strip;
    int frame;
    bool leftCovered, rightCovered;
  };
  // The unipolar strip covers both halves at frame 1, only the right at 64 and neither at 127; the
  // bipolar one starts with the left open, covers both at 64 and ends with the right open.
  const Case cases[] = {
      {&unipolar, 1, true, true}, {&unipolar, 64, false, true}, {&unipolar, 127, false, false},
      {&bipolar, 1, false, true}, {&bipolar, 64, true, true},   {&bipolar, 127, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.strip == &unipolar ? "knobMask" : "knobBi") << " frame " << c.frame);
    HalfCoverage h = knobHalves(*c.strip, c.frame);
    EXPECT_EQ(h.leftCovered, c.leftCovered);
    // No checked half is partly covered: covered and open always come out opposite.
    EXPECT_EQ(h.leftOpen, !c.leftCovered);
    EXPECT_EQ(h.rightCovered, c.rightCovered);
    EXPECT_EQ(h.rightOpen, !c.rightCovered);
  }
  // The uncovered arc grows steadily between the ends.
  auto openPixels = [&](int frame) {
    int open = 0;
    for (int y = 0; y < 41; ++y)
      for (int x = 0; x < 41; ++x) open += unipolar.alpha(x, 41 * (frame - 1) + y) == 0;
    return open;
  };
  // The open pixel count never shrinks from one frame to the next across all 127 frames.
  for (int frame = 2; frame <= 127; ++frame) EXPECT_GE(openPixels(frame), openPixels(frame - 1)) << frame;
}

TEST(PanelImages, ModulationBoxBandGrowsFromTheMiddleRow) {
  std::string path = std::string(OSTREL_SOURCE_DIR) + "/resources/img/ModBi.png";
  Pixels strip(cairo_image_surface_create_from_png(path.c_str()));
  auto openRows = [&](int frame) {
    std::string rows;
    // Column 7 is the middle of a frame 15 pixels wide, and frame n starts at row 15 × (n - 1);
    // 'o' marks a fully transparent row.
    for (int y = 0; y < 15; ++y) rows += strip.alpha(7, 15 * (frame - 1) + y) == 0 ? 'o' : '#';
    return rows;
  };
  // Frame 65 is the one IModBox::stripFrame gives for 0.5, fully covered.
  EXPECT_EQ(openRows(65), "###############");
  EXPECT_EQ(openRows(1), "########ooooooo");
  EXPECT_EQ(openRows(128), "ooooooo########");
  // Rows 7 to 14 stay covered in frame 97, between 65 and 128: the band opens from the middle row
  // upwards only.
  EXPECT_EQ(openRows(97).substr(7), "########"); // up from the middle only
}

// The icon at every size: the logo's ring on a slate disc, each arc in its oscillator's colour
// (yellow from the top clockwise, then magenta, then cyan), the corners clear; the tool writes an
// icon theme's layout.
TEST(AppIcon, EveryHicolorSizeShowsTheRingAndTheToolWritesTheTheme) {
  // Picks the nearest of four colours by squared RGB distance, ignoring alpha; 0 to 2 are the arc
  // colours in order and 3 the disc's, as the checks use them.
  auto nearest = [](uint32_t pixel) {
    const uint32_t colours[] = {0xFFF200, 0xED1164, 0x00AEEF, 0x34495E};
    int best = 0;
    // Larger than any reachable distance, which is at most 3 × 255².
    long bestDistance = 1L << 40;
    for (int i = 0; i < 4; ++i) {
      long d = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        long diff = long((pixel >> shift) & 0xFF) - long((colours[i] >> shift) & 0xFF);
        d += diff * diff;
      }
      if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
  };
  for (int size : appIconSizes()) {
    SCOPED_TRACE(size);
    Pixels icon(renderAppIcon(size));
    ASSERT_TRUE(icon.ok());
    ASSERT_EQ(icon.width(), size);
    ASSERT_EQ(icon.height(), size);
    EXPECT_EQ(icon.alpha(0, 0), 0);
    EXPECT_EQ(icon.alpha(size - 1, size - 1), 0);
    // Samples sit at radius 0.3 × size at -30°, 90° and 210°; with y growing downwards each next
    // angle is 120° further clockwise. For a size of 48, arc 0 is read at (36, 16).
    const double c = size / 2.0, r = size * 0.3;
    EXPECT_EQ(nearest(icon.at(int(c), int(c))), 3) << "the disc's centre";
    for (int arc = 0; arc < 3; ++arc) {
      const double angle = -M_PI / 6.0 + arc * 2.0 * M_PI / 3.0;
      const int x = int(c + r * std::cos(angle)), y = int(c + r * std::sin(angle));
      EXPECT_EQ(icon.alpha(x, y), 255);
      EXPECT_EQ(nearest(icon.at(x, y)), arc) << "arc " << arc;
    }
  }
  // A folder named by process id keeps concurrent runs apart; it is removed at the end.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ostrel-icons-" + std::to_string(::getpid()));
  ASSERT_TRUE(writeAppIcons(folder.string()));
  // The theme layout is scalable/apps for the SVG and one <size>x<size>/apps folder per PNG size.
  std::ifstream svg(folder / "scalable" / "apps" / "ostrel.svg");
  // Only the first five bytes are read and compared with the XML declaration.
  std::string head(5, '\0');
  svg.read(head.data(), 5);
  EXPECT_EQ(head, "<?xml");
  for (int size : appIconSizes()) {
    const std::string edge = std::to_string(size);
    Pixels png(cairo_image_surface_create_from_png((folder / (edge + "x" + edge) / "apps" / "ostrel.png").c_str()));
    ASSERT_TRUE(png.ok()) << edge;
    EXPECT_EQ(png.width(), size);
  }
  std::filesystem::remove_all(folder);
  // New folders cannot be created under /proc, so writing there fails and writeAppIcons reports
  // false.
  EXPECT_FALSE(writeAppIcons("/proc/ostrel-icons"));
}
