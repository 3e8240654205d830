/*
 * Shows a layer on the headless surface, lets the next scripted step act on it, then dismisses the
 * layer if it is still open, counts that, and closes it.
 */
#include "kit/IEventDialogs.h"

#include "kit/IDialogLayer.h"

void IEventDialogs::runLayer(IDialogLayer& layer) {
  IGraphics& graphics = surface_.graphics();
  // Counted before the step runs, so opened() includes dialogs the step leaves open.
  ++opened_;
  graphics.openLayer(layer);
  graphics.redraw();
  if (!steps_.empty()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(surface_, layer);
  }
  // With no step queued, the layer is still open here and is counted as left open.
  if (layer.isOpen()) {
    ++leftOpen_;
    layer.dismiss();
  }
  graphics.closeLayer(layer);
}
