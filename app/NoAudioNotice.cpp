/*
 * Draws the no-audio message over the bottom row only while the streamRunning_ callback reports no
 * stream. Each draw records what it showed, so isDirty asks for a redraw when the stream starts or
 * stops.
 */
#include "app/NoAudioNotice.h"

#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"

#include <utility>

NoAudioNotice::NoAudioNotice(IPlugBase& plug, std::function<bool()> streamRunning)
    : IControl(plug, kRect), streamRunning_(std::move(streamRunning)) {}

bool NoAudioNotice::isDirty() const { return IControl::isDirty() || streamRunning_() != shownRunning_; }

// Clicks pass through while the stream runs, because nothing is drawn there then.
bool NoAudioNotice::isHit(int x, int y) const { return !streamRunning_() && IControl::isHit(x, y); }

void NoAudioNotice::draw(IGraphics& graphics) {
  shownRunning_ = streamRunning_();
  if (shownRunning_) return;
  graphics.fillRect(panel::kWhite, rect_);
  graphics.drawText(panel::carlito(11, panel::kEffectsRed, IText::Style::bold, IText::Align::near, IText::Quality::clearType),
                    kMessage, rect_);
}

bool NoAudioNotice::takeClick() { return std::exchange(clicked_, false); }
