// Steps the panel's value controls share: cutting value texts to the room they have and the
// touched highlight that follows the parameter last pressed.
#pragma once

#include "kit/IGraphicsTypes.h"

class IGraphics;

namespace panel {

// At most 5 characters, or 4 when the fifth is a decimal point ("4000.00" shows "4000").
void cutToFive(char* text);
// Ends the text at the first decimal point among its first five characters.
void cutAtDecimalPoint(char* text);
// Two decimals: ends the text three characters after each decimal point among its first five.
void keepTwoDecimals(char* text);

// Draws text in rect so that its ink, laid out at the surface's scale, stays within the columns of
// room: at the style's size when it fits, else at the largest smaller size down to kSmallestFit
// (kept centred on the rectangle's height), else at that size with characters cut off and an
// ellipsis in their place, from the end or, with cutStart, from the start (a path keeps its end).
constexpr int kSmallestFit = 10;
// The room for text in a filled box: a pixel of the box stays on either side.
constexpr IRECT insideBox(const IRECT& box) { return {box.L + 1, box.T, box.R - 1, box.B}; }
void drawFittingText(IGraphics& graphics, IText style, const char* text, const IRECT& rect, const IRECT& room,
                     bool cutStart = false);

// When a control bound to the touched parameter first draws, the whole editor redraws once, so
// the MIDI matrix strip follows the touched parameter.
void updateTouched(bool& touched, int boundParam, int touchedParam, IGraphics* graphics);

} // namespace panel
