/*
 * Shortens value texts in place, draws text that must fit a box by stepping the font down and then
 * cutting characters, and keeps each control's touched flag in line with the shared touched
 * parameter.
 */
#include "editor/ControlCommon.h"

#include "kit/IGraphics.h"
#include "kit/IUtf8.h"

#include <cstring>
#include <string>

namespace panel {

void cutToFive(char* text) {
  if (std::strlen(text) <= 5) return;
  // "12.345" has a digit at index 4 and becomes "12.34"; "4000.00" has the point there and becomes
  // "4000", so the text never ends in a bare point.
  text[text[4] == '.' ? 4 : 5] = '\0';
}

void cutAtDecimalPoint(char* text) {
  for (int i = 0; i < 5 && text[i]; ++i) {
    if (text[i] == '.') {
      text[i] = '\0';
      return;
    }
  }
}

void keepTwoDecimals(char* text) {
  size_t length = std::strlen(text);
  for (size_t i = 0; i < 5 && i < length; ++i)
    if (text[i] == '.' && i + 3 < length) text[i + 3] = '\0';
}

void drawFittingText(IGraphics& graphics, IText style, const char* text, const IRECT& rect, const IRECT& room,
                     bool cutStart) {
  if (!text || !*text) return;
  const int fullSize = style.size;
  IRECT placed = rect;
  auto fits = [&](const std::string& shown) {
    ITextInk ink = graphics.textInk(style, shown.c_str(), placed);
    return ink.L >= room.L && ink.R <= room.R;
  };
  auto resize = [&](int size) {
    style.size = size;
    // A smaller text keeps the middle of the larger one's cell.
    int drop = (fullSize - size) / 2;
    placed = IRECT(rect.L, rect.T + drop, rect.R, rect.B + drop);
  };
  std::string shown = text;
  for (int size = fullSize; size >= kSmallestFit; --size) {
    resize(size);
    if (fits(shown)) {
      graphics.drawText(style, shown.c_str(), placed);
      return;
    }
  }
  static const std::string kEllipsis = "\u2026";
  std::string rest = shown;
  // Removes one UTF-8 character per step; if nothing fits, rest ends empty and the ellipsis alone
  // is drawn, at kSmallestFit, the size the last resize left.
  while (!rest.empty()) {
    if (cutStart)
      rest.erase(0, utf8::next(rest, 0));
    else
      rest.erase(utf8::previous(rest, rest.size()));
    shown = cutStart ? kEllipsis + rest : rest + kEllipsis;
    if (fits(shown)) break;
  }
  graphics.drawText(style, shown.c_str(), placed);
}

void updateTouched(bool& touched, int boundParam, int touchedParam, IGraphics* graphics) {
  if (!touched && touchedParam == boundParam) {
    touched = true;
    if (graphics) graphics->setAllControlsDirty();
  } else if (touchedParam != boundParam) {
    touched = false;
  }
}

} // namespace panel
