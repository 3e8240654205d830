/*
 * The menu bar is a surface drawn for a ShellPlug of its own, with three menu titles side by side.
 * Their callbacks only record a pending command (and, for View, a percent); the main window polls
 * takeCommand() each pass and acts on it.
 */
#include "app/MenuBarSurface.h"

#include "app/DialogControls.h"
#include "editor/PanelZoom.h"

#include <memory>

namespace {
// Unscaled title widths; titles start 2 in, so View spans 46 to 96 and Help 96 to 144.
constexpr int kFileWidth = 44, kViewWidth = 50, kHelpWidth = 48;
}

MenuBarSurface::MenuBarSurface(int width) : graphics_(plug_, width, kHeight) {
  graphics_.attachPanelBackground(dialog::kFace);
  graphics_.handleMouseOver(true);
  graphics_.attachControl(std::make_unique<IMenuTitle>(
      plug_, fileTitle(), "File", std::vector<std::string>{"Preferences...", "Quit"},
      [this](int item) { pending_ = item == 0 ? preferences : quit; }));
  std::vector<std::string> zoomItems;
  for (int percent : zoom::kPercents) zoomItems.push_back(zoom::itemText(percent));
  graphics_.attachControl(std::make_unique<IMenuTitle>(plug_, viewTitle(), "View", zoomItems, [this](int item) {
    pending_ = zoom;
    // Items follow kPercents' order, so the item index picks the percent directly.
    zoomPercent_ = zoom::kPercents[item];
  }));
  graphics_.attachControl(std::make_unique<IMenuTitle>(plug_, helpTitle(), "Help", std::vector<std::string>{"About"},
                                                       [this](int) { pending_ = about; }));
}

MenuBarSurface::Command MenuBarSurface::takeCommand() {
  // Taking clears it, so each choice is acted on once; a second choice before the take replaces
  // the first.
  Command command = pending_;
  pending_ = none;
  return command;
}

IRECT MenuBarSurface::fileTitle() const { return {2, 0, 2 + kFileWidth, kHeight}; }

IRECT MenuBarSurface::viewTitle() const { return {2 + kFileWidth, 0, 2 + kFileWidth + kViewWidth, kHeight}; }

IRECT MenuBarSurface::helpTitle() const {
  return {viewTitle().R, 0, viewTitle().R + kHelpWidth, kHeight};
}
