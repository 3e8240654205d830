#include "editor/PanelStyle.h"

#include <cmath>
#include <cstring>

namespace panel {

IColor hoverTint(IColor color) {
  auto half = [](int c) { return static_cast<int>(std::floor(0.5f * static_cast<float>(c) + 127.5f)); };
  return {color.A, half(color.R), half(color.G), half(color.B)};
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
