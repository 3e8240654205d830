// The panel's zoom: the sizes a musician picks from, and the choice kept in the preferences file
// the program and the plug-in share, so that the panel opens at that size everywhere.
#pragma once

#include <iterator>
#include <string>

class IGraphics;
class IPopupMenu;

namespace zoom {
constexpr int kPercents[] = {100, 125, 150, 200, 250, 300};
constexpr int kCount = static_cast<int>(std::size(kPercents));

// "Zoom 150 %".
std::string itemText(int percent);
// Gives the surface the size stored in the preferences, when the user chose one.
void applyStoredChoice(IGraphics& graphics);
// Sets the surface's size and stores it as the user's choice.
void choose(IGraphics& graphics, int percent);
// The zoom items in order, the surface's present size checked.
void fillMenu(IPopupMenu& menu, const IGraphics& graphics);
} // namespace zoom
