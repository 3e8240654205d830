/*
 * Colour helpers for the panel: a hover tint, the contrast ratio of two colours, and a text colour
 * pushed towards white or black until it reaches that ratio. Also the two base text styles the
 * controls copy.
 */
#include "editor/PanelStyle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace panel {

IColor hoverTint(IColor color) {
  // Each channel is averaged with 255 and rounded down, and alpha is kept: white stays 255 and
  // black becomes 127.
  auto half = [](int c) { return static_cast<int>(std::floor(0.5f * static_cast<float>(c) + 127.5f)); };
  return {color.A, half(color.R), half(color.G), half(color.B)};
}

namespace {
double luminance(IColor c) {
  auto linear = [](int v) {
    double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.R) + 0.7152 * linear(c.G) + 0.0722 * linear(c.B);
}

IColor mix(IColor from, IColor to, double t) {
  auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return {from.A, channel(from.R, to.R), channel(from.G, to.G), channel(from.B, to.B)};
}
} // namespace

double contrastRatio(IColor a, IColor b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

IColor readableOn(IColor text, IColor background) {
  if (contrastRatio(text, background) >= kReadableContrast) return text;
  // The end colour is whichever of white or black contrasts more with the background; a tie picks
  // white.
  const IColor end = contrastRatio(kWhite, background) >= contrastRatio(rgb(0, 0, 0), background) ? kWhite : rgb(0, 0, 0);
  constexpr int kSteps = 64;
  // Tries 63 mixes, from 1/64 to 63/64 of the way, and returns the first that reads; the end
  // colour itself is the last resort.
  for (int step = 1; step < kSteps; ++step) {
    IColor mixed = mix(text, end, static_cast<double>(step) / kSteps);
    if (contrastRatio(mixed, background) >= kReadableContrast) return mixed;
  }
  return end;
}

IText defaultControlText() {
  IText text;
  std::strcpy(text.font, "Verdana");
  text.size = 12;
  return text;
}

IText carlito(int size, IColor color, IText::Style style, IText::Align align, IText::Quality quality) {
  IText text = defaultControlText();
  std::strcpy(text.font, "Carlito");
  text.size = size;
  text.color = color;
  text.style = style;
  text.align = align;
  text.quality = quality;
  return text;
}

} // namespace panel
