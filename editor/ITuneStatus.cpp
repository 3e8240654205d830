/*
 * Picks one word from the tune parameter, the tuner's validity flag and the link status, and
 * redraws whenever that word differs from the one last drawn.
 */
#include "editor/ITuneStatus.h"

#include "common/ParamIndex.h"
#include "core/EditorAccess.h"
#include "dsp/Tuner.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"
#include "kit/IPlugBase.h"

ITuneStatus::ITuneStatus(IPlugBase& plug, EditorAccess& access, IRECT word) : IControl(plug, word), access_(access) {
  // The link's word beside it has the same style, on the section's slate.
  text_ = panel::carlito(11, panel::readableOn(panel::kEffectsRed, panel::kSlate), IText::Style::bold,
                         IText::Align::near, IText::Quality::clearType);
}

const char* ITuneStatus::word() const {
  const IParam* tune = plug_.getParam(param::kTune);
  // A tune value other than 1.0 counts as a run in progress.
  const bool running = tune && tune->value() != 1.0;
  if (running || access_.tuner().tuningValid.load(std::memory_order_acquire)) return "";
  return access_.linkStatus() == LinkStatus::Streaming ? "not tuned" : "needs USB";
}

// word returns string literals, so comparing the pointers detects a change of word.
bool ITuneStatus::isDirty() const { return IControl::isDirty() || word() != shown_; }

void ITuneStatus::draw(IGraphics& graphics) {
  shown_ = word();
  graphics.drawText(text_, shown_, rect_);
}
