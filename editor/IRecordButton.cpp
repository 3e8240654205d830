/*
 * Toggles the record parameter on a press and draws its state from the recorder on every draw: a
 * square while value_ is set, a dot while it is not.
 */
#include "editor/IRecordButton.h"

#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "recorder/WaveOutput.h"

IRecordButton::IRecordButton(IPlugBase& plug, IRECT rect, int paramIdx, WaveOutput& recorder)
    : IControl(plug, rect, paramIdx, IChannelBlend{1.0f}), recorder_(recorder) {
  // Stop and record again at once: the second press is a press, not a double click.
  dblAsSingleClick_ = true;
}

void IRecordButton::draw(IGraphics& graphics) {
  // The mark turns red while the folder cannot be written; while actually recording, the square
  // stays white.
  const IColor mark = recorder_.folderWritable() ? panel::kWhite : panel::kEffectsRed;
  if (value_ != 0.0) {
    const bool recording = recorder_.recording();
    graphics.fillRoundRect(recording ? panel::kEffectsRed : panel::kInactiveGrey, rect_, 3.0);
    graphics.fillRect(recording ? panel::kWhite : mark, {rect_.L + 4, rect_.T + 4, rect_.R - 4, rect_.B - 4});
  } else {
    const bool kept = recorder_.takeKept();
    graphics.fillRoundRect(kept ? panel::kEffectsRed : panel::kInactiveGrey, rect_, 3.0);
    graphics.fillCircle(kept ? panel::kWhite : mark, (rect_.L + rect_.R) / 2, (rect_.T + rect_.B) / 2, 4.0);
  }
}

void IRecordButton::onMouseDown(int x, int y, const IMouseMod& mod) {
  if (!rect_.contains(x, y)) return;
  // Starting again while a take is kept needs a confirmation. Declining, or having no graphics
  // surface to ask with, leaves the value unchanged.
  if (value_ == 0.0 && recorder_.takeKept()) {
    IGraphics* surface = graphics();
    if (!surface || !surface->showMessageBox(kDiscardQuestion, "Warning")) return;
    recorder_.discardKeptTake();
  }
  value_ = value_ != 0.0 ? 0.0 : 1.0;
  setDirty(true);
}
