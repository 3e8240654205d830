// Plain records of the kit's drawing surface: rectangles, colours, mouse modifiers, text styles
// and bitmaps.
#pragma once

#include <algorithm>
#include <cstdint>

// A rectangle in panel pixels; right and bottom are exclusive. All zero is empty and never hit.
struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;

  constexpr IRECT() = default;
  constexpr IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

  constexpr int W() const { return R - L; }
  constexpr int H() const { return B - T; }
  constexpr bool empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  constexpr bool containsEdge(int x, int y) const { return x >= L && x < R && y >= T && y < B; }
  // The kit's containment test: the all-zero rectangle contains nothing.
  constexpr bool contains(int x, int y) const { return !empty() && containsEdge(x, y); }
  constexpr bool intersects(const IRECT& o) const {
    return !empty() && !o.empty() && L < o.R && o.L < R && T < o.B && o.T < B;
  }
  constexpr IRECT united(const IRECT& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
  }
  constexpr IRECT intersection(const IRECT& o) const {
    if (!intersects(o)) return {};
    return {std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B)};
  }
  constexpr bool operator==(const IRECT&) const = default;
};

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;
  constexpr bool operator==(const IColor&) const = default;
};

struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false;
};

// The blend a control draws its bitmaps with; the panel always draws at full opacity.
struct IChannelBlend {
  float weight = 1.0f;
};

// The kit's text style record.
struct IText {
  enum class Style { normal, bold, italic };
  enum class Align { near, center, far };
  enum class Quality { defaultQuality, nonAntialiased, antialiased, clearType };

  char font[32] = "Verdana";
  int size = 12; // points: the height of the font's cell in panel pixels
  IColor color{255, 0, 0, 0};
  IColor textEntryBGColor{255, 255, 255, 255};
  IColor textEntryFGColor{255, 0, 0, 0};
  Style style = Style::normal;
  Align align = Align::center;
  int orientation = 0;
  Quality quality = Quality::defaultQuality;
};

typedef struct _cairo_surface cairo_surface_t;

// A bitmap or a strip of frames from the process-wide cache; copies share the pixels.
struct IBitmap {
  cairo_surface_t* surface = nullptr;
  // The same image drawn at twice the size, for surfaces scaled above 100 %; may be absent.
  cairo_surface_t* surface2x = nullptr;
  int W = 0, H = 0; // the whole image, in panel pixels
  int N = 1;        // frames
  bool framesAreHorizontal = false;

  bool valid() const { return surface != nullptr; }
  int frameWidth() const { return framesAreHorizontal ? W / std::max(N, 1) : W; }
  int frameHeight() const { return framesAreHorizontal ? H : H / std::max(N, 1); }
};
