// A dialog runner that shows each dialog as a layer drawn over the panel. Subclasses decide how
// the user's events reach the open layer: a window runs its own event loop, tests send scripted
// events.
#pragma once

#include "kit/IDialogRunner.h"

class IDialogLayer;
class IGraphics;

class ILayerDialogRunner : public IDialogRunner {
public:
  explicit ILayerDialogRunner(IGraphics& graphics) : layerGraphics_(graphics) {}

  int runPopupMenu(const IPopupMenu& menu, const IRECT& rect) override;
  std::optional<std::string> runTextEntry(const IText& style, const IRECT& rect, const std::string& text,
                                          int maxLength) override;
  bool runMessageBox(const std::string& text, const std::string& caption) override;
  std::string runFileDialog(IFileDialogRequest& request) override;

protected:
  // Opens the layer on the surface, delivers the user's events until it closes (dismissing it
  // when no more events can come) and closes it on the surface. The layer outlives the call.
  virtual void runLayer(IDialogLayer& layer) = 0;

  IGraphics& layerGraphics_;
};
