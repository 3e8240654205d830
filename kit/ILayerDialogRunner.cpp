#include "kit/ILayerDialogRunner.h"

#include "kit/IFileDialogLayer.h"
#include "kit/IMessageBoxLayer.h"
#include "kit/IPopupMenuLayer.h"
#include "kit/ITextEntryLayer.h"

// Each call reads only its own layer once the layer has run: a window closed during the dialog
// may have taken the runner with it.
int ILayerDialogRunner::runPopupMenu(const IPopupMenu& menu, const IRECT& rect) {
  IPopupMenuLayer layer(layerGraphics_, menu, rect);
  runLayer(layer);
  return layer.chosen();
}

std::optional<std::string> ILayerDialogRunner::runTextEntry(const IText& style, const IRECT& rect,
                                                            const std::string& text, int maxLength) {
  ITextEntryLayer layer(layerGraphics_, style, rect, text, maxLength);
  runLayer(layer);
  return layer.result();
}

bool ILayerDialogRunner::runMessageBox(const std::string& text, const std::string& caption) {
  IMessageBoxLayer layer(layerGraphics_, text, caption);
  runLayer(layer);
  return layer.answeredYes();
}

std::string ILayerDialogRunner::runFileDialog(IFileDialogRequest& request) {
  IFileDialogLayer layer(layerGraphics_, request);
  runLayer(layer);
  return layer.result();
}
