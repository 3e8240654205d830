#include "editor/IRecordButton.h"

#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "recorder/WaveOutput.h"

IRecordButton::IRecordButton(IPlugBase& plug, IRECT rect, int paramIdx, const WaveOutput& recorder)
    : IControl(plug, rect, paramIdx, IChannelBlend{1.0f}), recorder_(recorder) {}

void IRecordButton::draw(IGraphics& graphics) {
  if (value_ != 0.0) {
    graphics.fillRoundRect(recorder_.recording() ? panel::kEffectsRed : panel::kInactiveGrey, rect_, 3.0);
    graphics.fillRect(panel::kWhite, {rect_.L + 4, rect_.T + 4, rect_.R - 4, rect_.B - 4});
  } else {
    graphics.fillRoundRect(panel::kInactiveGrey, rect_, 3.0);
    graphics.fillCircle(panel::kWhite, (rect_.L + rect_.R) / 2, (rect_.T + rect_.B) / 2, 4.0);
  }
}

void IRecordButton::onMouseDown(int x, int y, const IMouseMod& mod) {
  if (!rect_.contains(x, y)) return;
  value_ = value_ != 0.0 ? 0.0 : 1.0;
  setDirty(true);
}
