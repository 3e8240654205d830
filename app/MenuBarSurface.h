// The main window's menu bar as a kit surface: "File" ("Preferences...", "Quit"), "View" (the
// panel's zoom) and "Help" ("About"). A chosen item becomes a pending command for the window to
// carry out.
#pragma once

#include "app/ShellPlug.h"
#include "kit/IGraphics.h"

class MenuBarSurface {
public:
  static constexpr int kHeight = 24;
  enum Command { none = 0, about = 40005, preferences = 40006, quit = 40007, zoom = 40100 };

  explicit MenuBarSurface(int width);

  IGraphics& graphics() { return graphics_; }
  // The command chosen since the last call, or none.
  Command takeCommand();
  // Where the titles are, for the window to open their menus.
  IRECT fileTitle() const;
  IRECT helpTitle() const;
  IRECT viewTitle() const;
  // The size the last zoom command asked for.
  int zoomPercent() const { return zoomPercent_; }

private:
  ShellPlug plug_;
  IGraphics graphics_;
  Command pending_ = none;
  int zoomPercent_ = 100;
};
