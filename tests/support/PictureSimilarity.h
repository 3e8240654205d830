// Test helper: pictures compared as a viewer would see them. A picture brought down to panel
// pixels as luminance, and the structural similarity of two such pictures.
#pragma once

#include "kit/IGraphics.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

// A grey picture of the panel's size, one value (0..255) per panel pixel.
struct Grey {
  int width = 0, height = 0;
  std::vector<double> values;
  double at(int x, int y) const { return values[y * width + x]; }
};

// An image brought down by `scale` to width x height with an area filter, as luminance.
inline Grey toGrey(cairo_surface_t* image, double scale, int width, int height) {
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(small);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(small);
  Grey grey{width, height, {}};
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

// The surface's image brought down to panel pixels.
inline Grey toPanelGrey(const IGraphics& graphics) {
  return toGrey(graphics.surface(), graphics.scale(), graphics.width(), graphics.height());
}

// The mean structural similarity of two pictures over 8 x 8 windows (1 for identical pictures).
inline double structuralSimilarity(const Grey& a, const Grey& b) {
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
