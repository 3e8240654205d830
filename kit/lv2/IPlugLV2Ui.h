// The panel as an LV2 X11 UI: the plug-in's drawing surface in a child of the host's window
// (ui:parent), redrawn and fed its X events from the host's idle calls (ui:idleInterface),
// reaching the plug-in through its instance. What the plug-in's values become (the panel's
// edits, a program) is written to the host's control ports, so hosts show and record it.
#pragma once

#include <lv2/ui/ui.h>

#include <memory>
#include <vector>

class IGraphicsX11;
class IPlugLV2;

class IPlugLV2Ui {
public:
  // The window opened in `parent`, or null: another panel of the instance is open, the instance
  // has no panel, or no display answers. `resize` may be null (the host offers none).
  static std::unique_ptr<IPlugLV2Ui> open(IPlugLV2& owner, unsigned long parent, LV2UI_Write_Function write,
                                          LV2UI_Controller controller, const LV2UI_Resize* resize);
  ~IPlugLV2Ui();
  IPlugLV2Ui(const IPlugLV2Ui&) = delete;
  IPlugLV2Ui& operator=(const IPlugLV2Ui&) = delete;

  unsigned long windowId() const;
  // The host's idle call: events, one redraw tick, the changed values to the host, and the
  // panel's new size when a zoom chosen on it changed it. 0 while the panel is shown.
  int idle();

private:
  IPlugLV2Ui(IPlugLV2& owner, LV2UI_Write_Function write, LV2UI_Controller controller);
  void tellHost();
  // Through ui:resize, when the host offers it and the size differs from the one it last heard.
  void tellSize();

  IPlugLV2& owner_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  std::unique_ptr<IGraphicsX11> window_;
  LV2UI_Resize resize_{nullptr, nullptr};
  int toldWidth_ = 0, toldHeight_ = 0;
  std::vector<float> told_; // each control port's value as the host last heard it from the panel
  std::vector<float> now_;
};
