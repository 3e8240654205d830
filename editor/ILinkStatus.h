// The link's status beside the "USB" switch: a short word, and while the pointer is over it, a
// line above it that says what to do. It redraws when the plug-in's link status changes.
#pragma once

#include "kit/IControl.h"
#include "link/LinkStatus.h"

class EditorAccess;

class ILinkStatus : public IControl {
public:
  // The word sits in `word`; the line opens above it.
  ILinkStatus(IPlugBase& plug, const EditorAccess& access, IRECT word);

  void onMouseOver(int x, int y, const IMouseMod& mod) override;
  void onMouseOut() override;
  void draw(IGraphics& graphics) override;
  bool isDirty() const override;

  // Pink while streaming, red for a fault, grey otherwise, each made to read on the slate.
  static IColor wordColor(LinkStatus status);
  LinkStatus shown() const { return shown_; }
  bool lineShown() const { return hover_; }
  const IRECT& lineRect() const { return lineRect_; }

private:
  const EditorAccess& access_;
  IRECT lineRect_;
  LinkStatus shown_ = LinkStatus::Off;
  bool hover_ = false;
};
