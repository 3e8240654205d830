/*
 * Shows the plug-in's link status as a coloured word, and while hovered, an explaining line in a
 * grey box above it. isDirty compares the status read through EditorAccess with the one last
 * drawn. A status change therefore redraws the control with no pointer event.
 */
#include "editor/ILinkStatus.h"

#include "core/EditorAccess.h"
#include "editor/PanelStyle.h"
#include "kit/IGraphics.h"

namespace {
// The line box is 270 by 18 pixels and ends 2 pixels above the word.
constexpr int kLineWidth = 270;
constexpr int kLineHeight = 18;
} // namespace

IColor ILinkStatus::wordColor(LinkStatus status) {
  // Statuses not named below keep this hover tint of the inactive grey.
  IColor color = panel::hoverTint(panel::kInactiveGrey);
  switch (status) {
    case LinkStatus::Streaming: color = panel::kEnvelopePink; break;
    case LinkStatus::NoPermission:
    case LinkStatus::InUse:
    case LinkStatus::NoAnswer: color = panel::kEffectsRed; break;
    default: break;
  }
  // The word sits on the oscillator section's slate.
  return panel::readableOn(color, panel::kSlate);
}

ILinkStatus::ILinkStatus(IPlugBase& plug, const EditorAccess& access, IRECT word)
    : IControl(plug, word), access_(access),
      lineRect_(word.L, word.T - kLineHeight - 2, word.L + kLineWidth, word.T - 2) {
  // The control redraws the line's area too; only the word takes the pointer.
  rect_ = word.united(lineRect_);
  targetRect_ = word;
}

bool ILinkStatus::isDirty() const { return IControl::isDirty() || access_.linkStatus() != shown_; }

void ILinkStatus::draw(IGraphics& graphics) {
  // Recording the drawn status here makes isDirty false again until the status changes.
  shown_ = access_.linkStatus();
  const LinkStatusText text = linkStatusText(shown_);
  graphics.drawText(panel::carlito(11, wordColor(shown_), IText::Style::bold, IText::Align::near, IText::Quality::clearType),
                    text.word, targetRect_);
  if (!hover_) return;
  graphics.fillRoundRect(panel::kInactiveGrey, lineRect_, 3.0);
  IRECT inner(lineRect_.L + 5, lineRect_.T + 2, lineRect_.R - 5, lineRect_.B - 2);
  graphics.drawText(panel::carlito(12, panel::kWhite, IText::Style::bold, IText::Align::near, IText::Quality::clearType),
                    text.line, inner);
}

void ILinkStatus::onMouseOver(int x, int y, const IMouseMod& mod) {
  // Returning early avoids marking the control dirty on every pointer move while it is already
  // hovered.
  if (hover_) return;
  hover_ = true;
  setDirty(false);
}

void ILinkStatus::onMouseOut() {
  hover_ = false;
  setDirty(false);
}
