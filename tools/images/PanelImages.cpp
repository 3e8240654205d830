#include "tools/images/PanelImages.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {
struct Rgb {
  double r, g, b;
};
constexpr Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// The panel's palette (the editor's colours).
constexpr Rgb kMask = rgb(41, 55, 71);
constexpr Rgb kSlate = rgb(52, 73, 94);
constexpr Rgb kOsc1 = rgb(255, 242, 0);
constexpr Rgb kOsc2 = rgb(237, 17, 100);
constexpr Rgb kOsc3 = rgb(0, 174, 239);
constexpr Rgb kFilter = rgb(255, 198, 11);
constexpr Rgb kEffects = rgb(237, 28, 36);
constexpr Rgb kRouting = rgb(178, 210, 53);

void source(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Knob masks: a 41-pixel disc centred where the knob draws its coloured disc, minus the
// uncovered sector [from, to] (radians, cairo's clockwise angles).
constexpr double kKnobCentre = 20.0;
constexpr double kKnobRadius = 20.5;
constexpr double kDown = M_PI / 2.0, kUp = -M_PI / 2.0;

void coverDiscExcept(cairo_t* cr, double y0, double from, double to) {
  source(cr, kMask);
  cairo_move_to(cr, kKnobCentre, y0 + kKnobCentre);
  cairo_arc(cr, kKnobCentre, y0 + kKnobCentre, kKnobRadius, to, from + 2.0 * M_PI);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Unipolar: the uncovered arc starts at the bottom and grows clockwise through the left (half
// way at frame 64) to the full circle at frame 127.
void drawKnobMaskFrame(cairo_t* cr, int frame, double y0) {
  double sweep = 2.0 * M_PI * (frame - 1) / 126.0;
  coverDiscExcept(cr, y0, kDown, kDown + sweep);
}

// Bipolar: frame 64 covers everything; the uncovered arc grows from the top, to the left for
// lower frames and to the right for higher ones.
void drawKnobBiFrame(cairo_t* cr, int frame, double y0) {
  double sweep = M_PI * std::abs(frame - 64) / 63.0;
  if (frame < 64)
    coverDiscExcept(cr, y0, kUp - sweep, kUp);
  else
    coverDiscExcept(cr, y0, kUp, kUp + sweep);
}

void clearBand(cairo_t* cr, double y0, double top, double bottom) {
  if (bottom <= top) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, 0, y0 + top, 15, bottom - top);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Modulation box, bipolar: frame 65 covers the square; lower frames uncover up to 7 rows below
// the middle row, higher frames up to 7 rows above it.
void drawModBiFrame(cairo_t* cr, int frame, double y0) {
  source(cr, kMask);
  cairo_rectangle(cr, 0, y0, 15, 15);
  cairo_fill(cr);
  if (frame < 65) clearBand(cr, y0, 8.0, 8.0 + 7.0 * (65 - frame) / 64.0);
  if (frame > 65) clearBand(cr, y0, 7.0 - 7.0 * (frame - 65) / 63.0, 7.0);
}

// Modulation box, unipolar: a band growing up from the bottom row.
void drawModMonoFrame(cairo_t* cr, int frame, double y0) {
  source(cr, kMask);
  cairo_rectangle(cr, 0, y0, 15, 15);
  cairo_fill(cr);
  clearBand(cr, y0, 15.0 - 15.0 * (frame - 1) / 127.0, 15.0);
}

// A 3-pixel signal line through the points, ending in an arrowhead whose tip is the last point.
void arrow(cairo_t* cr, Rgb color, std::initializer_list<std::pair<double, double>> list) {
  constexpr double kHeadLength = 8.0, kHeadHalfWidth = 4.5;
  std::vector<std::pair<double, double>> points(list);
  auto [tipX, tipY] = points.back();
  auto [prevX, prevY] = points[points.size() - 2];
  double length = std::hypot(tipX - prevX, tipY - prevY);
  double dx = (tipX - prevX) / length, dy = (tipY - prevY) / length;
  double baseX = tipX - dx * kHeadLength, baseY = tipY - dy * kHeadLength;
  source(cr, color);
  cairo_set_line_width(cr, 3.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, points[0].first, points[0].second);
  for (size_t i = 1; i + 1 < points.size(); ++i) cairo_line_to(cr, points[i].first, points[i].second);
  cairo_line_to(cr, baseX + dx, baseY + dy); // the line runs one pixel into the head
  cairo_stroke(cr);
  cairo_move_to(cr, tipX, tipY);
  cairo_line_to(cr, baseX - dy * kHeadHalfWidth, baseY + dx * kHeadHalfWidth);
  cairo_line_to(cr, baseX + dy * kHeadHalfWidth, baseY - dx * kHeadHalfWidth);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A small solid chevron pointing right, marking the direction of a signal line.
void chevron(cairo_t* cr, Rgb color, double x, double y) {
  source(cr, color);
  cairo_move_to(cr, x + 4.0, y);
  cairo_line_to(cr, x - 3.0, y - 4.0);
  cairo_line_to(cr, x - 3.0, y + 4.0);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Arrows, in image coordinates; each note gives where the image sits on the panel. Section
// panels are drawn over the images, so lines start under the panel they come from.

// At (299, 129): oscillator 1 into the top of the filter, oscillator 2 straight into it.
void drawOscArrows(cairo_t* cr) {
  arrow(cr, kOsc1, {{0, 21.5}, {45.5, 21.5}, {45.5, 88.5}, {64, 88.5}});
  arrow(cr, kOsc2, {{0, 171.5}, {64, 171.5}});
}

// At (299, 300): oscillator 3 up into oscillator 2's line.
void drawOsc3Thru(cairo_t* cr) { arrow(cr, kOsc3, {{0, 110.5}, {26.5, 110.5}, {26.5, 3}}); }

// At (10, 219): oscillator 3 round the left edge into the routing section.
void drawModOn(cairo_t* cr) { arrow(cr, kOsc3, {{24, 201.5}, {9.5, 201.5}, {9.5, 5.5}, {23.5, 5.5}}); }

// At (12, 123): the routing section up into oscillator 1.
void drawOsc1Mod(cairo_t* cr) { arrow(cr, kRouting, {{23, 75.5}, {7.5, 75.5}, {7.5, 10.5}, {22.5, 10.5}}); }

// At (299, 213): the routing section across into the filter.
void drawFiltMod(cairo_t* cr) { arrow(cr, kRouting, {{0, 16.5}, {64, 16.5}}); }

// At (663, 275): the filter into the amplifier envelope.
void drawVcaArrow(cairo_t* cr) { arrow(cr, kFilter, {{0, 6.5}, {18.5, 6.5}}); }

// At (346, 351): the effect chain, a bus above the effects with the signal entering at the left.
void drawFxArrows(cairo_t* cr) {
  source(cr, kEffects);
  cairo_set_line_width(cr, 3.0);
  cairo_move_to(cr, 7.5, 66.5);
  cairo_line_to(cr, 7.5, 6.5);
  cairo_line_to(cr, 384.0, 6.5);
  cairo_stroke(cr);
  arrow(cr, kEffects, {{7.5, 66.5}, {17.5, 66.5}});
  chevron(cr, kEffects, 126.0, 6.5);
  chevron(cr, kEffects, 282.0, 6.5);
  arrow(cr, kEffects, {{370.0, 6.5}, {393.0, 6.5}});
}

// The name, as outlines of Carlito Bold without hinting, so the pixels do not depend on the
// machine's font settings.
double wordmark(cairo_t* cr, const char* text, double x, double baseline, double size, double spacing) {
  cairo_select_font_face(cr, "Carlito", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_font_size(cr, size);
  char letter[2] = {0, 0};
  for (const char* p = text; *p; ++p) {
    letter[0] = *p;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, letter, &extents);
    cairo_move_to(cr, x, baseline);
    cairo_text_path(cr, letter);
    x += extents.x_advance + spacing;
  }
  cairo_fill(cr);
  return x - spacing;
}

void oscillatorDots(cairo_t* cr, double x, double y) {
  const Rgb colors[3] = {kOsc1, kOsc2, kOsc3};
  for (int i = 0; i < 3; ++i) {
    source(cr, colors[i]);
    cairo_arc(cr, x + 9.0 * i, y, 3.5, 0.0, 2.0 * M_PI);
    cairo_fill(cr);
  }
}

// Variant 0: the name and three oscillator dots.
void drawLogo0(cairo_t* cr) {
  source(cr, kSlate);
  double end = wordmark(cr, "OSTREL", 2.0, 29.0, 34.0, 2.0);
  oscillatorDots(cr, end + 8.0, 24.5);
}

// Variant 1: the name over a wave in the three oscillator colours.
void drawLogo1(cairo_t* cr) {
  source(cr, kSlate);
  double end = wordmark(cr, "OSTREL", 2.0, 26.0, 30.0, 3.0);
  const Rgb colors[3] = {kOsc1, kOsc2, kOsc3};
  double width = (end - 2.0) / 3.0;
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 3; ++i) {
    source(cr, colors[i]);
    double x0 = 2.0 + width * i;
    for (int k = 0; k <= 24; ++k) {
      double x = x0 + width * k / 24.0;
      double y = 31.5 - 2.5 * std::sin(2.0 * M_PI * (x - 2.0) / width);
      if (k == 0)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
  }
}

// A ring of three arcs in the oscillator colours, parted by gaps of the same angle at any size.
void oscillatorRing(cairo_t* cr, double x, double y, double radius, double width) {
  const Rgb colors[3] = {kOsc1, kOsc2, kOsc3};
  cairo_set_line_width(cr, width);
  for (int i = 0; i < 3; ++i) {
    source(cr, colors[i]);
    double from = -M_PI / 2.0 + i * 2.0 * M_PI / 3.0;
    cairo_arc(cr, x, y, radius, from + 0.12, from + 2.0 * M_PI / 3.0 - 0.12);
    cairo_stroke(cr);
  }
}

// Variant 2: the name with its O as a ring of the three oscillator colours.
void drawLogo2(cairo_t* cr) {
  oscillatorRing(cr, 15.0, 18.0, 11.5, 5.0);
  source(cr, kSlate);
  wordmark(cr, "STREL", 32.0, 29.0, 34.0, 2.0);
}

using Drawer = void (*)(cairo_t*);
using FrameDrawer = void (*)(cairo_t*, int, double);

struct ImageRecipe {
  PanelImageFormat format;
  Drawer drawer;
  FrameDrawer frameDrawer;
};

const ImageRecipe kRecipes[] = {
    {{"knobMask.png", 41, 41, 127}, nullptr, drawKnobMaskFrame},
    {{"knobBi.png", 41, 41, 127}, nullptr, drawKnobBiFrame},
    {{"ModMono.png", 15, 15, 128}, nullptr, drawModMonoFrame},
    {{"ModBi.png", 15, 15, 128}, nullptr, drawModBiFrame},
    {{"Logo0.png", 156, 36, 1}, drawLogo0, nullptr},
    {{"OscStaticArrows.png", 65, 183, 1}, drawOscArrows, nullptr},
    {{"Osc3Thru.png", 41, 122, 1}, drawOsc3Thru, nullptr},
    {{"ModOn.png", 24, 204, 1}, drawModOn, nullptr},
    {{"Osc1Mod.png", 23, 80, 1}, drawOsc1Mod, nullptr},
    {{"FiltMod.png", 66, 31, 1}, drawFiltMod, nullptr},
    {{"VCAArrow.png", 19, 13, 1}, drawVcaArrow, nullptr},
    {{"FXStaticArrows.png", 394, 73, 1}, drawFxArrows, nullptr},
    {{"Logo1.png", 156, 36, 1}, drawLogo1, nullptr},
    {{"Logo2.png", 156, 36, 1}, drawLogo2, nullptr},
};
} // namespace

const std::vector<PanelImageFormat>& panelImageFormats() {
  static const std::vector<PanelImageFormat> specs = [] {
    std::vector<PanelImageFormat> list;
    for (const auto& recipe : kRecipes) list.push_back(recipe.format);
    return list;
  }();
  return specs;
}

cairo_surface_t* renderPanelImage(const PanelImageFormat& format, int scale) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, format.width * scale, format.frameHeight * format.frames * scale);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  for (const auto& recipe : kRecipes) {
    if (std::strcmp(recipe.format.name, format.name) != 0) continue;
    if (recipe.drawer) recipe.drawer(cr);
    for (int frame = 1; recipe.frameDrawer && frame <= format.frames; ++frame) {
      cairo_save(cr);
      double y0 = format.frameHeight * (frame - 1.0);
      cairo_rectangle(cr, 0, y0, format.width, format.frameHeight);
      cairo_clip(cr);
      recipe.frameDrawer(cr, frame, y0);
      cairo_restore(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

std::string panelImageFileName(const PanelImageFormat& format, int scale) {
  if (scale == 1) return format.name;
  std::string name = format.name;
  return name.substr(0, name.rfind('.')) + "@" + std::to_string(scale) + "x.png";
}

bool writePanelImages(const std::string& folder) {
  for (const auto& format : panelImageFormats())
    for (int scale : {1, 2}) {
      cairo_surface_t* surface = renderPanelImage(format, scale);
      std::string path = folder + "/" + panelImageFileName(format, scale);
      bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
      cairo_surface_destroy(surface);
      if (!ok) return false;
    }
  return true;
}

namespace {
void drawAppIcon(cairo_t* cr, double size) {
  // A slate disc behind the logo's ring keeps it readable on light and dark menus alike.
  const double centre = size / 2.0;
  source(cr, kSlate);
  cairo_arc(cr, centre, centre, size * 0.47, 0.0, 2.0 * M_PI);
  cairo_fill(cr);
  oscillatorRing(cr, centre, centre, size * 0.3, size * 0.11);
}
} // namespace

cairo_surface_t* renderAppIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  drawAppIcon(cr, size);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

const std::vector<int>& appIconSizes() {
  static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
  return sizes;
}

bool writeAppIcons(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path scalable = fs::path(folder) / "scalable" / "apps";
  fs::create_directories(scalable, error);
  if (error) return false;
  cairo_surface_t* svg = cairo_svg_surface_create((scalable / "ostrel.svg").c_str(), 256, 256);
  cairo_t* cr = cairo_create(svg);
  drawAppIcon(cr, 256);
  cairo_destroy(cr);
  cairo_surface_finish(svg);
  bool ok = cairo_surface_status(svg) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(svg);
  for (int size : appIconSizes()) {
    const std::string edge = std::to_string(size);
    const fs::path apps = fs::path(folder) / (edge + "x" + edge) / "apps";
    fs::create_directories(apps, error);
    if (error) return false;
    cairo_surface_t* png = renderAppIcon(size);
    ok = ok && cairo_surface_write_to_png(png, (apps / "ostrel.png").c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(png);
  }
  return ok;
}
