/*
 * Maps zoom percentages to the surface's scale and keeps the choice in the shared preferences file
 * under the key "Zoom".
 */
#include "editor/PanelZoom.h"

#include "core/Paths.h"
#include "core/UserPreferences.h"
#include "kit/IGraphics.h"
#include "kit/IPopupMenu.h"

#include <cmath>

namespace zoom {
std::string itemText(int percent) { return "Zoom " + std::to_string(percent) + " %"; }

void applyStoredChoice(IGraphics& graphics) {
  int percent = readPreferences(userFilePath(kPreferencesFileName)).zoomPercent;
  // A stored percent of 0 or less counts as no choice and leaves the scale as it is.
  if (percent > 0) graphics.chooseScale(percent / 100.0);
}

void choose(IGraphics& graphics, int percent) {
  graphics.chooseScale(percent / 100.0);
  // A choice that cannot be stored still holds for this panel.
  setPreference(userFilePath(kPreferencesFileName), "Zoom", std::to_string(percent));
}

void fillMenu(IPopupMenu& menu, const IGraphics& graphics) {
  menu.clear();
  // The scale is rounded to whole percent, so a scale of 1.25 checks "Zoom 125 %"; a scale not in
  // the list checks nothing.
  for (int percent : kPercents)
    menu.addItem(itemText(percent), std::lround(graphics.scale() * 100.0) == percent ? IPopupMenu::kChecked
                                                                                     : IPopupMenu::kNoFlags);
}
} // namespace zoom
