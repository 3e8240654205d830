#include "editor/ControlCommon.h"

#include "kit/IGraphics.h"

#include <cstring>

namespace panel {

void cutToFive(char* text) {
  if (std::strlen(text) <= 5) return;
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

void updateTouched(bool& touched, int boundParam, int touchedParam, IGraphics* graphics) {
  if (!touched && touchedParam == boundParam) {
    touched = true;
    if (graphics) graphics->setAllControlsDirty();
  } else if (touchedParam != boundParam) {
    touched = false;
  }
}

} // namespace panel
