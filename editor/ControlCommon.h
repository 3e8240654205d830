// Steps the panel's value controls share: cutting value texts to the room they have and the
// touched highlight that follows the parameter last pressed.
#pragma once

class IGraphics;

namespace panel {

// At most 5 characters, or 4 when the fifth is a decimal point ("4000.00" shows "4000").
void cutToFive(char* text);
// Ends the text at the first decimal point among its first five characters.
void cutAtDecimalPoint(char* text);
// Two decimals: ends the text three characters after each decimal point among its first five.
void keepTwoDecimals(char* text);

// When a control bound to the touched parameter first draws, the whole editor redraws once, so
// the MIDI matrix strip follows the touched parameter.
void updateTouched(bool& touched, int boundParam, int touchedParam, IGraphics* graphics);

} // namespace panel
